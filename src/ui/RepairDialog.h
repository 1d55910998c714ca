#pragma once
// "Archive Repair Utility" over the core's repair form. The repair itself
// runs on the window's worker; the dialog stays open and shows it is busy.

#include <QDialog>
#include <functional>

#include "restore/RepairForm.h"

class QLineEdit;
class QPushButton;

namespace ui {

class Dialogs;

class RepairDialog : public QDialog {
  Q_OBJECT
 public:
  RepairDialog(restore::TRepairForm& form, Dialogs& dialogs, QWidget* parent = nullptr);

  // The folder button's choice, as the open dialog gives it.
  void Choose(const QString& picked);
  // While the repair runs nothing here can be pressed.
  void SetRunning(bool running);
  // Escape or the title bar's close do nothing while the repair runs.
  void reject() override {
    if (!running_) QDialog::reject();
  }

 signals:
  void RepairRequested();
  void HelpRequested(int topic);

 private:
  restore::TRepairForm& form_;
  Dialogs& dialogs_;
  QLineEdit* file_;
  QPushButton *folder_, *repair_, *close_;
  bool running_ = false;
};

}  // namespace ui
