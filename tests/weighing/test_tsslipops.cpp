// Settlement slips on the tickets: listing, making, cancelling, payment and review by hand and
// through bank batches, and the repair, on the data file and on the server.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>

#include "tests/cane/TsFileTest.h"
#include "tests/common/SmStations.h"
#include "weighing/TsSlipOps.h"
#include "weighing/TsWeighingDocs.h"
#include "weighing/TsgbRec.h"
#include "weighing/TsjsDoc.h"

namespace {

// The columns of kind 0 that tell a ticket's state: JN0|OPR4|OPR6|FK.
struct State {
  const char* name;
  const char* jn;
  const char* payer;
  const char* reviewer;
  int batch;
};

const State kStates[] = {
    {"unsettled", "", "", "", 0},         {"settled", "00001", "", "", 0},
    {"paid", "00001", "102", "", 0},      {"reviewed", "00001", "102", "103", 0},
    {"bank paid", "00001", "102", "", 5}, {"bank reviewed", "00001", "102", "103", 5},
};

const State& StateNamed(const std::string& name) {
  for (const State& state : kStates)
    if (name == state.name) return state;
  ADD_FAILURE() << name;
  return kStates[0];
}

CTsgbRec TaredTicket(const std::string& dh, const std::string& farmer = "10101001") {
  CTsgbRec rec;
  rec.T = "20161203";
  rec.TH = "080000";
  rec.DH = dh;
  rec.OPR[0] = "101";
  rec.OPR[1] = "101";
  rec.KNO[0] = farmer;
  rec.KNO[1] = "003";
  rec.MU[0] = 30;
  rec.MU[1] = 10;
  return rec;
}

}  // namespace

class TsSlipOpsTest : public TsFileTest {
 protected:
  void SetUp() override {
    TsFileTest::SetUp();
    if (HasFatalFailure()) return;
    Run(
        {"Insert Into NHDir(KNO,NA,BkNO,BkHO,BkNA,cs0,cs1,cs2,cs3) "
         "Values('10101001','张三','01','6222','张三',0,0,0,0)",
         "Insert Into NHDir(KNO,NA,BkNO,BkHO,BkNA,cs0,cs1,cs2,cs3) "
         "Values('10201001','李四','02','6223','李四',0,0,0,0)",
         "Insert Into NHDir(KNO,NA,BkNO,BkHO,BkNA,cs0,cs1,cs2,cs3) "
         "Values('10101002','王五','','','',0,0,0,0)"});
  }

  // A tared ticket in `state` of kind 0 (and the same in kind 1 when `freight`).
  void Store(const std::string& dh, const State& state, const std::string& farmer = "10101001",
             const std::string& date = "20161210") {
    CTsgbRec rec = TaredTicket(dh, farmer);
    for (int k = 0; k < 2; ++k) {
      rec.JN[k] = state.jn;
      rec.JT[k] = *state.jn ? date : "";
      rec.OPR[2 + k] = *state.jn ? "101" : "";
      rec.OPR[4 + k] = state.payer;
      rec.OPR[6 + k] = state.reviewer;
    }
    rec.FK = state.batch;
    ASSERT_EQ(rec.Insert(&m_db), 1);
  }

  std::string StateOf(const std::string& dh, int kind = 0) {
    return Rows(
        FormatStr("Select rtrim(JN%d)||'|'||rtrim(OPR%d)||'|'||rtrim(OPR%d)||'|'||"
                  "Cast(FK As varchar(6)) From gbSheet Where DH='%s'",
                  kind, 4 + kind, 6 + kind, dh.c_str()));
  }

  static std::string Render(const State& state) {
    return FormatStr("%s|%s|%s|%d", state.jn, state.payer, state.reviewer, state.batch);
  }

  void As(const char* opr) { m_app.m_env.SetOperatorNo(opr); }

  CTsgbRec Slip(const std::string& number) {
    CTsgbRec slip;
    slip.JN[0] = number;
    slip.JT[0] = "20161211";
    slip.OPR[2] = "104";
    return slip;
  }
};

