// The bank payment report exported through the text file wizard on the server, the connection
// cut at the commit of the batch's record by a relay between the driver and the server: as the
// commit's answer comes (the server has recorded the batch), before the commit reaches the server
// (it records nothing), or with no connection coming back afterwards. The clerk reads, in the
// batch's own words, what the server holds, and the file is kept whenever the batch may be
// recorded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <optional>
#include <string>
#include <vector>

#include "core/SmGbk.h"
#include "core/SmString.h"
#include "forms/SmSaveAsText.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "reports/TsReportDoc1.h"
#include "reports/TsReportDoc8.h"
#include "reports/TsReportQueryDlg.h"
#include "tests/common/SmModalScript.h"
#include "tests/common/SmOwnCluster.h"
#include "tests/common/SmPgRelay.h"
#include "tests/common/SmServerCrash.h"
#include "tests/common/SmTestRows.h"
#include "tests/common/TsCaneTestApp.h"
#include "tests/reports/TsBankReportQuery.h"
#include "tests/reports/TsReportDirs.h"
#include "tests/reports/TsSettlementFixture.h"
#include "ui/SmPrinterService.h"

namespace {

constexpr const char* kOverlap = "当前报表与第1期报表有重合部份，还要保存吧？";
constexpr const char* kBankFile =
    "张三\tB01\t6222001\t张三户\t14862.00\r\n王五\t\t6222003\t\t29700.00\r\n";

class TsBankLostCommitTest : public testing::Test {
 protected:
  void SetUp() override {
    SmResetMessages();
    CSmPrinterService::Instance().Reset();
    TsInstallReports();
    m_relay.emplace(m_cluster ? m_cluster->Port() : 0);
    ASSERT_TRUE(m_relay->Started()) << "the relay " << SM_PG_RELAY << " did not start";
    if (m_cluster) m_app.UseServer(m_cluster->Login());
    ASSERT_TRUE(m_app.Start(2016, "1633 1634 ", 2));
    m_db = m_app.m_env.GetDatabase();
    m_app.m_env.SetOperatorNo("101");
    std::vector<std::string> rows = TsBankPayeeRows();
    // An earlier batch the report overlaps: its question is the moment the relay is armed.
    rows.push_back(
        "Insert Into SysCsTab(Cs,CsN,CsNa,CsVal) Values(4160,1,'2016020120160301','102')");
    for (const std::string& sql : rows) ASSERT_TRUE(m_db->ExecuteSQL(sql)) << sql;
    m_name = m_db->GetFileName();
    ASSERT_TRUE(m_db->Open(m_name, m_relay->Login())) << m_db->LastError();
  }
  void TearDown() override { m_app.Stop({272}); }

  CTsReportDoc8* OpenNewReport() {
    CSmChildFrame* frame =
        m_app.OpenFromTemplate(272, 0, 1, 976, [](QWidget* dlg) { TsNewMarchBankReport(dlg, ""); });
    auto* view = frame ? frame->findChild<CTsReportView*>() : nullptr;
    return view ? dynamic_cast<CTsReportDoc8*>(view->ReportDoc()) : nullptr;
  }

  // Exports the name, bank columns and paid amount to `path`; `meanwhile` runs as the question
  // about the earlier batch stands, answered Yes. A refused 完成 leaves the wizard with 取消.
  void Export(CTsReportDoc8* doc, const std::string& path, const std::function<void()>& meanwhile) {
    TsExportBankColumns(doc, path, [&](const std::string&) { meanwhile(); });
  }

