#pragma once
// pgAssist, "What to Back up": the "My Data" and "System Folders" lists with
// their labels and hints over the core's assistant, and the "Application
// Data" tab whose buttons open the source dialogs. A view: "Apply" and the
// buttons are signals the window carries out.

#include <QWidget>

#include "sources/AssistantDataSets.h"

class QLabel;
class QListWidget;
class QTabWidget;

namespace ui {

class AssistantPage : public QWidget {
  Q_OBJECT
 public:
  AssistantPage(sources::TAssistant& assistant, QWidget* parent = nullptr);

  // Shows the ticks and the folders the core has now.
  void ShowLists();
  QListWidget* MyData() const { return myData_; }
  QListWidget* SystemFolders() const { return system_; }
  QTabWidget* Tabs() const { return tabs_; }

 signals:
  void ApplyRequested();
  // The "Application Data" sections, in their order.
  void SnapshotSetupRequested();
  void AutomaticFoldersRequested();
  void EmailRequested();
  void ManualFoldersRequested();
  void HelpRequested(int topic);

 private:
  QWidget* ListPage(const char* pageName, const char* listName, const char* labelName, const char* hintName,
                    const char* applyName, QListWidget*& list, QLabel*& label, QLabel*& hint);
  QWidget* AppDataPage();

  sources::TAssistant& assistant_;
  QTabWidget* tabs_;
  QListWidget *myData_ = nullptr, *system_ = nullptr;
  QLabel *myDataLabel_ = nullptr, *myDataHint_ = nullptr, *systemLabel_ = nullptr, *systemHint_ = nullptr;
  bool filling_ = false;
};

}  // namespace ui
