#pragma once
// A year's backup made as the clerk makes it in the backup dialog.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QString>
#include <string>

#include "admin/SmBackupDlg.h"
#include "app/SmApp.h"
#include "platform/SmMessage.h"

// Unloads `app`'s year and copies it as `folder`/`name` through the dialog's two confirms.
inline void SmBackUpThroughTheDialog(CSmApp& app, const std::string& folder,
                                     const std::string& name) {
  CSmBackupDlg dlg(app, CSmBackupDlg::kBackup);
  dlg.show();
  ASSERT_FALSE(dlg.OnConfirm());
  dlg.BrowseTo(folder);
  dlg.findChild<QLineEdit*>(QString::number(CSmBackupDlg::kTargetEdit))
      ->setText(QString::fromStdString(folder + "/" + name));
  ASSERT_FALSE(dlg.OnConfirm());
  ASSERT_EQ(dlg.GetState(), CSmBackupDlg::kCopied) << CSmMessageService::Instance().LastText();
}