  // After an export whose record the server never committed: the clerk reads so in the batch's
  // words, nothing is recorded and no file is left; the same 完成 then records the batch.
  void ExpectNotRecordedThenRecordedAgain(CTsReportDoc8* doc, const std::string& path) {
    EXPECT_EQ(SmShownTexts(),
              (std::vector<std::string>{
                  kOverlap,
                  "与数据库服务器的连接在记录第2期银行付款数据时断开，现已重新连接并查明："
                  "这一期没有记录，银行文件没有保存！\n请重新保存。"}));
    EXPECT_EQ(doc->bankQuery.nBatch, 0);
    EXPECT_EQ(Held("Select CsN From SysCsTab Where Cs=4160 Order By CsN"), "1");
    EXPECT_EQ(Held("Select Count(*) From gbSheet Where FK<>0"), "0");
    EXPECT_EQ(Held("Select Count(*) From SmLog Where nTaskID=1606"), "0");
    EXPECT_EQ(Files(), "");
    SmResetMessages();
    Export(doc, path, [] {});
    EXPECT_EQ(SmShownTexts(), (std::vector<std::string>{kOverlap, "保存完毕！"}));
    EXPECT_EQ(Held("Select CsN From SysCsTab Where Cs=4160 Order By CsN"), "1|2");
    EXPECT_EQ(FileText(path), kBankFile);
  }

  // What the server holds, read past the relay.
  std::string Held(const std::string& query) const {
    CSmDatabase direct(2);
    if (!direct.Open(m_name, m_cluster ? m_cluster->Login() : SmPgLogin(2)))
      return "(the server cannot be reached)";
    return SmJoinedRows(&direct, query);
  }
  std::string Files() const {
    return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).join(",").toStdString();
  }
  static std::string FileText(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return "(no file)";
    std::string text;
    return GbkToUtf8(file.readAll().toStdString(), text) ? text : "(not GBK)";
  }

  // A server of the test's own, which the test may stop at once (none: the test cluster).
  std::optional<CSmOwnCluster> m_cluster;
  std::optional<CSmPgRelay> m_relay;
  TsCaneTestApp m_app{"ReportTest"};
  CSmDatabase* m_db = nullptr;
  std::string m_name;
  QTemporaryDir m_dir;
};

}  // namespace

// The answer to the record's commit is lost after the server recorded the batch: the batch is
// the clerk's as after any export, its file takes the name, and the report shows the batch.
TEST_F(TsBankLostCommitTest, ARecordWhoseAnswerIsLostIsTheBatchItIs) {
  CTsReportDoc8* doc = OpenNewReport();
  ASSERT_NE(doc, nullptr);
  const std::string path = m_dir.filePath("bank.txt").toStdString();
  SmResetMessages();
  Export(doc, path, [&] { ASSERT_TRUE(m_relay->Arm(CSmPgRelay::Cut::AfterCommit)); });
  EXPECT_TRUE(m_relay->HasCut());
  EXPECT_EQ(SmShownTexts(), (std::vector<std::string>{kOverlap, "保存完毕！"}));
  EXPECT_EQ(doc->bankQuery.nBatch, 2);
  EXPECT_EQ(Held("Select CsN From SysCsTab Where Cs=4160 Order By CsN"), "1|2");
  EXPECT_EQ(Held("Select rtrim(DH)||':'||Cast(FK As varchar(4)) From gbSheet Where FK<>0 "
                 "Order By DH"),
            "000001:2|000002:2|000004:2");
  EXPECT_EQ(Held("Select rtrim(sNote) From SmLog Where nTaskID=1606"),
            "报给银行付款数据：2-->(20160301～20160331)");
  EXPECT_EQ(Files(), "bank.txt");
  EXPECT_EQ(FileText(path), kBankFile);
}

// The commit never reaches the server: nothing is recorded, no file is left, and the clerk reads
// so in the batch's words; the same 完成 records the batch once the connection is back.
TEST_F(TsBankLostCommitTest, ARecordTheServerNeverCommittedIsSaidNotRecorded) {
  CTsReportDoc8* doc = OpenNewReport();
  ASSERT_NE(doc, nullptr);
  const std::string path = m_dir.filePath("bank.txt").toStdString();
  SmResetMessages();
  Export(doc, path, [&] { ASSERT_TRUE(m_relay->Arm(CSmPgRelay::Cut::BeforeCommit)); });
  EXPECT_TRUE(m_relay->HasCut());
  ExpectNotRecordedThenRecordedAgain(doc, path);
}

