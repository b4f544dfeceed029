// Vouchers another station deleted and made again under the same number, or saved anew, while
// this station still shows them: the voucher list's delete, review and its cancel, and saving an
// opened voucher, change nothing and say so, on the data file and on the server.
#include <gtest/gtest.h>

#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "tests/cane/TsFileTest.h"
#include "tests/common/SmModalScript.h"
#include "tests/weighing/TsElsewhere.h"
#include "weighing/TsYfDoc.h"
#include "weighing/TsYfOpenDlg.h"
#include "weighing/TsjsRec.h"

namespace {

// The statement that stores one row of an advance voucher (kind 2) as another station does.
std::string VoucherRow(int party, const char* dh, const char* code, const char* maker,
                       const char* reviewer, const char* time, double amount) {
  return FormatStr(
      "Insert Into jsSheet(FK,LB,DB,T,TH,DH,KNO,MRY,OPR0,OPR1,MU0,MU1,MY0,MY1,MY2,MY3,MY4,MY5,"
      "MY6,MY7,MY8,MY9,MY10,MY11,MY12,MY13,MY14) Values(0,'%d','2','20160205','%s','%s','%s','',"
      "'%s','%s',0,0,0,%.2f,0,0,0,0,0,0,0,0,0,0,0,0,0)",
      party, time, dh, code, maker, reviewer, -amount);
}

class TsVoucherStationsTest : public TsFileTest {
 protected:
  void SetUp() override {
    TsFileTest::SetUp();
    if (HasFatalFailure()) return;
    m_app.m_env.SetOperatorNo("101");
    m_app.m_env.SetRights("1652 1654 ");
    m_conn = OpenAppConnection();
    ASSERT_NE(m_conn, nullptr);
  }
  void TearDown() override {
    if (m_conn) m_conn->Close();
    TsFileTest::TearDown();
  }
  std::string Logged() { return Rows("Select sNote From SmLog Where nTaskID=1608 Order By sT"); }
  // "LB/DH/KNO/maker/reviewer/amount" of every voucher row of kind 2.
  std::string Vouchers() {
    return Rows(
        "Select rtrim(LB)||'/'||rtrim(DH)||'/'||rtrim(KNO)||'/'||rtrim(OPR0)||'/'||rtrim(OPR1)||"
        "'/'||Cast(Cast(-MY1 As Integer) As varchar(12)) From jsSheet Where DB='2' Order By DH,LB,"
        "KNO");
  }

  CSmDatabase* m_conn = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Engines, TsVoucherStationsTest, testing::Values(0, 2));

// Farmer 10101001's voucher 0002 is listed; another station deletes it and stores a voucher
// under 0002 again: a driver's (the number counts for both parties), or another farmer's. Every
// command from the farmer list's row changes nothing, says so and lists what is stored.
TEST_P(TsVoucherStationsTest, AListCommandOnAVoucherWhoseNumberCameBackActsOnNothing) {
  const std::string gone =
      "下列单据已不存在（可能已被另一工作站删除），没有修改，请看刷新后的列表：\n0002";
  const std::string other =
      "下列单据已不是列表所示的单据（可能已被另一工作站修改，或删除后以同一单号重新录入），没有"
      "修改，请看刷新后的列表：\n0002";
  struct Case {
    const char* name;
    const char* reviewer;  // of the voucher shown and of the one made again
    int party;             // of the voucher made again
    const char* code;
    int command;
    std::string message;
    const char* listed;  // the farmer list afterwards
  };
  const Case cases[] = {
      {"delete, a driver's now", "", 1, "003", SM_ID_LIST_DELETE, gone, "0001"},
      {"delete, another farmer's now", "", 0, "10101002", SM_ID_LIST_DELETE, other, "0001 0002"},
      {"review, a driver's now", "", 1, "003", SM_ID_REVIEW, gone, "0001"},
      {"review, another farmer's now", "", 0, "10101002", SM_ID_REVIEW, other, "0001 0002"},
      {"cancel the review, a driver's now", "101", 1, "003", SM_ID_REVIEW_CANCEL, gone, "0001"},
      {"cancel the review, another farmer's now", "101", 0, "10101002", SM_ID_REVIEW_CANCEL, other,
       "0001 0002*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run({"Delete From jsSheet", "Delete From SmLog",
         VoucherRow(0, "0001", "10101001", "101", "", "080000", 100),
         VoucherRow(0, "0002", "10101001", "101", c.reviewer, "080000", 200)});
    CTsYfOpenDlg dlg(0, 2, false, false, "", {}, m_conn);
    dlg.show();
    dlg.List()->SelectTexts({"0002"});
    ASSERT_TRUE(TsStoreElsewhere(
        &m_db, {"Delete From jsSheet Where LB='0' And DB='2' And DH='0002'",
                VoucherRow(c.party, "0002", c.code, "101", c.reviewer, "093000", 300)}));
    const std::string before = Vouchers();
    SmResetMessages();
    CSmMessageService::Instance().QueueAnswer(SM_IDYES);
    if (c.command == SM_ID_LIST_DELETE) {
      dlg.OnDelete();
    } else {
      dlg.OnReview(c.command == SM_ID_REVIEW_CANCEL);
    }
    EXPECT_EQ(CSmMessageService::Instance().LastText(), c.message);
    EXPECT_EQ(Vouchers(), before);
    std::string listed;
    for (int row = 0; row < dlg.List()->RowCount(); ++row) {
      const QTreeWidgetItem* item = dlg.List()->topLevelItem(row);
      listed += (listed.empty() ? "" : " ") + item->text(0).toStdString() +
                (item->text(3).isEmpty() ? "" : "*");
    }
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(Logged(), "");
  }
}

