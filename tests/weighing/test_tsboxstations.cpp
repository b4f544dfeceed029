// A box of one station holds no other station up: while a refusal or a failure text stands at
// station A, station B (a process of its own, on the data file and on the server) saves a
// ticket, settles, adds a farmer and pays, each at once and stored; after A has answered, A's
// change is not stored and has no log row. Each box is raised as the clerk meets it, through
// the card or list that shows it.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <functional>
#include <string>
#include <tuple>

#include "app/SmOpLog.h"
#include "cane/TsAdrRec.h"
#include "cane/TsCodeTable.h"
#include "cane/TsFarmerCardDlg.h"
#include "cane/TsFarmerDirDlg.h"
#include "cane/TsNH.h"
#include "cane/TsParams.h"
#include "cane/TsPlaceDirDlg.h"
#include "core/SmSqliteBackend.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "tests/common/SmModalScript.h"
#include "tests/common/SmStations.h"
#include "tests/common/SmTestRows.h"
#include "tests/common/TsCaneTestApp.h"
#include "tests/weighing/TsStationData.h"
#include "ui/SmEdit.h"
#include "weighing/TsSheetOpenDlg.h"
#include "weighing/TsWeighingDocs.h"
#include "weighing/TsYfDoc.h"
#include "weighing/TsYfOpenDlg.h"
#include "weighing/TsgbDoc.h"
#include "weighing/TsgbFrmView.h"

namespace {

// The farmer station B adds.
constexpr const char* kAddedFarmer = "10101009";

// A voucher document whose number another station takes after it was proposed and before it is
// stored.
class CNumberTakenDoc : public CTsYfDoc {
 public:
  std::function<void(const std::string& number)> meanwhile;

 protected:
  std::string NextNumber() override {
    std::string number = CTsYfDoc::NextNumber();
    if (meanwhile) std::exchange(meanwhile, nullptr)(number);
    return number;
  }
};

class TsBoxStationsTest : public testing::TestWithParam<std::tuple<int, int>> {
 public:
  void SetUp() override {
    SmResetMessages();
    TsInstallWeighingCard();
    ASSERT_TRUE(m_app.Start(2016, "1601 1602 1603 1620 1621 1622 1623 1651 1652 1654 ", Kind()));
    m_app.m_opLog.m_enabled = 1;
    m_db = m_app.m_env.GetDatabase();
    TsGetDataType()->SetWeighingService(std::make_unique<CTsWeighingDocs>());
    Run(TsStationMasterRows());
    // The ticket station B settles and pays.
    CTsgbRec tared = TsDayTicket();
    tared.DH = "00001";
    tared.OPR[1] = kTsStationClerk;
    tared.KNO[3] = "101";
    tared.MU[1] = 10;
    ASSERT_EQ(tared.Insert(m_db), 1);
  }
  void TearDown() override { m_app.Stop({255}); }

  int Kind() const { return std::get<0>(GetParam()); }
  void Run(const std::vector<std::string>& statements) {
    for (const std::string& sql : statements) ASSERT_TRUE(m_db->ExecuteSQL(sql)) << sql;
  }
  std::string Rows(const std::string& query) { return SmJoinedRows(m_db, query); }
  // The log rows of changes of the cane data (opening a document logs too).
  long ChangeRows() { return m_db->QueryInt("Select Count(*) From SmLog Where nTaskID>=1600"); }

  // Another workstation in this process, for what changes between the clerk's reading and his
  // saving.
  CSmDatabase& Other() {
    if (!m_other.IsOpen()) {
      m_other.SetKind(Kind());
      EXPECT_TRUE(m_other.Open(m_db->GetFileName(), m_db->GetConnInfo())) << m_other.LastError();
    }
    return m_other;
  }

  // From now on the engine refuses every new ticket of `farmer`.
  void RefuseTicketsOf(const std::string& farmer) {
    if (Kind() == 0) {
      Run({"Create Trigger sm_refuse Before Insert On gbSheet When NEW.KNO0='" + farmer +
           "' Begin Select RAISE(ABORT,'injected'); End"});
      return;
    }
    Run({"CREATE OR REPLACE FUNCTION sm_refuse() RETURNS trigger AS $$ BEGIN IF NEW.kno0='" +
             farmer +
             "' THEN RAISE EXCEPTION 'injected'; END IF; RETURN NEW; END $$ LANGUAGE "
             "plpgsql",
         "CREATE TRIGGER sm_refuse BEFORE INSERT ON gbSheet FOR EACH ROW EXECUTE FUNCTION "
         "sm_refuse()"});
  }

