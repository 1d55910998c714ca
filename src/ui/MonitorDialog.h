#pragma once
// The monitor dialog (TJobForm): a new monitor, or one to view and edit.
// The rules of its controls and its validation are the core's; the dialog
// holds the controls.

#include <QDialog>
#include <functional>
#include <stop_token>

#include "settings/FolderMonitors.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace ui {

class Dialogs;

class MonitorDialog : public QDialog {
  Q_OBJECT
 public:
  MonitorDialog(settings::FolderMonitors& monitors, settings::JobFormState state, platform::Registry& registry,
                Dialogs& dialogs, QWidget* parent = nullptr);

  settings::JobFormFields Fields() const;
  // "Save Settings": closes only when the core wrote the record.
  void Save();
  // Where Save runs its work (the window's worker); false when it refused.
  // Without one it runs here.
  using SaveRunner = std::function<bool(std::function<void(std::stop_token)> work, std::function<void()> done)>;
  void RunSaveWith(SaveRunner run) { runSave_ = std::move(run); }
  void reject() override;

 signals:
  void HelpRequested(int topic);

 private:
  void Show(const settings::JobFormFields& fields);
  void ApplyFolderType(int choice);

  settings::FolderMonitors& monitors_;
  settings::JobFormState state_;
  platform::Registry& registry_;
  Dialogs& dialogs_;
  QLineEdit* description_;
  QButtonGroup* folderType_;
  QListWidget* folderList_;
  QLineEdit* folder_;
  QPushButton* folderButton_;
  QCheckBox* subDirs_;
  QCheckBox* active_;
  SaveRunner runSave_;
  bool saving_ = false;
};

}  // namespace ui
