/*
 * The farmer card for adding or modifying one farmer of NHDir. The constructor builds the code row
 * (the parent's code as a label plus an editable own part) and the text fields. OnInitDialog adds
 * the advance and parameter fields when they apply and fills the card, keeping in m_shown and
 * m_shownOpenings what it showed. ValidateAndSave first settles an earlier save whose outcome was
 * untold, then checks the code, name and bank account and calls Save. Save builds the record with
 * Typed and either rewrites the shown farmer together with his balances or inserts a new one, then
 * logs the change.
 */
#include "cane/TsFarmerCardDlg.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <optional>

#include "app/SmOpLog.h"
#include "cane/TsCardFields.h"
#include "cane/TsItems.h"
#include "cane/TsParams.h"
#include "core/SmDatabase.h"
#include "core/SmNumber.h"
#include "core/SmString.h"
#include "core/SmVisible.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "ui/SmEdit.h"

namespace {

// Party 0 is the farmer party; the advances, the opening balances and the log code below are all
// taken for it.
constexpr int kParty = 0;
constexpr int kLogCode = TsPartyLogCode(kParty);

std::string Text(const CSmEdit* edit) {
  return edit->text().toStdString();
}

}  // namespace

CTsFarmerCardDlg::CTsFarmerCardDlg(CSmDatabase* db, const std::string& parentCode,
                                   const std::string& code, bool add, QWidget* parent)
    : CSmPosDlg(953, nullptr, parent),
      m_db(db),
      m_parentCode(parentCode),
      m_code(code),
      m_add(add),
      m_rec(db, code),
      m_grid(new QGridLayout),
      m_extra(new QGridLayout) {
  setObjectName(QStringLiteral("953"));
  const int level = TsGetFarmerCodeLevel(parentCode);
  // The own part gets the length parameter of the level TsGetFarmerCodeLevel gives for the parent
  // code. Beyond level 4 it gets length 0, so there is no own part.
  m_ownLength = level > 4 ? 0 : TsGetIntParam(TsIntParam::FarmerLevel1Len + level);
  auto* codeText = new QLabel(QString::fromStdString(parentCode), this);
  codeText->setObjectName(QString::number(kCodeText));
  m_grid->addWidget(new QLabel(QStringLiteral("代    码："), this), 0, 0);
  auto* codeRow = new QHBoxLayout;
  codeRow->addWidget(codeText);
  m_own = new CSmEdit(this);
  m_own->setObjectName(QString::number(kOwnPart));
  m_own->SetInputType("STRING DIGIT", m_ownLength);
  // The edit keeps a limit of at least one character even when the level gives none.
  m_own->setMaxLength(m_ownLength > 0 ? m_ownLength : 1);
  codeRow->addWidget(m_own, 1);
  m_grid->addLayout(codeRow, 0, 1);
  m_grid->setColumnStretch(1, 1);
  m_name = TsAddCardField(this, m_grid, 1, 0, kName, "名    称：", "MDBSTRING", 30);
  // Telephone, bank code and bank name have no name in ControlId. OnInitDialog and Typed reach
  // them by these same numbers, so the numbers must match there.
  TsAddCardField(this, m_grid, 2, 0, 1014, "电    话：", "MDBSTRING", 20);
  TsAddCardField(this, m_grid, 3, 0, 1016, "银行户码：", "MDBSTRING", 30);
  TsAddCardField(this, m_grid, 4, 0, kAccount, "银行账号：", "MDBSTRING", 30);
  TsAddCardField(this, m_grid, 5, 0, 1018, "银行户名：", "MDBSTRING", 30);
  m_note = TsAddCardField(this, m_grid, 6, 0, kNote, "备    注：", "MDBSTRING", 60);
  m_extra->setColumnStretch(1, 1);
  m_extra->setColumnStretch(3, 1);
  auto* page = new QVBoxLayout(this);
  page->addLayout(m_grid);
  page->addLayout(m_extra);
  setMinimumWidth(460);
}

void CTsFarmerCardDlg::CreateExtraFields(bool shown) {
  int slot = 0;
  auto place = [&](int id, const std::string& name, int limit, int decimals) {
    // Slot s goes to row s/2, column s%2. For example, slot 3 lands on row 1, column 1.
    CSmEdit* edit = TsAddCardField(this, m_extra, slot / 2, slot % 2, id, name + "：", "NUMBER",
                                   limit, decimals);
    ++slot;
    return edit;
  };
  for (int n = 0; shown && n < TsAdvanceCount(kParty); ++n)
    m_advanceFields.push_back(place(kFirstAdvance + n, TsAdvanceName(kParty, n), 12, 2));
  // The parameters start on a row of their own.
  slot += slot % 2;
  // With three advances the slot is 3 and is rounded up to 4, so the first parameter opens row 2
  // at column 0.
  for (int n = 0; shown && n < TsGetLinkParamCount(0); ++n)
    m_paramFields.push_back(
        place(kFirstAdvance + TsAdvanceCount(kParty) + n, TsGetLinkParamName(0, n), 10, 4));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(AddButton(SM_ID_OK, QStringLiteral("&S.确认")));
  buttons->addWidget(AddButton(SM_ID_CANCEL, QStringLiteral("&X.取消")));
  // The cast relies on layout() being the QVBoxLayout the constructor made, so the buttons go
  // below both grids.
  static_cast<QVBoxLayout*>(layout())->addLayout(buttons);
}