// The list of one month keeps the stamps of the vouchers it shows; a voucher made again under a
// listed number in another month is no longer listed, and is said to be another, not gone.
TEST_P(TsVoucherStationsTest, AVoucherMadeAgainInAnotherMonthIsSaidToBeAnother) {
  ASSERT_EQ(m_app.m_env.GetYear(true), 2016);  // February is 2016's
  Run({"Delete From jsSheet", VoucherRow(0, "0001", "10101001", "101", "", "080000", 100),
       VoucherRow(0, "0002", "10101001", "101", "", "080000", 200)});
  CTsYfOpenDlg dlg(0, 2, false, false, "02", {}, m_conn);
  dlg.show();
  dlg.List()->SelectTexts({"0002"});
  ASSERT_TRUE(TsStoreElsewhere(&m_db, {"Delete From jsSheet Where LB='0' And DB='2' And DH='0002'",
                                       VoucherRow(0, "0002", "10101002", "101", "", "093000", 300),
                                       "Update jsSheet Set T='20160305' Where DH='0002'"}));
  const std::string before = Vouchers();
  SmResetMessages();
  CSmMessageService::Instance().QueueAnswer(SM_IDYES);
  dlg.OnDelete();
  EXPECT_EQ(
      CSmMessageService::Instance().LastText(),
      "下列单据已不是列表所示的单据（可能已被另一工作站修改，或删除后以同一单号重新录入），没有"
      "修改，请看刷新后的列表：\n0002");
  EXPECT_EQ(Vouchers(), before);
  ASSERT_EQ(dlg.List()->RowCount(), 1);
  EXPECT_EQ(dlg.List()->topLevelItem(0)->text(0).toStdString(), "0001");
}

// Saving an opened voucher replaces the rows read: a voucher another station saved anew under
// the number, or deleted and made again for the other party, is left as stored and the saving
// station is told; its own voucher read afresh saves.
TEST_P(TsVoucherStationsTest, SavingAVoucherChangedElsewhereReplacesNothing) {
  const auto read = [&](int party) {
    std::vector<CTsjsRec> rows;
    CTsjsRec().Query(FormatStr("Where LB='%d' And DB='2' And DH='0002'", party), {}, rows, m_conn);
    return rows;
  };
  const auto typed = [](std::vector<CTsjsRec> rows) {
    for (CTsjsRec& row : rows) row.MY[1] = -999;
    return rows;
  };
  struct Case {
    const char* name;
    std::vector<std::string> meanwhile;
  };
  const Case cases[] = {
      {"saved anew",
       {"Delete From jsSheet Where LB='0' And DB='2' And DH='0002'",
        VoucherRow(0, "0002", "10101001", "102", "", "093000", 250)}},
      {"a driver's now",
       {"Delete From jsSheet Where LB='0' And DB='2' And DH='0002'",
        VoucherRow(1, "0002", "003", "101", "", "093000", 300)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run({"Delete From jsSheet", VoucherRow(0, "0002", "10101001", "101", "", "080000", 200)});
    const std::vector<CTsjsRec> shown = read(0);
    ASSERT_EQ(shown.size(), 1u);
    std::string stamp = TsVoucherStamp(shown);
    ASSERT_TRUE(TsStoreElsewhere(&m_db, c.meanwhile));
    const std::string before = Vouchers();
    std::vector<CTsjsRec> rows = typed(shown);
    bool stale = false;
    SmResetMessages();
    EXPECT_FALSE(TsWriteVoucher(0, 2, true, "0002", rows, m_conn, &stamp, &stale));
    EXPECT_TRUE(stale);
    EXPECT_TRUE(CSmMessageService::Instance().Shown().empty());
    EXPECT_EQ(Vouchers(), before);
  }
  // Read as it is stored now, the farmer's voucher saves over itself.
  Run({"Delete From jsSheet", VoucherRow(0, "0002", "10101001", "101", "", "080000", 200)});
  std::string stamp = TsVoucherStamp(read(0));
  std::vector<CTsjsRec> rows = typed(read(0));
  bool stale = true;
  ASSERT_TRUE(TsWriteVoucher(0, 2, true, "0002", rows, m_conn, &stamp, &stale));
  EXPECT_FALSE(stale);
  EXPECT_EQ(Vouchers(), "0/0002/10101001/101//999");
  EXPECT_EQ(stamp, TsVoucherStamp(read(0)));
}

}  // namespace
