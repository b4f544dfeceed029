/*
 * Card for adding or changing one variety row (GP): its own code part under a parent code, a name,
 * a price per ton and a note. The constructor lays out the fields and OnInitDialog fills them,
 * from the stored row or with the next free code under the parent. ValidateAndSave checks the
 * fields and stores the row as a logged change. After a change it hands the old and new prices to
 * the weighing service, which offers repricing of the unsettled tickets. m_shown keeps the row as
 * shown, and it serves as the old row for both steps.
 */
#include "cane/TsVarietyCardDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "app/SmOpLog.h"
#include "cane/TsCardFields.h"
#include "cane/TsParams.h"
#include "core/SmDatabase.h"
#include "core/SmNumber.h"
#include "core/SmString.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "ui/SmEdit.h"

namespace {

// Both the save and the repricing offer are logged under this code.
constexpr int kLogCode = 1604;

std::string Text(const CSmEdit* edit) {
  return edit->text().toStdString();
}

}  // namespace

CTsVarietyCardDlg::CTsVarietyCardDlg(CSmDatabase* db, const std::string& parentCode,
                                     const std::string& code, bool add, QWidget* parent)
    : CSmPosDlg(964, nullptr, parent),
      m_db(db),
      m_parentCode(parentCode),
      m_code(code),
      m_add(add),
      m_rec(db, code) {
  setObjectName(QStringLiteral("964"));
  const int level = TsGetVarietyCodeLevel(parentCode);
  // The own part's length is the integer parameter found by offsetting VarietyLevel1Len by the
  // parent's level; past level 4 it is 0.
  m_ownLength = level > 4 ? 0 : TsGetIntParam(TsIntParam::VarietyLevel1Len + level);
  auto* grid = new QGridLayout(this);
  auto* codeText = new QLabel(QString::fromStdString(parentCode), this);
  codeText->setObjectName(QStringLiteral("1069"));
  grid->addWidget(new QLabel(QStringLiteral("代    码："), this), 0, 0);
  auto* codeRow = new QHBoxLayout;
  codeRow->addWidget(codeText);
  m_own = new CSmEdit(this);
  m_own->setObjectName(QStringLiteral("1066"));
  m_own->SetInputType("STRING DIGIT", m_ownLength);
  // With a length of 0 the editor still accepts one character.
  m_own->setMaxLength(m_ownLength > 0 ? m_ownLength : 1);
  codeRow->addWidget(m_own, 1);
  grid->addLayout(codeRow, 0, 1);
  m_name = TsAddCardField(this, grid, 1, 0, kName, "名    称：", "MDBSTRING", 60);
  m_price = TsAddCardField(this, grid, 2, 0, kPrice, "吨 蔗 价：", "NUMBER", 12, 2);
  grid->addWidget(TsUnitLabel(QStringLiteral("元／吨"), this), 2, 2);
  m_note = TsAddCardField(this, grid, 3, 0, 1070, "备    注：", "MDBSTRING", 60);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(AddButton(SM_ID_OK, QStringLiteral("&S.确认")));
  buttons->addWidget(AddButton(SM_ID_CANCEL, QStringLiteral("&X.取消")));
  grid->addLayout(buttons, 4, 0, 1, 3);
}

void CTsVarietyCardDlg::OnInitDialog() {
  CSmPosDlg::OnInitDialog();
  if (m_add) {
    setWindowTitle(QStringLiteral("增加"));
    m_rec.Clear();
    // A new row proposes the next code under the parent, taken from the GP rows.
    m_rec.KNO = CGp(m_db, m_parentCode).GetNextCode();
  } else {
    setWindowTitle(QStringLiteral("修改"));
    m_rec.Load(0);
    // The row as shown is kept, because saving changes it from this row and repricing compares
    // against its price.
    m_shown = m_rec;
    m_name->setText(QString::fromStdString(m_rec.NA));
    m_note->setText(QString::fromStdString(m_rec.NT));
    m_price->setText(QString::fromStdString(TsFieldNumber(m_rec.PR, 2)));
    const std::string count = FormatStr("Select Count(*) From GP Where KNO Like '%s\x07*\x08'",
                                        m_db->SqlText(m_rec.KNO).c_str());
    // When the count query over codes built from this code gives two or more rows, the price
    // cannot be edited on this card.
    if (m_db->QueryInt(count) >= 2) m_price->setEnabled(false);
  }
  // Only the part after the parent prefix is editable; the prefix stays in the label.
  m_own->setText(QString::fromStdString(m_rec.KNO.substr(m_parentCode.size())));
  m_own->setFocus();
}

bool CTsVarietyCardDlg::ValidateAndSave() {
  if (!TsCheckCodeAndName(m_own, m_name, m_ownLength)) return false;
  const std::string own = Text(m_own);
  // A variety is saved over the row the card showed, or not at all.
  const CGp old = m_shown;
  if (!Save(m_parentCode + own, old)) {
    // The card stays open with focus on the code.
    m_own->setFocus();
    return false;
  }
  if (!m_add) OfferRepricing(old);
  return true;
}

bool CTsVarietyCardDlg::Save(const std::string& newCode, const CGp& old) {
  // A copy is edited, so m_rec is replaced only once the store succeeded.
  CGp rec = m_rec;
  rec.m_db = m_db;
  rec.KNO = newCode;
  rec.NA = Text(m_name);
  rec.NT = Text(m_note);
  rec.PR = StrToDouble(Text(m_price));
  // Adding inserts the row; changing rewrites it from the shown row, so the code may change too.
  // Both are logged with a before-and-after text.
  const bool stored =
      m_add ? SmLoggedChange(
                  m_db, kLogCode, [&] { return rec.Insert(true); },
                  [&] { return FormatStr("新增：%s - %s", rec.KNO.c_str(), rec.NA.c_str()); })
            : SmLoggedChange(
                  m_db, kLogCode, [&] { return rec.ChangeCode(old, true); },
                  [&] {
                    return FormatStr("修改：%s(%s) --> %s(%s)", old.KNO.c_str(), old.NA.c_str(),
                                     rec.KNO.c_str(), rec.NA.c_str());
                  });
  if (!stored) return false;
  m_rec = rec;
  return true;
}

void CTsVarietyCardDlg::OfferRepricing(const CGp& old) {
  CGp saved = m_rec;
  // Repricing is offered only when GetCount(1) returns exactly 1.
  if (saved.GetCount(1) != 1) return;
  const TsRepricing texts{"目前属于品种的未结过磅单的蔗价不完全一致，",
                          "请对“属于该品种的所有未结过磅单”作出以下选择：\n",
                          "是否要将目前所有未结过磅单的该品种的蔗价从%.2lf元调到%.2lf元？\n"};
  // Without a weighing service nothing is offered; kind 0 marks a variety.
  if (CTsWeighingService* weighing = TsGetWeighingService())
    weighing->OfferRepricing(texts, 0, m_rec.KNO, m_rec.NA, old.PR, m_rec.PR, kLogCode, m_db);
}