// No connection comes back after the answer is lost: whether the batch is recorded cannot be
// told, the clerk reads that and how to find out, and the file is kept at its name, not said
// saved. The batch was recorded; the report stays a new one, which lists nothing unpaid once the
// connection is back.
TEST_F(TsBankLostCommitTest, ARecordThatCannotBeToldKeepsItsFile) {
  CTsReportDoc8* doc = OpenNewReport();
  ASSERT_NE(doc, nullptr);
  const std::string path = m_dir.filePath("bank.txt").toStdString();
  SmResetMessages();
  Export(doc, path, [&] {
    ASSERT_TRUE(m_relay->Arm(CSmPgRelay::Cut::AfterCommit));
    ASSERT_TRUE(m_relay->RefuseFromTheCut());
  });
  EXPECT_TRUE(m_relay->HasCut());
  EXPECT_EQ(SmShownTexts(),
            (std::vector<std::string>{
                kOverlap,
                "与数据库服务器的连接在记录第2期银行付款数据时断开，现在无法确定这一期是否已经记录"
                "！\n银行文件照常保存为“" +
                    path +
                    "”。\n连接恢复后，请打开银行代付蔗款报表，看已付单据中有没有第2期：有，这个"
                    "文件就是它的文件；没有，这个文件不能报给银行，请重新保存。"}));
  EXPECT_EQ(doc->bankQuery.nBatch, 0);
  EXPECT_EQ(Held("Select CsN From SysCsTab Where Cs=4160 Order By CsN"), "1|2");
  EXPECT_EQ(FileText(path), kBankFile);
  EXPECT_EQ(Files(), "bank.txt");
  ASSERT_TRUE(m_relay->Accept());
  SmEndCommand();
  doc->Refresh();
  EXPECT_TRUE(doc->IsEmptyDoc()) << "the new report lists no slip of the batch again";
}

namespace {

// The same record on a server of the test's own, which goes down as the record's commit is cut
// (it stops at once and starts again, or one of its processes is killed), another workstation
// writing from its return on and taking the ids the server lost.
class TsBankServerCrashTest : public TsBankLostCommitTest,
                              public testing::WithParamInterface<SmServerCrash> {
 protected:
  void SetUp() override {
    m_cluster.emplace();
    ASSERT_TRUE(m_cluster->Start()) << "the test's own server did not start";
    ASSERT_TRUE(m_cluster->WritesItsLogOnlyAtCommits());
    TsBankLostCommitTest::SetUp();
  }

  CSmLookUpWaitsForTheServer m_waits;
};

INSTANTIATE_TEST_SUITE_P(Crash, TsBankServerCrashTest,
                         testing::Values(SmServerCrash::Restart, SmServerCrash::KilledProcess),
                         [](const testing::TestParamInfo<SmServerCrash>& crash) {
                           return crash.param == SmServerCrash::Restart ? "Restart"
                                                                        : "KilledProcess";
                         });

}  // namespace

// The commit never reaches the server: the batch is never said recorded, no file is named as its
// file, and the same 完成 records it once more.
TEST_P(TsBankServerCrashTest, ARecordTheServerLostIsSaidNotRecorded) {
  CTsReportDoc8* doc = OpenNewReport();
  ASSERT_NE(doc, nullptr);
  const std::string path = m_dir.filePath("bank.txt").toStdString();
  CSmStationBesideACrash second(*m_cluster, m_name, 40, false);
  ASSERT_TRUE(second.Ready()) << "the second workstation did not connect";
  SmResetMessages();
  Export(doc, path, [&] {
    ASSERT_TRUE(m_relay->Arm(CSmPgRelay::Cut::BeforeCommit));
    // The record's session stays until the server goes down: its end would have the server write
    // what the record wrote so far.
    ASSERT_TRUE(m_relay->KeepServerSide());
    ASSERT_TRUE(m_relay->RunAtTheCut(second.AtTheCut(*m_cluster, GetParam())));
  });
  EXPECT_TRUE(m_relay->HasCut());
  EXPECT_EQ(second.Ended(), 0) << "the second workstation did not write";
  ExpectNotRecordedThenRecordedAgain(doc, path);
}
