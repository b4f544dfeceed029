// A place or driver card renamed onto a code another row has, on the data file and on the server:
// the save and its log row are rolled back and the merge question is asked with no transaction
// open, so that another station (a process of its own) saves a ticket at once while it stands;
// Yes merges as a change of its own with its own log row, after checking that the old row is still
// as the card showed and the other code still there; No changes nothing.
#include <gtest/gtest.h>

#include <QDialog>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cane/TsAdrRec.h"
#include "cane/TsCodeTable.h"
#include "cane/TsDriverDirDlg.h"
#include "cane/TsDriverRec.h"
#include "cane/TsItems.h"
#include "cane/TsPlaceDirDlg.h"
#include "core/SmSqliteBackend.h"
#include "platform/SmMessage.h"
#include "tests/cane/TsFileTest.h"
#include "tests/common/SmModalScript.h"
#include "tests/common/SmStations.h"
#include "tests/weighing/TsStationData.h"
#include "ui/SmEdit.h"
#include "weighing/TsWeighingDocs.h"
#include "weighing/TsgbRec.h"

namespace {

enum Kind { kPlace, kDriver };

constexpr const char* kRefused = "代码不合适，操作数据库失败！";

// What another station does while the question stands, after saving its ticket; true when done.
using Meanwhile = std::function<bool(CSmDatabase*)>;

// Another station renames the place or driver `code` to the free `newCode`: `code` is gone, and
// the tickets and documents follow.
Meanwhile Rename(Kind kind, const char* code, const char* newCode) {
  return [=](CSmDatabase* db) {
    if (kind == kPlace) {
      CTsAdrRec rec;
      if (TsAdrLoad(rec, code, db) != 1) return false;
      rec.KNO = newCode;
      return TsAdrUpdate(rec, code, db);
    }
    CTsDriverRec rec;
    if (TsDriverLoad(rec, code, db) != 1) return false;
    rec.KNO = newCode;
    return TsDriverUpdate(rec, code, db);
  };
}

// Another station changes the name of the place `code`, or the plate of the driver `code`.
Meanwhile Retitle(Kind kind, const char* code) {
  return [=](CSmDatabase* db) {
    if (kind == kPlace) {
      CTsAdrRec rec;
      if (TsAdrLoad(rec, code, db) != 1) return false;
      rec.NA += "下";
      return TsAdrUpdate(rec, code, db);
    }
    CTsDriverRec rec;
    if (TsDriverLoad(rec, code, db) != 1) return false;
    rec.PNO = "桂A1234";
    return TsDriverUpdate(rec, code, db);
  };
}

// The file is the program's own connection too, with the log on: the cards write their log rows.
class TsCardMergeTest : public TsFileTest {
 protected:
  void SetUp() override {
    TsFileTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(OpenAppConnection(), nullptr) << m_app.m_env.Connection()->LastError();
    m_type->SetWeighingService(std::make_unique<CTsWeighingDocs>());
    m_type->m_intParams[5] = 3;  // driver code length
    m_type->m_intParams[6] = 3;  // place code length
    TsBuildItemTables();
    Run(
        {"Insert Into NHDir(KNO,NA,TEL,BkNO,BkHO,BkNA,NT,cs0,cs1,cs2,cs3) "
         "Values('1','东区','','','','','',0,0,0,0)",
         "Insert Into NHDir(KNO,NA,TEL,BkNO,BkHO,BkNA,NT,cs0,cs1,cs2,cs3) "
         "Values('101','一村','','','','','',0,0,0,0)",
         "Insert Into NHDir(KNO,NA,TEL,BkNO,BkHO,BkNA,NT,cs0,cs1,cs2,cs3) "
         "Values('10101','一组','','','','','',0,0,0,0)",
         "Insert Into NHDir(KNO,NA,TEL,BkNO,BkHO,BkNA,NT,cs0,cs1,cs2,cs3) "
         "Values('10101001','张三','','01','','张三','',0,0,0,0)"});
  }

  void TearDown() override {
    m_app.m_env.Close();
    TsFileTest::TearDown();
  }

  // Places 001 and 002, drivers 001 and 002 with their opening balances and a document of 002,
  // and a ticket of each pair; no log row.
  void Fill() {
    Run({"Delete From AdrDir", "Delete From DriverDir", "Delete From gbSheet",
         "Delete From jsSheet", "Delete From SmLog",
         "Insert Into AdrDir(KNO,NA,QY,NT,jl,ypr,cs0,cs1,cs2,cs3) "
         "Values('001','河边','','',12,50,0,0,0,0)",
         "Insert Into AdrDir(KNO,NA,QY,NT,jl,ypr,cs0,cs1,cs2,cs3) "
         "Values('002','山脚','','',8,40,0,0,0,0)",
         "Insert Into DriverDir(KNO,NA,PNO,TEL,ADR,NT,WG0,WG1) "
         "Values('001','王','','','','','','')",
         "Insert Into DriverDir(KNO,NA,PNO,TEL,ADR,NT,WG0,WG1) "
         "Values('002','李','','','','','','')",
         "Insert Into gbSheet(DH,T,KNO0,KNO1,KNO2,OPR0,OPR1,JN0,JN1) "
         "Values('00001','20160314','10101001','002','002','101','101','','')",
         "Insert Into gbSheet(DH,T,KNO0,KNO1,KNO2,OPR0,OPR1,JN0,JN1) "
         "Values('00002','20160314','10101001','001','001','101','101','','')",
         "Insert Into jsSheet(LB,DB,DH,KNO,MY2) Values('1','2','','001',-100)",
         "Insert Into jsSheet(LB,DB,DH,KNO,MY2) Values('1','2','','002',-50)",
         "Insert Into jsSheet(LB,DB,DH,KNO,MY2) Values('1','2','J0001','002',-20)"});
  }

