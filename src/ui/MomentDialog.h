#pragma once
// "Restore a Moment": every monitored file as it was at the last backup or
// at a chosen date and time, to its place or under a folder. The chain of
// backups found is shown before anything is written; finding it (which
// reads each archive, asking for passwords) and the restore run on the
// window's worker, and the dialog only shows and collects.

#include <QDialog>
#include <optional>
#include <string>

#include "platform/DateTime.h"
#include "restore/MomentRestore.h"

class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace ui {

class Dialogs;

class MomentDialog : public QDialog {
  Q_OBJECT
 public:
  MomentDialog(Dialogs& dialogs, QWidget* parent = nullptr);

  // nullopt: the latest backup.
  std::optional<platform::TDateTime> Moment() const;
  // Where the files go: "/" for their own places, else the chosen folder.
  std::string Target() const;

  // The chain as read, with each archive's files; Restore is then possible.
  void ShowChain(const restore::TMomentRestore& moment);
  // A chain that cannot be restored from here, and why.
  void ShowProblem(const restore::Chain& chain, const QString& problem);
  void ShowOutcome(const QString& text);
  // While work runs only Stop can be pressed.
  void SetRunning(bool running);
  void reject() override {
    if (!running_) QDialog::reject();
  }

 signals:
  void FindRequested();
  void RestoreRequested();
  void StopRequested();

 private:
  void Forget();
  void ShowRuns(const restore::Chain& chain, const restore::TMomentRestore* moment);
  void UpdateButtons();

  Dialogs& dialogs_;
  QRadioButton *latest_, *at_, *original_, *toFolder_;
  QDateTimeEdit* when_;
  QLineEdit* path_;
  QPushButton *browse_, *find_, *restore_, *stop_, *close_;
  QTreeWidget* chain_;
  QLabel *notes_, *outcome_;
  bool running_ = false;
  bool found_ = false;  // the chain shown was read and can be restored
};

}  // namespace ui