void CTsFarmerCardDlg::OnInitDialog() {
  CSmPosDlg::OnInitDialog();
  // A farmer with entries below him has neither balances nor parameters of his own.
  CreateExtraFields(m_add || m_rec.GetCount(1) == 1);
  // Without a weighing service no balance is loaded, and the advance fields show zeros.
  CTsWeighingService* service = TsGetWeighingService();
  TsSlipAmounts amounts{};
  if (m_add) {
    setWindowTitle(QStringLiteral("增加"));
    CNH parent(m_db, m_parentCode);
    m_rec.Clear();
    // The own part is what follows the parent's code. For example, parent "0201" and next code
    // "020103" give "03".
    m_rec.KNO = parent.GetNextCode();
    m_own->setText(QString::fromStdString(m_rec.KNO.substr(m_parentCode.size())));
    // A first child takes over what referred to its parent, its opening balances included.
    if (!m_parentCode.empty() && parent.GetCount(2) == 0 && service)
      service->LoadOpening(kParty, m_parentCode, amounts, m_db);
  } else {
    setWindowTitle(QStringLiteral("修改"));
    // m_shown is the reference for two things: the stale check in Save and the untold-outcome
    // check in ValidateAndSave.
    m_rec.Load(0);
    m_shown = m_rec;
    m_own->setText(QString::fromStdString(m_rec.KNO.substr(m_parentCode.size())));
    const std::pair<int, const std::string*> texts[] = {{1013, &m_rec.NA},   {1014, &m_rec.TEL},
                                                        {1016, &m_rec.BkNO}, {1017, &m_rec.BkHO},
                                                        {1018, &m_rec.BkNA}, {1015, &m_rec.NT}};
    for (const auto& [id, value] : texts)
      static_cast<CSmEdit*>(Control(id))->setText(QString::fromStdString(*value));
    for (size_t n = 0; n < m_paramFields.size(); ++n) {
      // TsGetLinkParamIndex maps the nth parameter field to its slot in cs.
      const double value = m_rec.cs[TsGetLinkParamIndex(0, static_cast<int>(n))];
      m_paramFields[n]->setText(QString::fromStdString(TsFieldNumber(value, 4)));
    }
    // Balances are read only when the advance fields exist. Otherwise m_shownOpenings stays all
    // zero.
    if (service && !m_advanceFields.empty()) service->LoadOpening(kParty, m_rec.KNO, amounts, m_db);
    m_shownOpenings = amounts;
  }
  // When adding, this shows the balances taken over from the parent, or zeros.
  ShowOpenings(amounts);
  m_own->setFocus();
}

void CTsFarmerCardDlg::ShowOpenings(const TsSlipAmounts& amounts) {
  for (size_t n = 0; n < m_advanceFields.size(); ++n) {
    const double amount = amounts[TsAdvanceIndex(kParty, static_cast<int>(n))];
    m_advanceFields[n]->setText(QString::fromStdString(TsFieldNumber(amount, 2)));
  }
}

QWidget* CTsFarmerCardDlg::EnterTarget() {
  QWidget* first = !m_advanceFields.empty() ? m_advanceFields.front()
                   : !m_paramFields.empty() ? m_paramFields.front()
                                            : nullptr;
  // The first advance field, or else the first parameter field, is passed as `first`. It is null
  // when the card has neither.
  return TsEnterTarget(this, m_note, first, m_own);
}

void CTsFarmerCardDlg::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Enter on a focused button keeps the dialog's own behaviour. Otherwise the key moves focus only
  // when EnterTarget gives a field.
  QWidget* target = enter && !qobject_cast<QPushButton*>(focusWidget()) ? EnterTarget() : nullptr;
  if (!target) {
    CSmPosDlg::keyPressEvent(event);
    return;
  }
  target->setFocus();
}

bool CTsFarmerCardDlg::ValidateAndSave() {
  // What became of an earlier save of the card that could not be told is told first; the card
  // closes as after that save when it still shows the farmer saved then, else it stays.
  if (m_db->SettleUntold(&m_outcomes)) {
    // The card is rebuilt from its fields and compared with the farmer last shown. After
    // TakeToldSaved, that farmer is the saved one, so the card closes only if nothing was edited
    // since. In add mode the result is always false.
    TsSlipAmounts amounts{};
    const CNH typed = Typed(m_parentCode + Text(m_own), amounts);
    return !m_add && typed.GetValueList() == m_shown.GetValueList() && amounts == m_shownOpenings;
  }
  if (!TsCheckCodeAndName(m_own, m_name, m_ownLength)) return false;
  // The account goes to the bank file as it stands: what cannot be seen may stand at its ends
  // (a pasted cell brings tabs), where it is left out, but not between its digits.
  auto* account = static_cast<CSmEdit*>(Control(kAccount));
  if (const TsBankAccount typed = TsCheckBankAccount(Text(account));
      typed.hidden != std::string::npos) {
    // The character is read at the offset TsCheckBankAccount found, so the message can name its
    // code point.
    const char32_t hidden = SmReadUtf8Char(typed.stored, typed.hidden).code;
    SmMessageBox(
        FormatStr("银行账号中间含有看不见的字符（U+%04X），数字之间只能用空格分隔，请重输!",
                  static_cast<unsigned>(hidden)),
        SM_MB_ICONERROR);
    account->setFocus();
    return false;
  }
  const std::string own = Text(m_own);
  // The full code is the parent's code followed by the typed own part.
  if (!Save(m_parentCode + own)) {
    m_own->setFocus();
    return false;
  }
  return true;
}