INSTANTIATE_TEST_SUITE_P(Engines, TsSlipOpsTest, testing::Values(0, 2));

TEST_P(TsSlipOpsTest, EveryTransitionOfTheTicketStates) {
  enum Op { Pay, Unpay, Review, Unreview, BankPay, BankUnpay, BankReview, BankUnreview };
  struct Case {
    const char* from;
    Op op;
    const char* opr;
    const char* to;
  };
  const Case cases[] = {
      {"settled", Pay, "102", "paid"},
      {"unsettled", Pay, "102", "unsettled"},
      {"paid", Pay, "105", "paid"},
      {"bank paid", Pay, "102", "bank paid"},  // a slip in a batch is paid through it only
      {"paid", Unpay, "102", "settled"},
      {"paid", Unpay, "105", "paid"},  // another operator's mark stays
      {"reviewed", Unpay, "102", "reviewed"},
      {"bank paid", Unpay, "102", "bank paid"},
      {"paid", Review, "103", "reviewed"},
      {"settled", Review, "103", "settled"},
      {"bank paid", Review, "103", "bank paid"},
      {"reviewed", Unreview, "103", "paid"},
      {"reviewed", Unreview, "105", "reviewed"},
      {"bank reviewed", Unreview, "103", "bank reviewed"},
      {"settled", BankPay, "102", "bank paid"},
      {"paid", BankPay, "105", "paid"},
      {"unsettled", BankPay, "102", "unsettled"},
      {"bank paid", BankUnpay, "102", "settled"},
      {"bank paid", BankUnpay, "105", "bank paid"},
      {"bank reviewed", BankUnpay, "102", "bank reviewed"},
      {"paid", BankUnpay, "102", "paid"},
      {"bank paid", BankReview, "103", "bank reviewed"},
      {"paid", BankReview, "103", "paid"},
      {"bank reviewed", BankUnreview, "103", "bank paid"},
      {"bank reviewed", BankUnreview, "105", "bank reviewed"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(FormatStr("%s, operation %d by %s", c.from, c.op, c.opr));
    const std::string dh = FormatStr("%04d", ++n);
    ASSERT_NO_FATAL_FAILURE(Store(dh, StateNamed(c.from)));
    As(c.opr);
    long long changed = -1;
    bool ok = false;
    const char* const day[] = {"20161201", "20161231"};
    switch (c.op) {
      case Pay:
      case Review:
        ok = TsSlipSetStep(0, c.op == Review, "00001", &m_db, &changed);
        break;
      case Unpay:
      case Unreview:
        ok = TsSlipClearStep(0, c.op == Unreview, "00001", &m_db, &changed);
        break;
      case BankPay:
      case BankReview:
        ok = TsSlipBankMark(0, c.op == BankReview, 5, day[0], day[1], "", &m_db);
        changed = m_db.RowsChanged();
        break;
      case BankUnpay:
      case BankUnreview:
        ok = TsSlipBankUnmark(0, c.op == BankUnreview, 5, day[0], day[1], "", &m_db);
        changed = m_db.RowsChanged();
        break;
    }
    EXPECT_TRUE(ok);
    const bool moves = std::string(c.from) != c.to;
    EXPECT_EQ(changed, moves ? 1 : 0);
    EXPECT_EQ(StateOf(dh), Render(StateNamed(c.to)));
    Run({"Delete From gbSheet"});
  }
  EXPECT_TRUE(Shown().empty());
}

TEST_P(TsSlipOpsTest, BankMarksFollowTheBankAccountAndPrefixForCaneOnly) {
  const State& settled = StateNamed("settled");
  ASSERT_NO_FATAL_FAILURE(Store("0001", settled, "10101001"));
  ASSERT_NO_FATAL_FAILURE(Store("0002", settled, "10201001"));
  ASSERT_NO_FATAL_FAILURE(Store("0003", settled, "10101002"));              // no bank account
  ASSERT_NO_FATAL_FAILURE(Store("0004", settled, "10101001", "20170105"));  // out of range
  As("102");
  ASSERT_TRUE(TsSlipBankMark(0, 0, 7, "20161201", "20161231", "101", &m_db));
  EXPECT_EQ(Rows("Select Cast(FK As varchar(4)) From gbSheet Order By DH"), "7|0|0|0");
  ASSERT_TRUE(TsSlipBankMark(0, 0, 8, "20161201", "20161231", "", &m_db));
  EXPECT_EQ(Rows("Select Cast(FK As varchar(4)) From gbSheet Order By DH"), "7|8|0|0");
  // Freight: every household and no prefix.
  ASSERT_TRUE(TsSlipBankMark(1, 0, 9, "20161201", "20161231", "999", &m_db));
  EXPECT_EQ(Rows("Select rtrim(OPR5) From gbSheet Order By DH"), "102|102|102|");
}

TEST_P(TsSlipOpsTest, MakingASlipIsAllOrNothing) {
  const State& open = StateNamed("unsettled");
  for (const char* dh : {"0001", "0002", "0003"}) ASSERT_NO_FATAL_FAILURE(Store(dh, open));
  EXPECT_EQ(TsSlipMakeCheck(Slip("00007"), 0, {}, &m_db), 0);
  EXPECT_EQ(Shown(), std::vector<std::string>{"未选择供结算的过磅单！"});

  // Settled or deleted through another station after listing.
  CSmDatabase other(GetParam());
  ASSERT_TRUE(other.Open(m_db.GetFileName(), SmPgLogin(2)));
  ASSERT_TRUE(other.ExecuteSQL("Update gbSheet Set JN0='00005' Where DH='0002'"));
  ASSERT_TRUE(other.ExecuteSQL("Delete From gbSheet Where DH='0003'"));
  for (const char* gone : {"0002", "0003"}) {
    SmResetMessages();
    EXPECT_EQ(TsSlipMakeCheck(Slip("00007"), 0, {"0001", gone}, &m_db), 0);
    EXPECT_EQ(Shown(), std::vector<std::string>{FormatStr("过磅单<%s>已结算或被删除！", gone)});
    EXPECT_EQ(StateOf("0001"), "|||0");
  }

  // A number two rows carry.
  ASSERT_NO_FATAL_FAILURE(Store("0003", open));
  ASSERT_TRUE(m_db.ExecuteSQL("Update gbSheet Set DH='0001' Where DH='0003'"));
  SmResetMessages();
  EXPECT_EQ(TsSlipMakeCheck(Slip("00007"), 0, {"0001"}, &m_db), 0);
  EXPECT_EQ(Shown(), std::vector<std::string>{"结算单号重号！"});
  EXPECT_EQ(Rows("Select Count(*) From gbSheet Where JN0<>''"), "1");

  // A slip number another station has used already: the tickets do not join its slip.
  ASSERT_TRUE(m_db.ExecuteSQL("Delete From gbSheet Where DH='0001'"));
  ASSERT_NO_FATAL_FAILURE(Store("0001", open));
  ASSERT_NO_FATAL_FAILURE(Store("0004", open));
  ASSERT_TRUE(other.ExecuteSQL("Update gbSheet Set JN0='00007',JT0='20161211' Where DH='0004'"));
  SmResetMessages();
  EXPECT_EQ(TsSlipMakeCheck(Slip("00007"), 0, {"0001"}, &m_db), 0);
  EXPECT_EQ(Shown(), std::vector<std::string>{"结算单号重号！"});
  EXPECT_EQ(StateOf("0001"), "|||0");

  SmResetMessages();
  EXPECT_EQ(TsSlipMakeCheck(Slip("00008"), 0, {"0001"}, &m_db), 1);
  EXPECT_EQ(Rows("Select rtrim(JN0)||rtrim(JT0)||rtrim(OPR2) From gbSheet Where DH='0001'"),
            "0000820161211104");
  EXPECT_TRUE(Shown().empty());
}

// A ticket that SQL or an import numbered with a "|" is settled as any other, by its farmer's
// cane slip and by its driver's freight slip.
TEST_P(TsSlipOpsTest, ATicketNumberedWithABarIsSettled) {
  for (const char* dh : {"0001", "0002"})
    ASSERT_NO_FATAL_FAILURE(Store(dh, StateNamed("unsettled")));
  Run({"Update gbSheet Set DH='B|7' Where DH='0001'"});
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k == 0 ? "cane" : "freight");
    CTsgbRec slip;
    slip.JN[k] = FormatStr("0000%d", 7 + k);
    slip.JT[k] = "20161211";
    slip.OPR[2 + k] = "104";
    EXPECT_EQ(TsSlipMakeCheck(slip, k, {"B|7", "0002"}, &m_db), 1);
    EXPECT_EQ(Rows(FormatStr("Select DH From gbSheet Where JN%d='%s' Order By DH", k,
                             slip.JN[k].c_str())),
              "0002|B|7");
  }
  EXPECT_EQ(Shown(), std::vector<std::string>{});
}

