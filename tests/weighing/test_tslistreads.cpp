// The ticket list, the slip lists of both kinds and the voucher list read what they show with a
// fixed number of statements: as many for a day of a few rows as for a day of a few hundred, with
// the names of the rows' households, on the data file and on the server.
#include <gtest/gtest.h>

#include <QTreeWidget>
#include <string>
#include <vector>

#include "tests/cane/TsFileTest.h"
#include "tests/weighing/TsStationData.h"
#include "weighing/TsYfOpenDlg.h"
#include "weighing/TsgbDoc.h"
#include "weighing/TsjsDoc.h"

namespace {

class TsListReadsTest : public TsFileTest {
 protected:
  void SetUp() override {
    TsFileTest::SetUp();
    if (HasFatalFailure()) return;
    m_app.m_env.SetOperatorNo(kTsStationClerk);
    m_app.m_env.SetRights("1623 1631 1641 ");
    Run(TsStationMasterRows());
  }

  // Farmer, driver, ticket, cane slip, freight slip and advance voucher n (from 1), all of the
  // station's day; farmer n is "农户n" and driver n "司机n".
  void AddRows(int from, int to) {
    ASSERT_TRUE(m_db.BeginTrans());
    for (int n = from; n <= to; ++n) {
      const std::string farmer = FormatStr("10101%03d", n + 2);
      const std::string driver = FormatStr("%03d", n + 3);
      const std::string number = FormatStr("%05d", n);
      Run({FormatStr("Insert Into NHDir(KNO,NA,TEL,BkNO,BkHO,BkNA,NT,cs0,cs1,cs2,cs3) "
                     "Values('%s','农户%d','','','','','',0,0,0,0)",
                     farmer.c_str(), n),
           FormatStr("Insert Into DriverDir(KNO,NA,PNO,TEL,ADR,NT,WG0,WG1) "
                     "Values('%s','司机%d','','','','','','')",
                     driver.c_str(), n),
           FormatStr("Insert Into jsSheet(FK,LB,DB,T,TH,DH,KNO,MRY,OPR0,OPR1,MU0,MU1,MY0,MY1,MY2,"
                     "MY3,MY4,MY5,MY6,MY7,MY8,MY9,MY10,MY11,MY12,MY13,MY14) Values(0,'0','2','%s',"
                     "'080000','%s','%s','','101','',0,0,0,-100,0,0,0,0,0,0,0,0,0,0,0,0,0)",
                     kTsStationDay, number.c_str(), farmer.c_str())});
      CTsgbRec ticket =
          TsTicket(farmer).Numbered(number).Hauled(driver, "012").Tared().Settled(number).Rec();
      ticket.JN[1] = number;
      ticket.JT[1] = kTsStationDay;
      ticket.OPR[3] = kTsStationClerk;
      ASSERT_EQ(ticket.Insert(&m_db), 1);
    }
    ASSERT_TRUE(m_db.CommitTrans());
  }

  // The statements `fill` sends.
  template <class Fill>
  long long Statements(Fill fill) {
    const long long before = m_db.StatementsSent();
    fill();
    return m_db.StatementsSent() - before;
  }

  // The statements of each list's fill: tickets, cane slips, freight slips, vouchers; `rows`
  // gets the rows each shows and `last` the texts of the row of household n.
  std::vector<long long> FillEach(int n, std::vector<int>& rows, std::vector<std::string>& last) {
    std::vector<long long> counts;
    rows.clear();
    last.clear();
    const auto row = [&](const CSmListCtrl* list, int column, const std::string& number) {
      for (int r = 0; r < list->RowCount(); ++r) {
        if (list->topLevelItem(r)->text(0).toStdString() == number)
          return list->topLevelItem(r)->text(column).toStdString();
      }
      return std::string("(not listed)");
    };
    const std::string number = FormatStr("%05d", n);
    // The list view of a card document for the station's day, filled once as it opens, then
    // again counted; `texts` of the row of household n.
    const auto fill = [&](auto& doc, auto& view, const auto& texts) {
      doc.m_db = &m_db;
      doc.m_date = kTsStationDay;
      doc.AddView(&view);
      view.CSmListView::OnInitialUpdate();
      counts.push_back(Statements([&] { view.LoadRows(); }));
      rows.push_back(view.List()->RowCount());
      last.push_back(texts(view.List()));
      doc.RemoveView(&view);
    };
    {
      CTsgbDoc doc;
      CTsgbListView view;
      fill(doc, view, [&](const CSmListCtrl* list) {
        return row(list, 1, number) + " " + row(list, 2, number);
      });
    }
    for (int kind = 0; kind < 2; ++kind) {
      CTsjsDoc doc;
      doc.m_kind.nNumber = kind;
      CTsjsListView view;
      fill(doc, view, [&](const CSmListCtrl* list) { return row(list, 1, number); });
    }
    CTsYfOpenDlg dlg(0, 2, false, false, "", {}, &m_db);
    counts.push_back(Statements([&] { dlg.show(); }));
    rows.push_back(dlg.List()->RowCount());
    last.push_back(row(dlg.List(), 2, number));
    return counts;
  }
};

INSTANTIATE_TEST_SUITE_P(Engines, TsListReadsTest, testing::Values(0, 2));

TEST_P(TsListReadsTest, EachListReadsItsRowsWithAFixedNumberOfStatements) {
  std::vector<int> rows;
  std::vector<std::string> last;
  AddRows(1, 3);
  const std::vector<long long> few = FillEach(3, rows, last);
  // The ticket and slip lists end with their row for a new one.
  EXPECT_EQ(rows, (std::vector<int>{4, 4, 4, 3}));
  EXPECT_EQ(last, (std::vector<std::string>{"司机3 农户3", "农户3", "司机3", "101"}));

  AddRows(4, 300);
  const std::vector<long long> many = FillEach(300, rows, last);
  EXPECT_EQ(rows, (std::vector<int>{301, 301, 301, 300}));
  EXPECT_EQ(last, (std::vector<std::string>{"司机300 农户300", "农户300", "司机300", "101"}));
  EXPECT_EQ(many, few) << "ticket list, cane slips, freight slips, vouchers";
  for (long long count : many) {
    EXPECT_GE(count, 1);
    EXPECT_LE(count, 4);
  }
  // The counter counts what the lists send: one query is one statement.
  EXPECT_EQ(Statements([&] { m_db.QueryInt("Select Count(*) From jsSheet"); }), 1);
}

}  // namespace