  // The weighing card of the gross step on 20160315, a ticket of `farmer` typed into it.
  CTsgbFrmView* TypedTicket(const std::string& farmer) {
    CSmChildFrame* frame = m_app.OpenFromTemplate(255, 0, 0, 960, [](QWidget* dlg) {
      Type(dlg, CTsSheetOpenDlg::kYear, "2016");
      Type(dlg, CTsSheetOpenDlg::kMonth, "03");
      Type(dlg, CTsSheetOpenDlg::kDay, "15");
      Press(dlg, SM_ID_OK);
    });
    CTsgbFrmView* form = frame ? frame->findChild<CTsgbFrmView*>() : nullptr;
    if (!form) return nullptr;
    for (const auto& [id, text] : {std::pair<int, std::string>{CTsgbFrmView::kFarmer, farmer},
                                   {CTsgbFrmView::kDriver, "003"},
                                   {CTsgbFrmView::kPlace, "012"},
                                   {CTsgbFrmView::kGross, "30.5"}}) {
      qobject_cast<QLineEdit*>(form->Control(id))->setText(QString::fromStdString(text));
      form->Recalc();
    }
    return form;
  }

  // The card's field set to `text` and OK pressed; true when the card saved and closed.
  static bool Save(CSmPosDlg& card, int field, const std::string& text) {
    Find<CSmEdit>(&card, field)->setText(QString::fromStdString(text));
    card.OnOK();
    return card.result() == QDialog::Accepted;
  }

  // A new advance voucher of farmer 10101002 on 20160315, its number taken by another station
  // meanwhile.
  bool SaveVoucherWhoseNumberIsTaken() {
    CNumberTakenDoc doc;
    doc.m_module = 16;
    doc.nFlag = 260;
    doc.m_kind.sName = "预付款业务";
    doc.m_openMode = 0;
    doc.InitDocument();
    doc.m_party = 0;
    doc.m_voucherKind = 2;
    doc.m_date = kTsStationDay;
    doc.m_region = "10101";
    QObject timers;
    OnModalOf(&timers, 960, [](QWidget* dlg) { Press(dlg, SM_ID_OK); });
    if (!doc.LoadRows(0)) return false;
    doc.LoadFormDef();
    doc.AppendBlankRow();
    bool typed = false;
    for (int row = 0; row < static_cast<int>(doc.m_rows.size()); ++row) {
      for (int g = 0; g < CTsYfDoc::kGroups && !typed; ++g) {
        const CTsYfDoc::GroupColumns group = doc.Group(g);
        if (!group.Usable() || doc.CodeOf(row, group) != "10101002") continue;
        doc.m_rows[row][group.amount] = "100";
        typed = true;
      }
    }
    EXPECT_TRUE(typed) << "farmer 10101002 is not on the voucher";
    doc.meanwhile = [this](const std::string& number) {
      CTsjsRec rec;
      rec.DB = 2;
      rec.DH = number;
      rec.KNO = kTsStationFarmer;
      rec.T = kTsStationDay;
      rec.OPR[0] = "102";
      rec.MY[0] = -50;
      EXPECT_EQ(rec.Insert(1, &Other()), 1);
    };
    return doc.Save(0);
  }