// Another station holds the ticket in an open transaction while this one makes its slip: the
// ticket goes to the first committed slip only.
TEST_P(TsSlipOpsTest, ATicketHeldByAnotherStationJoinsOneSlipOnly) {
  ASSERT_NO_FATAL_FAILURE(Store("0001", StateNamed("unsettled")));
  int held[2];
  ASSERT_EQ(pipe(held), 0);
  CSmStationFailures failures("the other station");
  const pid_t pid = SmForkStation(failures, [&] {
    CSmDatabase db(GetParam());
    const bool ok = db.Open(m_db.GetFileName(), SmPgLogin(2)) && db.BeginTrans() &&
                    db.ExecuteSQL(
                        "Update gbSheet Set JN0='00009',JT0='20161211',OPR2='105' "
                        "Where DH='0001' And OPR1<>'' And JN0=''");
    const char mark = ok ? 1 : 0;
    if (write(held[1], &mark, 1) != 1) return 98;
    usleep(800 * 1000);
    return ok && db.CommitTrans() ? 0 : 1;
  });
  ASSERT_GE(pid, 0);
  char mark = 0;
  ASSERT_EQ(read(held[0], &mark, 1), 1);
  ASSERT_EQ(mark, 1);
  EXPECT_EQ(TsSlipMakeCheck(Slip("00007"), 0, {"0001"}, &m_db), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  failures.FailTheTest();
  close(held[0]);
  close(held[1]);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Shown(), std::vector<std::string>{"过磅单<0001>已结算或被删除！"});
  EXPECT_EQ(StateOf("0001"), "00009|||0");
}