  // The rows of the kind, its tickets' codes and, for drivers, their money rows.
  std::string State(Kind kind) {
    if (kind == kPlace) {
      return Rows("Select rtrim(KNO)||':'||rtrim(NA) From AdrDir Order By KNO") + "/" +
             Rows("Select rtrim(DH)||':'||rtrim(KNO2) From gbSheet Order By DH");
    }
    return Rows("Select rtrim(KNO)||':'||rtrim(NA)||':'||rtrim(PNO) From DriverDir Order By KNO") +
           "/" + Rows("Select rtrim(DH)||':'||rtrim(KNO1) From gbSheet Order By DH") + "/" +
           Rows(
               "Select rtrim(KNO)||':'||rtrim(DH)||':'||Cast(Cast(MY2 As Integer) As "
               "varchar(12)) From jsSheet Where LB='1' Order By KNO,DH");
  }
  std::string Logged(Kind kind) {
    return Rows(
        FormatStr("Select sNote From SmLog Where nTaskID=%d", kind == kPlace ? 1602 : 1603));
  }

  // Another station, a process of its own that waits for a lock only briefly: saves a gross
  // ticket of the old place and driver 002, then does `meanwhile`. 0 when both are stored and it
  // was shown no box.
  int OtherStation(const Meanwhile& meanwhile) {
    const std::vector<int> results = SmRunStations(1, [&](int, const std::function<bool()>& go) {
      SmSetDataFileBusyWait(300);
      CSmDatabase db(GetParam());
      if (!db.Open(m_db.GetFileName(), m_db.GetConnInfo())) return 99;
      if (GetParam() != 0 && !db.Backend()->Execute("SET lock_timeout = 300", nullptr)) return 97;
      SmResetMessages();
      if (!go()) return 98;
      CTsgbRec ticket = TsTicket().Hauled("002", "002").Rec();
      if (TsgbStoreNew(ticket, false, &db) != 1) return 1;
      if (meanwhile && !meanwhile(&db)) return 2;
      return CSmMessageService::Instance().Shown().empty() ? 0 : 3;
    });
    return results.size() == 1 ? results[0] : -1;
  }

