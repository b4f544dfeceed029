// The log-in over a slow link: the program as a clerk starts it and as he switches years with
// 操作环境注册, on server years of the test cluster reached through a data source led to the relay
// (tests/common/pg_relay.cpp), which holds every message back by a link's latency each way. For
// each latency: what the clerk waits for after 确定 (the dialog's look at the year, then the
// session on it), the client's messages and the round trips they took (turns, as the relay counts
// them), beside the floor in the same run: a bare connection through the same relay and one read on
// it. Also the dialog's own opening of the chosen year as the clerk picks it (its operators),
// apart. Needs the cluster (SM_PG_HOST, SM_PG_PORT, SM_PG_USER, SM_PG_PASSWORD, as scripts/pg.sh
// prints them). Arguments: the latencies in milliseconds (default 0 25 40 60 100), then "runs=N"
// (1).
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/SmOpenDataDlg.h"
#include "app/SmServerYearFile.h"
#include "bench/bench_bare.h"
#include "bench/bench_folder.h"
#include "bench/bench_server.h"
#include "core/SmDatabase.h"
#include "core/SmGbk.h"
#include "core/SmOdbcBackend.h"
#include "core/SmString.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "product/TsApp.h"
#include "tests/common/SmRelayProcess.h"

namespace {

const char* const kSource = "BenchLink";    // the data source led to the relay
const char* const kDirect = "BenchDirect";  // the one that reaches the cluster itself
const char* const kOperator = "101";

// The relay in front of the cluster.
class CRelay {
 public:
  CRelay() : m_process(SM_PG_RELAY, {BenchEnv("SM_PG_HOST"), BenchEnv("SM_PG_PORT")}) {}

  int Port() const { return m_process.Port(); }
  bool Delay(int ms) { return m_process.Command(FormatStr("delay %d", ms)); }
  // The client's messages passed so far and the round trips they took.
  struct Traffic {
    long long messages = 0;
    long long turns = 0;
    Traffic operator-(const Traffic& other) const {
      return {messages - other.messages, turns - other.turns};
    }
  };
  Traffic Counted() {
    Traffic traffic;
    const std::string said = m_process.Ask("traffic");
    std::sscanf(said.c_str(), "traffic %lld %lld", &traffic.messages, &traffic.turns);
    m_process.ReadLine(10000);  // its "ok"
    return traffic;
  }

 private:
  CSmRelayProcess m_process;
};

// The product, its start-up log-in left to the bench, its end of the process recorded.
class CBenchApp : public CTsApp {
 public:
  bool LogIn(const std::string& file) override { return m_started ? CSmApp::LogIn(file) : true; }
  void RunUpdater() override {}
  bool CheckDataEngine() override { return true; }
  void ExitProcess(int code) override { ended = code; }
  void Started() { m_started = true; }
  int ended = -1;

 protected:
  bool RegisterDataFileType() override { return true; }

 private:
  bool m_started = false;
};

// What one log-in through the dialog cost: the dialog's opening of the chosen year (its
// operators), and what follows 确定 until the clerk can work.
struct Cost {
  double chooseSeconds = 0;
  CRelay::Traffic choose;
  double okSeconds = 0;
  CRelay::Traffic ok;
  bool done = false;
  std::string said;  // the boxes the clerk read
};

class CLinkBench {
 public:
  CLinkBench(int& argc, char** argv) : m_qt(Offscreen(argc), argv) {
    SmUseCNumericLocale();
    CSmMessageService::Instance().SetTestMode(true);
    for (int k = 1; k < argc; ++k) {
      const std::string arg = argv[k];
      if (arg.rfind("runs=", 0) == 0) {
        m_runs = std::max(1, std::atoi(arg.c_str() + 5));
      } else {
        m_latencies.push_back(std::atoi(arg.c_str()));
      }
    }
    if (m_latencies.empty()) m_latencies = {0, 25, 40, 60, 100};
  }