TEST_P(TsSlipOpsTest, CancelListAndRepair) {
  ASSERT_NO_FATAL_FAILURE(Store("0001", StateNamed("paid")));
  ASSERT_NO_FATAL_FAILURE(Store("0002", StateNamed("paid")));
  EXPECT_EQ(TsSlipCancel(0, "00001", &m_db), 0);
  EXPECT_EQ(Shown(), std::vector<std::string>{"该单已付款，或已被删除！"});
  EXPECT_EQ(StateOf("0001"), "00001|102||0");
  SmResetMessages();
  EXPECT_EQ(TsSlipCancel(0, "09999", &m_db), 1);
  EXPECT_TRUE(Shown().empty());

  // A slip made and paid through a batch; one ticket is then moved by hand.
  Run({"Delete From gbSheet"});
  for (const char* dh : {"0001", "0002", "0003"})
    ASSERT_NO_FATAL_FAILURE(Store(dh, StateNamed("unsettled")));
  ASSERT_EQ(TsSlipMakeCheck(Slip("00007"), 0, {"0001", "0002"}, &m_db), 1);
  CTsgbRec other = Slip("00008");
  ASSERT_EQ(TsSlipMakeCheck(other, 0, {"0003"}, &m_db), 1);
  As("102");
  ASSERT_TRUE(TsSlipBankMark(0, 0, 6, "20161211", "20161211", "", &m_db));
  ASSERT_TRUE(TsSlipIncPrintCount(0, "00008", &m_db));
  std::vector<TsSlipLine> lines;
  ASSERT_EQ(TsSlipList(0, "20161211", lines, &m_db), 2);
  EXPECT_EQ(lines[0].number, "00007");
  EXPECT_EQ(lines[0].household, "10101001");
  EXPECT_EQ(lines[0].settler, "104");
  EXPECT_EQ(lines[0].payer, "102(银付6)");
  EXPECT_EQ(lines[1].prints, 1);
  EXPECT_EQ(TsSlipList(1, "20161211", lines, &m_db), 0);

  // A ticket that lost the batch and its payer gets both back: the bank paid the slip whole.
  Run({"Update gbSheet Set FK=0,OPR4='' Where DH='0002'"});
  ASSERT_TRUE(TsSlipRepair(0, &m_db));
  EXPECT_EQ(StateOf("0001"), "00007|102||6");
  EXPECT_EQ(StateOf("0002"), "00007|102||6");
  EXPECT_EQ(StateOf("0003"), "00008|102||6") << "a slip that agrees stays in its batch";
  EXPECT_TRUE(Shown().empty());

  // The repair of both kinds runs in one transaction at the upgrade: a read that fails ends it,
  // where the freight kind's read would go on in the spoiled transaction (a wiring fault).
  Run({"Drop Table gbSheet"});
  EXPECT_FALSE(
      SmRunInTransaction(&m_db, [&] { return TsSlipRepair(0, &m_db) && TsSlipRepair(1, &m_db); }));
}