CNH CTsFarmerCardDlg::Typed(const std::string& code, TsSlipAmounts& amounts) {
  // Starting from a copy of m_rec keeps the values the card does not show.
  CNH rec = m_rec;
  rec.m_db = m_db;
  rec.KNO = code;
  rec.NA = Text(m_name);
  rec.TEL = Text(static_cast<CSmEdit*>(Control(1014)));
  rec.BkNO = Text(static_cast<CSmEdit*>(Control(1016)));
  // Without the blanks at its ends (a tab, U+00A0, the full-width space, U+200B ...); an
  // account of blanks alone is none, stored empty, as the bank report and its batches read it.
  rec.BkHO = TsCheckBankAccount(Text(static_cast<CSmEdit*>(Control(kAccount)))).stored;
  rec.BkNA = Text(static_cast<CSmEdit*>(Control(1018)));
  rec.NT = Text(m_note);
  // Amounts are cleared first, so items without a field stay 0.
  amounts = {};
  for (size_t n = 0; n < m_advanceFields.size(); ++n)
    amounts[TsAdvanceIndex(kParty, static_cast<int>(n))] = StrToDouble(Text(m_advanceFields[n]));
  for (size_t n = 0; n < m_paramFields.size(); ++n)
    rec.cs[TsGetLinkParamIndex(0, static_cast<int>(n))] = StrToDouble(Text(m_paramFields[n]));
  return rec;
}

void CTsFarmerCardDlg::TakeToldSaved(const CNH& rec, const TsSlipAmounts& amounts) {
  // For a farmer added, the balances were not part of the insert, so they are stored here.
  if (CTsWeighingService* service = TsGetWeighingService();
      m_add && service && !m_advanceFields.empty())
    service->SetOpening(true, kParty, rec.KNO, amounts, m_db);
  // From here on the card is in modify mode on the saved farmer. A later OK compares and saves
  // against him.
  m_add = false;
  m_rec = rec;
  m_shown = rec;
  m_shownOpenings = amounts;
}

bool CTsFarmerCardDlg::Save(const std::string& newCode) {
  TsSlipAmounts amounts{};
  CNH rec = Typed(newCode, amounts);
  std::optional<CSmLearnOutcome> later;
  // The callback captures rec and amounts by value, so it still has them when the outcome is told
  // after Save returns.
  later.emplace(*m_db, m_outcomes, [this, rec, amounts](bool saved) {
    if (saved) TakeToldSaved(rec, amounts);
  });
  if (!m_add) {
    // The row and the balances are saved over what the card showed, or not at all.
    std::vector<int> items;
    for (size_t n = 0; n < m_advanceFields.size(); ++n)
      items.push_back(TsAdvanceIndex(kParty, static_cast<int>(n)));
    // The balances moved with the farmer's code already.
    const auto openings = [&](std::string& failure) {
      // The new balances are stored over m_shownOpenings under the new code. The old code is also
      // given, for balances that moved with it.
      return TsStoreShownOpenings(kParty, rec.KNO, items, m_shownOpenings, amounts, m_shown.KNO,
                                  failure, m_db);
    };
    // ChangeCode runs the openings storing along with the row change. On refusal nothing is
    // stored, and ValidateAndSave puts focus back on the own part.
    if (!SmLoggedChange(
            m_db, kLogCode, [&] { return rec.ChangeCode(m_shown, true, openings); },
            [&] {
              return FormatStr("修改：%s(%s) --> %s(%s)", m_shown.KNO.c_str(), m_shown.NA.c_str(),
                               rec.KNO.c_str(), rec.NA.c_str());
            }))
      return false;
    // Farmer() returns m_rec, so the directory learns the saved code from here.
    m_rec = rec;
    return true;
  }
  if (!SmLoggedChange(
          m_db, kLogCode, [&] { return rec.Insert(true); },
          [&] { return FormatStr("新增：%s - %s", rec.KNO.c_str(), rec.NA.c_str()); }))
    return false;
  m_rec = rec;
  later.reset();  // the balances are a change of their own
  // Opening balances are stored only when the advance fields were shown.
  if (CTsWeighingService* service = TsGetWeighingService(); service && !m_advanceFields.empty())
    service->SetOpening(true, kParty, rec.KNO, amounts, m_db);
  return true;
}
