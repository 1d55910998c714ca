#pragma once
// The system snapshot set-up ("Backup your Registry") over the core's form:
// the box, the two choices and the number of snapshots kept.

#include <QDialog>

#include "sources/SystemSnapshot.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QSpinBox;

namespace ui {

class Dialogs;

class SnapshotDialog : public QDialog {
  Q_OBJECT
 public:
  SnapshotDialog(settings::TSECURITYINI& ini, Dialogs& dialogs, QWidget* parent = nullptr);

  // "Done": the settings written, the outcome shown, the dialog closed.
  void Done();

 signals:
  void HelpRequested(int topic);

 private:
  void ShowEnabled();

  sources::TRegistryForm form_;
  Dialogs& dialogs_;
  QCheckBox* box_;
  QButtonGroup* choice_;
  QSpinBox* days_;
  QLabel *before_, *after_;
};

}  // namespace ui