// A slip whose tickets differ in one of the columns the slip gives them, on one ticket alone, is
// found and made whole: the later date (a ticket without one takes the slip's), else the
// largest value.
TEST_P(TsSlipOpsTest, RepairFindsEachColumnThatDisagreesOnItsOwn) {
  const struct {
    int kind;
    const char* column;
    const char* value;     // the second ticket's, as SQL
    const char* repaired;  // both tickets' afterwards
  } cases[] = {
      {0, "JT0", "'20161211'", "20161211|20161211"},
      {0, "JT0", "Null", "20161210|20161210"},
      {0, "KNO0", "'10101002'", "10101002|10101002"},
      {0, "OPR2", "'105'", "105|105"},
      {0, "OPR4", "'102'", "102|102"},
      {0, "OPR6", "'103'", "103|103"},
      {0, "FK", "5", "5|5"},
      {1, "JT1", "'20161209'", "20161210|20161210"},
      {1, "JT1", "Null", "20161210|20161210"},
      {1, "KNO1", "'004'", "004|004"},
      {1, "OPR3", "'105'", "105|105"},
      {1, "OPR5", "'102'", "102|102"},
      {1, "OPR7", "'103'", "103|103"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.column) + "=" + c.value);
    Run({"Delete From gbSheet"});
    for (const char* dh : {"0001", "0002"})
      ASSERT_NO_FATAL_FAILURE(Store(dh, StateNamed("settled")));
    Run({FormatStr("Update gbSheet Set %s=%s Where DH='0002'", c.column, c.value)});
    ASSERT_TRUE(SmRunInTransaction(&m_db, [&] { return TsSlipRepair(c.kind, &m_db); }));
    EXPECT_EQ(Rows(FormatStr("Select Coalesce(Cast(%s As varchar(15)),'') From gbSheet Order By DH",
                             c.column)),
              c.repaired);
  }
  EXPECT_TRUE(Shown().empty());
}