  int Run() {
    const std::optional<CSmConnInfo> cluster = BenchServerLogin("bench_login_link");
    if (!cluster) return 0;
    if (m_relay.Port() <= 0) {
      std::printf("bench_login_link: the relay %s did not start\n", SM_PG_RELAY);
      return 1;
    }
    if (!Prepare(*cluster)) return 1;
    std::printf(
        "bench_login_link: 确定 on the log-in dialog until the session is ready, on year %s\n"
        "  %-7s %-12s %8s %9s %9s %9s   %s\n",
        m_years[0].c_str(), "latency", "log-in", "seconds", "messages", "round", "floor s",
        "ratio");
    for (int ms : m_latencies) Measure(ms);
    Drop(*cluster);
    return 0;
  }

 private:
  static int& Offscreen(int& argc) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return argc;
  }

  bool Prepare(const CSmConnInfo& cluster) {
    qputenv("ODBCINI", QByteArray::fromStdString(m_folder / "odbc.ini"));
    const std::string relayed = BenchEnv("SM_PG_HOST") + "," + std::to_string(m_relay.Port());
    for (const auto& [name, server] :
         {std::pair<std::string, std::string>{kSource, relayed}, {kDirect, cluster.server}}) {
      if (!SmConfigDataSource(SM_DSN_ADD, "PostgreSQL Unicode",
                              {"DSN=" + name, "Server=" + server, "DataBase=master"})) {
        std::printf("bench_login_link: the data sources could not be written\n");
        return false;
      }
    }
    if (!m_app.InitInstance({})) {
      std::printf("bench_login_link: the program did not start\n");
      return false;
    }
    m_app.Started();
    const CSmConnInfo direct = Login(cluster, kDirect);
    for (int year : {2016, 2017}) {
      std::string name = SmServerDatabaseName(m_app.GetDataFileExt(), "0952", year);
      DropDatabase(direct, name);
      if (!SmCreateServerYearFile(m_app, 1, direct, "0952", year, &name)) {
        std::printf("bench_login_link: the server year %d could not be made: %s\n", year,
                    CSmMessageService::Instance().LastText().c_str());
        return false;
      }
      m_years.push_back(name);
    }
    m_login = Login(cluster, kSource);
    m_app.m_env.SetDatabaseKind(1);
    return m_app.m_env.WriteDbLogin(m_login);
  }

  static CSmConnInfo Login(const CSmConnInfo& cluster, const char* source) {
    CSmConnInfo login(1);
    login.server = source;
    login.user = cluster.user;
    login.password = cluster.password;
    return login;
  }

  static void DropDatabase(const CSmConnInfo& login, const std::string& name) {
    CSmDatabase master(1);
    if (master.Open("master", login))
      master.ExecuteSQL("Drop Database If Exists " + name + " With (FORCE)", {}, 128, false);
  }

  void Drop(const CSmConnInfo& cluster) {
    m_app.m_opLog.EndWork();
    m_app.m_env.Close();
    for (const std::string& name : m_years) DropDatabase(Login(cluster, kDirect), name);
  }

  // A connection through the relay and one read on it: what the link costs at the least.
  double Floor() {
    return BenchTimed([&] {
      CSmDatabase db(1);
      if (db.Open(m_years[0], m_login)) db.QueryInt("Select PY From SYSTAB");
    });
  }