  TsCaneTestApp m_app{"BoxStationsTest"};
  CSmDatabase* m_db = nullptr;
  CSmDatabase m_other;
};

// One box of station A: what the case starts from, the clerk's act that raises the box (true
// when A's change was stored), the text it shows, and what A's change would have altered with
// its value after the refusal.
struct TsBoxCase {
  const char* name;
  std::function<void(TsBoxStationsTest&)> prepare;
  std::function<bool(TsBoxStationsTest&)> act;
  std::string box;
  const char* state;
  const char* expected;
  // Station B's clerk has raised the ticket-number length already, as the box asks.
  bool longerNumbers = false;
};

const TsBoxCase kCases[] = {
    {"CodeTaken", nullptr,
     [](TsBoxStationsTest& t) {
       CTsFarmerCardDlg card(t.m_db, "10101", "", true);
       card.show();
       Find<CSmEdit>(&card, CTsFarmerCardDlg::kOwnPart)->setText("001");
       return TsBoxStationsTest::Save(card, CTsFarmerCardDlg::kName, "重名");
     },
     "产生重码，不能插入！",
     "Select KNO||'/'||NA From NHDir Where KNO Like '10101\x07*\x08' And KNO<>'10101009' Order By "
     "KNO",
     "10101/一组|10101001/张三|10101002/李四"},
    {"TicketNumbersFull",
     [](TsBoxStationsTest& t) {
       CTsgbRec last = TsDayTicket("10101002");
       last.DH = "99999";
       ASSERT_EQ(last.Insert(t.m_db), 1);
     },
     [](TsBoxStationsTest& t) {
       CTsgbFrmView* form = t.TypedTicket("10101002");
       return form && form->SaveTicket(false);
     },
     "新单号100000超出了5位，请先加大系统参数“过磅单号长度”。",
     "Select DH From gbSheet Where KNO0='10101002'", "99999", true},
    {"ChangedElsewhere", nullptr,
     [](TsBoxStationsTest& t) {
       CTsFarmerCardDlg card(t.m_db, "10101", "10101002", false);
       card.show();
       EXPECT_TRUE(t.Other().ExecuteSQL("Update NHDir Set BkHO='62220001' Where KNO='10101002'"));
       return TsBoxStationsTest::Save(card, CTsFarmerCardDlg::kName, "李四四");
     },
     TsChangedElsewhereText("10101002", false),
     "Select NA||'/'||BkHO From NHDir Where KNO='10101002'", "李四/62220001"},
    {"DeletedElsewhere",
     [](TsBoxStationsTest& t) {
       t.Run(
           {"Insert Into AdrDir(KNO,NA,QY,NT,jl,ypr,cs0,cs1,cs2,cs3) "
            "Values('013','南坡','','',8,15,0,0,0,0)"});
     },
     [](TsBoxStationsTest& t) {
       CTsPlaceCardDlg card(0, "013", t.m_db);
       card.show();
       EXPECT_TRUE(TsAdrDelete("013", &t.Other()));
       return TsBoxStationsTest::Save(card, CTsPlaceCardDlg::kName, "南坡下");
     },
     TsChangedElsewhereText("013", true), "Select Count(*) From AdrDir Where KNO='013'", "0"},
    {"SourceGone", nullptr,
     [](TsBoxStationsTest& t) {
       CTsFarmerCardDlg card(t.m_db, "10101", "10101002", false);
       card.show();
       EXPECT_TRUE(CNH(&t.Other(), "10101002").Delete(true));
       return TsBoxStationsTest::Save(card, CTsFarmerCardDlg::kName, "李四四");
     },
     "源对象“10101002”已不存在，不能修改！", "Select Count(*) From NHDir Where KNO='10101002'",
     "0"},
    {"VoucherNumberTaken", nullptr,
     [](TsBoxStationsTest& t) { return t.SaveVoucherWhoseNumberIsTaken(); }, "单号重号！",
     "Select rtrim(DH)||'/'||rtrim(KNO) From jsSheet Where DB='2'", "00001/10101001"},
    {"VoucherReviewed",
     [](TsBoxStationsTest& t) {
       CTsjsRec rec;
       rec.DB = 2;
       rec.DH = "00001";
       rec.KNO = "10101002";
       rec.T = kTsStationDay;
       rec.OPR[0] = kTsStationClerk;
       rec.MY[0] = -100;
       ASSERT_EQ(rec.Insert(1, t.m_db), 1);
     },
     [](TsBoxStationsTest& t) {
       CTsYfOpenDlg list(0, 2, false, false, "", {}, t.m_db);
       list.show();
       list.List()->SelectTexts({"00001"});
       EXPECT_TRUE(t.Other().ExecuteSQL("Update jsSheet Set OPR1='104' Where DB='2'"));
       CSmMessageService::Instance().QueueAnswer(SM_IDYES);  // 真的要删除吗？
       list.OnDelete();
       return t.Rows("Select Count(*) From jsSheet Where DB='2'") == "0";
     },
     "该单已被复核，或已被删除！", "Select rtrim(DH)||'/'||rtrim(OPR1) From jsSheet Where DB='2'",
     "00001/104"},
    {"FieldUnfit",
     [](TsBoxStationsTest& t) {
       t.Run(
           {"Insert Into NHDir(KNO,NA,TEL,BkNO,BkHO,BkNA,NT,cs0,cs1,cs2,cs3) "
            "Values('10101004','甘蔗种植专业合作社第一分社','','','','','',0,0,0,0)"});
     },
     [](TsBoxStationsTest& t) {
       // Pasted onto itself, the copy's name "复件：..." is longer than a name may be.
       CTsFarmerDirDlg list(t.m_db, 0, "10101004");
       list.show();
       list.Paste({"10101004"}, false, true, *t.m_db);
       return t.Rows("Select Count(*) From NHDir Where KNO='10101005'") == "1";
     },
     "名称 ：“复件：甘蔗种植专业合作社第一分社”不合适！",
     "Select KNO From NHDir Where KNO Like '10101\x07*\x08' And KNO<>'10101009' Order By KNO",
     "10101|10101001|10101002|10101004"},
    {"FailedStatement", [](TsBoxStationsTest& t) { t.RefuseTicketsOf("10101002"); },
     [](TsBoxStationsTest& t) {
       CTsgbFrmView* form = t.TypedTicket("10101002");
       return form && form->SaveTicket(false);
     },
     "执行下列SQL语句时出错！\nInsert Into gbSheet",
     "Select Count(*) From gbSheet Where KNO0='10101002'", "0"},
};

// Station B's work while A's box stands: a ticket saved, the tared ticket settled, a farmer
// added and the slip paid, each a change of its own with its log row. 0 when each was stored at
// once without a word; else a bit for each that was refused, and 16 when a box showed.
int StationWork(CSmDatabase& db, bool longerNumbers) {
  SmResetMessages();
  if (longerNumbers) TsGetDataType()->m_intParams[static_cast<int>(TsIntParam::TicketNoLen)] = 6;
  int refused = TsSaveNewTicket(&db) ? 0 : 1;
  if (!TsSettleTickets(&db)) refused |= 2;
  CNH farmer(&db, kAddedFarmer);
  farmer.NA = "王六";
  if (!SmLoggedChange(
          &db, 1601, [&] { return farmer.Insert(true); },
          [] { return std::string("新增：") + kAddedFarmer + " - 王六"; }))
    refused |= 4;
  if (!TsSlipStep(0, false, "OPR4=''", &db)) refused |= 8;
  if (!CSmMessageService::Instance().Shown().empty()) refused |= 16;
  return refused;
}

// Runs `action` while the first box that says `text` stands; the boxes before it pass.
void WhileBoxStands(const std::string& text, const std::function<void()>& action) {
  CSmMessageService::Instance().WhileNextShown([=](const std::string& shown) {
    if (shown.find(text) == std::string::npos) {
      WhileBoxStands(text, action);
      return;
    }
    action();
  });
}

}  // namespace