// The bank batch column is the cane slips': a freight slip on tickets of a cane batch is made,
// paid, reviewed, taken back and cancelled on all its tickets, and the batch stays as it was.
TEST_P(TsSlipOpsTest, FreightSlipsLeaveTheCaneBankBatchAlone) {
  for (const char* dh : {"0001", "0002"})
    ASSERT_NO_FATAL_FAILURE(Store(dh, StateNamed("bank paid")));
  ASSERT_NO_FATAL_FAILURE(Store("0003", StateNamed("unsettled")));
  Run({"Update gbSheet Set JN1='',JT1='',OPR3='',OPR5='',OPR7=''"});
  CTsgbRec freight;
  freight.JN[1] = "00021";
  freight.JT[1] = "20161211";
  freight.OPR[3] = "104";
  ASSERT_EQ(TsSlipMakeCheck(freight, 1, {"0001", "0002", "0003"}, &m_db), 1);
  const std::string batches = "Select Cast(FK As varchar(4)) From gbSheet Order By DH";
  EXPECT_EQ(Rows(batches), "5|5|0");
  std::vector<TsSlipLine> lines;
  ASSERT_EQ(TsSlipList(1, "20161211", lines, &m_db), 1);
  EXPECT_EQ(lines[0].payer, "") << "no driver was paid";
  EXPECT_EQ(TsSlipBankBatch(1, "00021", &m_db), 0);

  const struct {
    bool clear;
    int step;
    const char* opr;
    const char* marks;  // OPR5/OPR7 of each ticket
  } steps[] = {
      {false, 0, "102", "102/|102/|102/"},
      {false, 1, "103", "102/103|102/103|102/103"},
      {true, 1, "103", "102/|102/|102/"},
      {true, 0, "102", "/|/|/"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.marks);
    long long changed = 0;
    ASSERT_TRUE(s.clear ? TsSlipClearStep(1, s.step, "00021", s.opr, &m_db, &changed)
                        : TsSlipSetStep(1, s.step, "00021", s.opr, &m_db, &changed));
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(Rows("Select rtrim(OPR5)||'/'||rtrim(OPR7) From gbSheet Order By DH"), s.marks);
    EXPECT_EQ(Rows(batches), "5|5|0");
  }
  // Freight payment on some tickets only is made whole by the repair, which leaves the batch.
  Run({"Update gbSheet Set OPR5='102' Where DH='0003'"});
  ASSERT_TRUE(TsSlipRepair(1, &m_db));
  EXPECT_EQ(Rows("Select rtrim(OPR5)||':'||Cast(FK As varchar(4)) From gbSheet Order By DH"),
            "102:5|102:5|102:0");
  Run({"Update gbSheet Set OPR5=''"});
  EXPECT_EQ(TsSlipCancel(1, "00021", &m_db), 1);
  EXPECT_EQ(Rows("Select rtrim(JN1)||':'||Cast(FK As varchar(4)) From gbSheet Order By DH"),
            ":5|:5|:0");
  EXPECT_TRUE(Shown().empty());
}

