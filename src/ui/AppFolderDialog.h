#pragma once
// "Select Application Data folders to Backup": the manual dialog lists the
// installed applications and shows the tree of the chosen one's data
// folder; the automatic one shows the tree where applications keep their
// settings. "Add this Folder for Backup" is the window's: it adds the
// monitor on the worker.

#include <QDialog>
#include <vector>

#include "sources/AppFolders.h"

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QListView;
class QListWidget;
class QPushButton;
class QTreeView;

namespace ui {

class AppFolderDialog : public QDialog {
  Q_OBJECT
 public:
  // Manual with the applications found; automatic without (root: the tree's).
  AppFolderDialog(bool manual, std::vector<sources::Application> applications, const QString& root,
                  QWidget* parent = nullptr);

  bool Manual() const { return manual_; }
  // The folder that will be added (JvLabel16) and its monitor description.
  QString Folder() const;
  QString Description() const;
  bool WithSubfolders() const;
  void ChooseApplication(int row);
  void ChooseFolder(const QString& folder);
  void SetBusy(bool busy);
  void reject() override;

 signals:
  void AddRequested();
  void HelpRequested(int topic);

 private:
  void SetRoot(const QString& folder);

  bool manual_;
  std::vector<sources::Application> applications_;
  QListWidget* apps_ = nullptr;
  QComboBox* dataFolders_ = nullptr;
  QFileSystemModel *folders_, *contents_;
  QTreeView* tree_;
  QListView* list_;
  QLabel* folder_;
  QCheckBox* subfolders_;
  QPushButton* add_;
  bool busy_ = false;
};

}  // namespace ui