TEST_P(TsBoxStationsTest, AnotherStationWorksAtOnceWhileABoxStands) {
  const TsBoxCase& c = kCases[std::get<1>(GetParam())];
  if (c.prepare) {
    ASSERT_NO_FATAL_FAILURE(c.prepare(*this));
  }
  const std::string file = m_db->GetFileName();
  const CSmConnInfo login = m_db->GetConnInfo();
  const int kind = Kind();
  CSmDatabase stationDb(kind);
  // A lock held by A shows at B as a refusal after a moment, not as a wait of seconds.
  CSmStationOnCall station(
      [&] {
        SmSetDataFileBusyWait(300);
        if (!stationDb.Open(file, login)) return false;
        return kind == 0 || stationDb.Backend()->Execute("SET lock_timeout = 300", nullptr);
      },
      [&] { return StationWork(stationDb, c.longerNumbers); });
  ASSERT_TRUE(station.Ready());
  const long logRows = ChangeRows();

  int stationResult = -1;
  std::string where;
  SmResetMessages();
  WhileBoxStands(c.box, [&] {
    where = SmOpenChanges();
    stationResult = station.Call();
  });
  EXPECT_FALSE(c.act(*this));
  EXPECT_EQ(stationResult, 0) << "station B was refused while the box stood (1 the ticket, 2 the "
                                 "slip, 4 the farmer, 8 the payment, 16 a box, -1 not called)";
  EXPECT_EQ(where, "") << "the box stood inside a change";
  std::vector<std::string> shown;
  for (const SmShownMessage& box : CSmMessageService::Instance().Shown()) shown.push_back(box.text);
  EXPECT_NE(std::find_if(shown.begin(), shown.end(),
                         [&](const std::string& s) { return s.find(c.box) != std::string::npos; }),
            shown.end())
      << testing::PrintToString(shown);

  // A's change: nothing of it stored, no log row.
  EXPECT_EQ(Rows(c.state), c.expected);
  // B's: the new ticket, the slip paid, the farmer, each with its row.
  EXPECT_EQ(Rows("Select Count(*) From gbSheet Where KNO0='10101001' And OPR1=''"), "1");
  EXPECT_EQ(Rows("Select Count(*) From gbSheet Where JN0<>'' And OPR4<>''"), "1");
  EXPECT_EQ(Rows(FormatStr("Select NA From NHDir Where KNO='%s'", kAddedFarmer)), "王六");
  EXPECT_EQ(ChangeRows(), logRows + 4);
}

INSTANTIATE_TEST_SUITE_P(Boxes, TsBoxStationsTest,
                         testing::Combine(testing::Values(0, 2),
                                          testing::Range(0, static_cast<int>(std::size(kCases)))),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& info) {
                           return std::string(kCases[std::get<1>(info.param)].name) +
                                  (std::get<0>(info.param) == 0 ? "_DataFile" : "_Server");
                         });