  static std::unique_ptr<CSmPosDlg> OpenCard(Kind kind, CSmDatabase* db) {
    if (kind == kPlace) return std::make_unique<CTsPlaceCardDlg>(0, "002", db);
    return std::make_unique<CTsDriverCardDlg>(0, "002", db);
  }
};

INSTANTIATE_TEST_SUITE_P(Engines, TsCardMergeTest, testing::Values(0, 2));

// Card 002 renamed to 1 (001, taken): the question, asked while nothing holds the data, and what
// each answer leaves.
TEST_P(TsCardMergeTest, APlaceOrDriverRenamedOntoATakenCodeIsMergedAfterTheQuestion) {
  // The tickets 00001 of 002, 00002 of 001 and the other station's 00003 of 002; the drivers'
  // opening rows and a document of 002.
  const std::string placeKept = "001:河边|002:山脚/00001:002|00002:001|00003:002";
  const std::string placeMerged = "001:河边/00001:001|00002:001|00003:001";
  const std::string driverKept =
      "001:王:|002:李:/00001:002|00002:001|00003:002/001::-100|002::-50|002:J0001:-20";
  const std::string driverMerged = "001:王:/00001:001|00002:001|00003:001/001::-150|001:J0001:-20";
  struct Case {
    const char* what;
    Kind kind;
    int answer;
    Meanwhile meanwhile;
    std::string after;    // empty: as the other station left it
    std::string refusal;  // the box after the question; empty: none
    const char* logged;
  };
  const Case cases[] = {
      {"place, yes", kPlace, SM_IDYES, {}, placeMerged, "", "合并：002(山脚) --> 001(河边)"},
      {"place, no", kPlace, SM_IDNO, {}, placeKept, kRefused, ""},
      {"place changed meanwhile", kPlace, SM_IDYES, Retitle(kPlace, "002"), "",
       TsChangedElsewhereText("002", false), ""},
      {"place renamed meanwhile", kPlace, SM_IDYES, Rename(kPlace, "002", "009"), "",
       TsChangedElsewhereText("002", true), ""},
      {"other place renamed meanwhile", kPlace, SM_IDYES, Rename(kPlace, "001", "008"), "",
       TsChangedElsewhereText("001", true), ""},
      {"driver, yes", kDriver, SM_IDYES, {}, driverMerged, "", "合并：002(李) --> 001(王)"},
      {"driver, no", kDriver, SM_IDNO, {}, driverKept, kRefused, ""},
      {"driver changed meanwhile", kDriver, SM_IDYES, Retitle(kDriver, "002"), "",
       TsChangedElsewhereText("002", false), ""},
      {"driver renamed meanwhile", kDriver, SM_IDYES, Rename(kDriver, "002", "009"), "",
       TsChangedElsewhereText("002", true), ""},
      {"other driver renamed meanwhile", kDriver, SM_IDYES, Rename(kDriver, "001", "008"), "",
       TsChangedElsewhereText("001", true), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Fill());
    const std::string question =
        c.kind == kPlace ? "要将甘蔗砍运地<002>与<001>合并吗？" : "要将驾驶员<002>与<001>合并吗？";
    const std::unique_ptr<CSmPosDlg> card = OpenCard(c.kind, &m_db);
    card->show();
    Find<CSmEdit>(card.get(),
                  c.kind == kPlace ? int(CTsPlaceCardDlg::kCode) : int(CTsDriverCardDlg::kCode))
        ->setText("1");
    SmResetMessages();
    CSmMessageService& messages = CSmMessageService::Instance();
    std::string asked, opened, standing;
    int station = -1;
    messages.WhileNextShown([&](const std::string& text) {
      asked = text;
      opened = SmOpenChanges();
      station = OtherStation(c.meanwhile);
      standing = State(c.kind);
    });
    messages.QueueAnswer(c.answer);
    card->OnOK();
    EXPECT_EQ(asked, question);
    EXPECT_EQ(opened, "") << "the question stood while a change held the data";
    EXPECT_EQ(station, 0) << "the other station could not save while the question stood";
    // The refused save stored nothing before the question.
    if (!c.meanwhile) {
      EXPECT_EQ(standing, c.kind == kPlace ? placeKept : driverKept);
    }
    const bool merged = c.answer == SM_IDYES && c.refusal.empty();
    EXPECT_EQ(card->result() == QDialog::Accepted, merged);
    EXPECT_EQ(card->isVisible(), !merged);
    EXPECT_EQ(State(c.kind), c.after.empty() ? standing : c.after);
    std::vector<std::string> boxes;
    for (const SmShownMessage& box : messages.Shown()) boxes.push_back(box.text);
    std::vector<std::string> expected = {question};
    if (!c.refusal.empty()) expected.push_back(c.refusal);
    EXPECT_EQ(boxes, expected);
    EXPECT_EQ(Logged(c.kind), c.logged);
    EXPECT_EQ(Rows("Select sNote From SmLog Where nTaskID=1605"), "新增：00003");
  }
}

// A merge and another station's change of the old place at once: the merge checks the old row
// under its lock, so that the station that comes second is refused and says why, and neither
// change is lost. On the server the first holds each row it locks a while.
TEST_P(TsCardMergeTest, AMergeAndAChangeOfTheOldPlaceAtOnceKeepOneAndSayWhy) {
  struct Case {
    const char* what;
    const char* changed;  // the place station 0 changes (the first) and station 1 merges
    bool mergeFirst;
    std::string refusal;  // what the second is told
    const char* stored;
  };
  const Case cases[] = {
      {"the change first", "002", false, TsChangedElsewhereText("002", false),
       "001:河边|002:山脚下/00001:002|00002:001"},
      {"the merge first", "001", true, TsChangedElsewhereText("001", true),
       "002:山脚/00001:002|00002:002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Fill());
    CTsAdrRec shown;
    ASSERT_EQ(TsAdrLoad(shown, c.changed, &m_db), 1);
    const std::string other = c.changed == std::string("002") ? "001" : "002";
    if (GetParam() != 0) Run(SmPgLingerAfter("UPDATE", "AdrDir", "STATEMENT"));
    const std::vector<int> results = SmRunStations(2, [&](int n, const std::function<bool()>& go) {
      CSmDatabase db(GetParam());
      if (!db.Open(m_db.GetFileName(), m_db.GetConnInfo())) return 99;
      SmResetMessages();
      if (!go()) return 98;
      if (n == 1) std::this_thread::sleep_for(std::chrono::milliseconds(150));
      bool stored = false;
      if ((n == 0) == c.mergeFirst) {
        stored = TsAdrMerge(shown, other, &db);
      } else {
        CTsAdrRec rec = shown;
        rec.NA += "下";
        stored = TsAdrUpdate(rec, c.changed, &db, nullptr, &shown);
      }
      if (stored) return 1;
      return CSmMessageService::Instance().LastText() == c.refusal ? 10 : 0;
    });
    if (GetParam() != 0) Run({"Drop Trigger sm_linger On AdrDir"});
    EXPECT_EQ(results, (std::vector<int>{1, 10}));
    EXPECT_EQ(State(kPlace), c.stored);
  }
}

}  // namespace
