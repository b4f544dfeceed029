// The log-in: at start-up, from "操作环境注册 ..." and after a restore.
#include <QFileInfo>
#include <cstdlib>
#include <optional>

#include "app/SmApp.h"
#include "app/SmDateArray.h"
#include "app/SmMainFrm.h"
#include "app/SmOpenDataDlg.h"
#include "core/SmDatabase.h"
#include "core/SmLogInBound.h"
#include "core/SmOdbcBackend.h"
#include "platform/SmMessage.h"
#include "platform/SmThreads.h"
#include "platform/SmWaitForWork.h"
#include "ui/SmWaitWnd.h"

bool CSmApp::LogIn(const std::string& file) {
  const bool switching = m_env.GetDatabase() != nullptr;
  int moduleId = m_moduleInfo.m_id;
  if (!switching) {
    m_env.LoadFromRegistry(&moduleId);
    if (!file.empty()) {
      m_env.SetDatabaseKind(0);
      // A file named to the program that does not open is reported, and the start-up ends
      // with a failure code rather than silently.
      if (!m_env.OpenFile("", file, "", true)) {
        m_exitCode = 1;
        return false;
      }
    }
  }
  // While switching, the running session's file stays open behind the dialog: it is in use,
  // and nobody deletes it, here or on another workstation.
  if (!switching) m_env.Close();

  CSmOpenDataFileDlg dlg(m_env, moduleId, this, GetMainWnd());
  const bool chosen = dlg.DoModal() == SM_IDOK;
  // The dialog's look at the year and the session on it are one log-in, on one connection,
  // within its bound as a whole.
  if (switching && chosen) return SwitchTo(dlg.Chosen(), dlg.GetModuleId(), dlg.LogIn());
  if (switching) {
    // Cancelled: the same year goes on, in a new work session.
    if (OpenChosenFile(true)) return true;
    EndForLostFile();
    return false;
  }
  if (!chosen) return false;
  const CSmLogInBound logIn(dlg.LogIn());
  m_env.TakeOpen(dlg.Chosen());
  m_moduleInfo.m_id = dlg.GetModuleId();
  SelectModuleInfo();
  // Left open by the dialog, the year is not opened again.
  if (!m_env.GetDatabase()) return OpenChosenFile(false);
  return SetUpChosenFile();
}

void CSmApp::TakeEnvironment(const CSmEnvironment& env, int moduleId) {
  m_env.Close();
  m_env = env;
  m_moduleInfo.m_id = moduleId;
  SelectModuleInfo();
}

bool CSmApp::SwitchTo(CSmEnvironment& chosen, int moduleId, const SmLogInPlace& logInSoFar) {
  const CSmEnvironment left = m_env;
  const int leftModule = m_moduleInfo.m_id;
  {
    // One log-in, within its bound as a whole. The chosen year is reached before the running one
    // is left: one that does not open (the server or the data source refuses it, the network is
    // down) says why, in its own words, and the clerk goes on in his year and session as if he
    // had not chosen. The session then goes on the very connection that reached it, the dialog's.
    const CSmLogInBound logIn(logInSoFar);
    if (!chosen.GetDatabase() && !chosen.Open(true)) return true;
    m_opLog.EndWork();
    m_env.TakeOpen(chosen);
    m_moduleInfo.m_id = moduleId;
    SelectModuleInfo();
    if (SetUpChosenFile()) return true;
  }
  // The chosen year did not take the session after all (its log-in's writes stopped, or the
  // connection was lost, and said why): back to the year left, in a new work session.
  TakeEnvironment(left, leftModule);
  if (OpenChosenFile(true)) return true;
  EndForLostFile();
  return false;
}

bool CSmApp::OpenChosenFile(bool show) {
  // One log-in, within its bound as a whole, from the connection to the year open.
  const CSmLogInBound logIn;
  if (!m_env.Open(show)) return false;
  return SetUpChosenFile();
}

bool CSmApp::SetUpChosenFile() {
  CSmDatabase* db = m_env.GetDatabase();
  // A connection dropped, or not answered, in what follows is said once, as the log-in failing.
  const CSmLogInSaysLoss saysLoss;
  // What follows reads, upgrades and repairs the whole file: the clerk sees that it works, on
  // the main window drawn again where the dialog stood.
  std::optional<CSmWaitWnd> busy;
  if (SmOpeningMayBeLong(*db)) {
    // The clerk is held off for the rest of the log-in under its note, from before it shows, as
    // in a long wait: what he gives meanwhile runs nothing once it is over (the year's connection
    // was made in the dialog, so no long wait here need begin it).
    SmHoldOffTheClerkForTheAction();
    busy.emplace();
  }
  // The log-in's writes stop at the first one a full disk or a read-only file refuses: the
  // user reads why once, and no session begins.
  CSmStopAtFirstFailure run(*db);
  m_env.LoadRights();
  m_env.SaveToRegistry(m_moduleInfo.m_id);
  m_env.CheckVersionStamp(db, nullptr, nullptr, nullptr);
  ShowModulePages();
  CSmDateArray::CheckBizMonths(db, m_env.GetYear());
  ApplyTemplateBoxState();
  AfterOpen(db);
  for (CSmDataType* type : m_dataTypes) {
    type->LoadListStyle();
    type->RefreshPage();
  }
  FocusTemplateBox();
  m_opLog.StartWork();
  if (run.Stopped()) {
    m_env.Close();
    return false;
  }
  // A step met the connection dropped, or not answered: the log-in is not done.
  if (db->ConnectionGone()) {
    SmMessageBox(SmLogInLossText(db->LossReason()), SM_MB_OK | SM_MB_ICONERROR);
    m_env.Close();
    return false;
  }
  if (auto* frame = dynamic_cast<CSmMainFrm*>(GetMainWnd())) frame->UpdateTitle(true);
  return true;
}

void CSmApp::EndForLostFile() {
  // No data file is open any more: the program cannot go on, and says so before it ends. Why
  // the file did not open has been said; a file that is no longer there may have been moved.
  const std::string file = m_env.GetDataFileName();
  const bool gone =
      m_env.GetDatabaseKind() == 0 && !QFileInfo::exists(QString::fromStdString(file));
  SmMessageBox("无法打开数据文件：\n" + file +
                   (gone ? "\n它可能已被删除或移走，程序将结束！" : "\n程序将结束！"),
               SM_MB_OK | SM_MB_ICONERROR);
  ExitProcess(1);
}

void CSmApp::ExitProcess(int code) {
  // The documents and connections end with the process: its threads end first, or stay where
  // nothing they use is destroyed.
  std::exit(SmEndProgram(code));
}

void CSmApp::LoadDialogPositions() {
  SmSetProgramKey(GetSmRegKey());
  SmSetOdbcSettingsKey(GetSmRegKey());
  CSmDlgPosStore::SetCurrent(&m_dlgPos);
  m_dlgPos.Load();
}

void CSmApp::SaveDialogPositions() {
  if (&CSmDlgPosStore::Current() == &m_dlgPos) m_dlgPos.Save();
}