  // The log-in through the dialog to `year`, as the clerk chooses it and presses 确定.
  Cost LogIn(const std::string& year) {
    Cost cost;
    CSmMessageService::Instance().Clear();
    QTimer script;
    script.setInterval(5);
    QObject::connect(&script, &QTimer::timeout, [&] {
      QWidget* dlg = QApplication::activeModalWidget();
      if (!dlg || dlg->objectName() != "815" || !script.isActive()) return;
      script.stop();
      auto* open = static_cast<CSmOpenDataFileDlg*>(dlg);
      dlg->findChild<QComboBox*>(QString::number(CSmOpenDataFileDlg::kKindCombo))
          ->setCurrentIndex(1);
      CRelay::Traffic before = m_relay.Counted();
      cost.chooseSeconds = BenchTimed([&] { open->Tree()->SelectFile(year, kSource); });
      cost.choose = m_relay.Counted() - before;
      auto* ops = dlg->findChild<QComboBox*>(QString::number(CSmOpenDataFileDlg::kOperatorCombo));
      for (int i = 0; i < ops->count(); ++i)
        if (ops->itemText(i).startsWith(QString(kOperator) + " ")) ops->setCurrentIndex(i);
      dlg->findChild<QLineEdit*>(QString::number(CSmOpenDataFileDlg::kPasswordEdit))->clear();
      before = m_relay.Counted();
      m_clicked = std::chrono::steady_clock::now();
      m_before = before;
      dlg->findChild<QPushButton*>(QString::number(SM_ID_OK))->click();
      // Refused: the clerk gives up.
      if (dlg->isVisible()) dlg->findChild<QPushButton*>(QString::number(SM_ID_CANCEL))->click();
    });
    script.start();
    m_app.ended = -1;
    const bool done = m_app.LogIn("");
    cost.okSeconds = BenchElapsed(m_clicked);
    cost.ok = m_relay.Counted() - m_before;
    cost.done = done && m_app.ended < 0 && m_app.m_env.GetDataFileName() == year &&
                m_app.GetDatabase() != nullptr;
    for (const SmShownMessage& shown : CSmMessageService::Instance().Shown()) {
      std::string text = shown.text;
      std::replace(text.begin(), text.end(), '\n', ' ');
      cost.said += (cost.said.empty() ? "" : " | ") + text;
    }
    if (m_app.ended >= 0) cost.said += FormatStr(" | the program ended (%d)", m_app.ended);
    return cost;
  }

  static void Print(int ms, const char* what, double seconds, const CRelay::Traffic& traffic,
                    double floor, const Cost& cost) {
    std::printf("  %4d ms %-12s %8.2f %9lld %9lld %9.2f %7.1f %s%s\n", ms, what, seconds,
                traffic.messages, traffic.turns, floor, seconds / floor,
                cost.done ? "" : "FAILED: ", cost.done ? "" : cost.said.c_str());
    std::fflush(stdout);
  }

  void Measure(int ms) {
    if (!m_relay.Delay(ms)) {
      std::printf("  %4d ms: the relay does not delay\n", ms);
      return;
    }
    std::vector<Cost> starts, switches;
    double floor = 1e9;
    for (int run = 0; run < m_runs; ++run) {
      BenchKeepBest(floor, Floor());
      // The start: no year open, the dialog, then the session.
      m_app.m_opLog.EndWork();
      m_app.m_env.Close();
      m_app.m_env.SetDataFileName("");  // nothing chosen before: the clerk chooses the year
      starts.push_back(LogIn(m_years[0]));
      // 操作环境注册 from that year to the other one, where the start got through.
      if (m_app.GetDatabase()) switches.push_back(LogIn(m_years[1]));
    }
    const auto median = [](std::vector<Cost> costs) {
      std::sort(costs.begin(), costs.end(),
                [](const Cost& a, const Cost& b) { return a.okSeconds < b.okSeconds; });
      return costs[costs.size() / 2];
    };
    const Cost start = median(starts);
    Print(ms, "chosen", start.chooseSeconds, start.choose, floor, start);
    Print(ms, "start", start.okSeconds, start.ok, floor, start);
    if (switches.empty()) return;
    const Cost switched = median(switches);
    Print(ms, "switch", switched.okSeconds, switched.ok, floor, switched);
  }

  QApplication m_qt;
  CBenchFolder m_folder{"bench_login_link"};
  bool m_config = Config();  // the program's settings in the run's folder, before the program
  CRelay m_relay;
  CBenchApp m_app;
  CSmConnInfo m_login;
  std::vector<std::string> m_years;
  std::vector<int> m_latencies;
  int m_runs = 1;
  std::chrono::steady_clock::time_point m_clicked = std::chrono::steady_clock::now();
  CRelay::Traffic m_before;

  bool Config() {
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_folder / "config"));
    qputenv("HOME", QByteArray::fromStdString(m_folder.Path().string()));
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  CLinkBench bench(argc, argv);
  return bench.Run();
}
