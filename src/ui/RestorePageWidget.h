#pragma once
// pgRestore: the tabs "Restore Backup" and "Restore System Snapshot" over
// the core's restore page, which keeps the state. Picking files and the
// restore mode go straight to it; loading, restoring and closing are the
// window's commands.

#include <QWidget>

#include "restore/RestorePage.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabWidget;

namespace ui {

class Dialogs;

class RestorePageWidget : public QWidget {
  Q_OBJECT
 public:
  RestorePageWidget(restore::TRestorePage& page, Dialogs& dialogs, QWidget* parent = nullptr);

  // Shows what the core's page holds.
  void ShowPage();
  // Hands the target folder field to the core's page before a restore.
  void TakeTargetPath();
  QListWidget* Files() const { return files_; }
  QLineEdit* TargetPath() const { return path_; }

 signals:
  // The summary labels changed (Label9, Label7, Label11, Label4).
  void TotalsChanged();
  void RestoreKeptSnapshotRequested(const QString& name);

 private:
  void ShowTotals();

  restore::TRestorePage& page_;
  Dialogs& dialogs_;
  QTabWidget* tabs_;
  QLineEdit* title_;
  QListWidget* files_;
  QButtonGroup* mode_;
  QStackedWidget* target_;
  QLineEdit* path_;
  QListWidget* snapshots_;
  QPushButton* restoreSnapshot_;
  std::string shown_;  // the archive whose lines the list holds
  bool filling_ = false;
};

}  // namespace ui