// A file in use where freight settlements and the repair took cane tickets out of their bank
// batch: at the next log-in each cane slip gets back the batch its marked tickets or its
// deduction row carry, and ticket and deduction row carry one batch again.
TEST_P(TsSlipOpsTest, RepairGivesADamagedCaneSlipItsBankBatchBack) {
  const struct {
    const char* slip;
    const char* tickets[2];  // FK/OPR4 of each ticket as damaged
    const char* row;         // FK/OPR1 of the deduction row; empty: none
    const char* repaired;    // FK/OPR4 of the tickets | FK/OPR1 of the row
  } cases[] = {
      // tickets a freight settlement took out of the batch
      {"00001", {"6/102", "0/102"}, "6/102", "6/102,6/102|6/102"},
      // the whole slip taken out by the former repair
      {"00002", {"0/102", "0/102"}, "6/102", "6/102,6/102|6/102"},
      // then its payment taken back by hand
      {"00003", {"0/", "0/"}, "6/102", "6/102,6/102|6/102"},
      // a row left outside its slip's batch
      {"00004", {"6/102", "6/102"}, "0/", "6/102,6/102|6/102"},
      // a slip without deductions
      {"00005", {"6/102", "0/"}, "", "6/102,6/102|"},
      // paid by hand, and a slip another batch took again: left as they are
      {"00006", {"0/105", "0/105"}, "0/105", "0/105,0/105|0/105"},
      {"00007", {"7/102", "7/102"}, "6/102", "7/102,7/102|6/102"},
      // numbers with a "|" written by SQL or an import: each of the repairs above, and a slip
      // paid on one ticket only
      {"B|1", {"6/102", "0/102"}, "6/102", "6/102,6/102|6/102"},
      {"B|2", {"0/102", "0/102"}, "6/102", "6/102,6/102|6/102"},
      {"B|4", {"6/102", "6/102"}, "0/", "6/102,6/102|6/102"},
      {"B|5", {"6/102", "6/"}, "", "6/102,6/102|"},
  };
  int n = 0;
  for (const auto& c : cases) {
    for (const char* ticket : c.tickets) {
      const std::string dh = FormatStr("%04d", ++n);
      ASSERT_NO_FATAL_FAILURE(Store(dh, StateNamed("settled")));
      const std::string t = ticket;
      Run({FormatStr("Update gbSheet Set JN0='%s',JN1='',OPR5='',FK=%s,OPR4='%s' Where DH='%s'",
                     c.slip, t.substr(0, t.find('/')).c_str(), t.substr(t.find('/') + 1).c_str(),
                     dh.c_str())});
    }
    if (*c.row) {
      const std::string r = c.row;
      Run(
          {FormatStr("Insert Into jsSheet(LB,DB,T,TH,DH,KNO,MRY,OPR0,OPR1,MU0,MU1,MY0,FK) "
                     "Values('0','0','20161210','000000','%s','10101001','','101','%s',0,0,50,%s)",
                     c.slip, r.substr(r.find('/') + 1).c_str(), r.substr(0, r.find('/')).c_str())});
    }
  }
  ASSERT_TRUE(SmRunInTransaction(&m_db, [&] { return TsSlipRepair(0, &m_db); }));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slip);
    const std::string tickets =
        Rows(FormatStr("Select Cast(FK As varchar(4))||'/'||rtrim(OPR4) From gbSheet Where "
                       "JN0='%s' Order By DH",
                       c.slip));
    const std::string row =
        Rows(FormatStr("Select Cast(FK As varchar(4))||'/'||rtrim(OPR1) From jsSheet Where "
                       "DH='%s'",
                       c.slip));
    std::string got = tickets;
    std::replace(got.begin(), got.end(), '|', ',');
    EXPECT_EQ(got + "|" + row, c.repaired);
  }
  // The slip's list asks for its batch as for its other columns.
  EXPECT_EQ(TsSlipBankBatch(0, "B|2", &m_db), 6);
  EXPECT_TRUE(Shown().empty());
}

// A slip one of whose tickets carries another date, or none (edited or damaged data): the slip's
// list of its date and a command on its number read different tickets, so the list cannot pay
// it. The repair at the next log-in gives every ticket the slip's latest date; the slip is then
// paid from its list. Both kinds.
TEST_P(TsSlipOpsTest, ASlipWhoseTicketsDisagreeOnTheDateIsPaidFromItsListAfterTheLogIn) {
  m_type->SetWeighingService(std::make_unique<CTsWeighingDocs>());
  const struct {
    const char* damage;
    const char* date;  // of the second ticket
  } cases[] = {{"an earlier date", "'20161209'"}, {"no date", "NULL"}, {"an empty date", "''"}};
  for (int kind : {0, 1}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(FormatStr("kind %d, %s", kind, c.damage));
      Run({"Delete From gbSheet"});
      for (const char* dh : {"0001", "0002"})
        ASSERT_NO_FATAL_FAILURE(Store(dh, StateNamed("settled")));
      Run({FormatStr("Update gbSheet Set JT%d=%s Where DH='0002'", kind, c.date)});
      // The payment as the list of the 10th asks it, with the slip as the list shows it.
      auto payFromTheList = [&] {
        const std::map<std::string, std::string> listed = TsjsSlipStamps(kind, "20161210", &m_db);
        const auto slip = listed.find("00001");
        bool changed = false;
        EXPECT_TRUE(slip != listed.end() &&
                    TsjsSetSlipStep(kind, 0, false, "00001", "102", changed, &m_db, &slip->second));
        return changed;
      };
      EXPECT_FALSE(payFromTheList());
      m_type->CreateTables(&m_db);
      EXPECT_EQ(Rows(FormatStr("Select rtrim(JT%d) From gbSheet Order By DH", kind)),
                "20161210|20161210");
      EXPECT_TRUE(payFromTheList());
      EXPECT_EQ(Rows(FormatStr("Select rtrim(OPR%d) From gbSheet Order By DH", 4 + kind)),
                "102|102");
    }
  }
  EXPECT_TRUE(Shown().empty());
}
