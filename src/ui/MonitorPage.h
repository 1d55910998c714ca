#pragma once
// pgBackup: the monitor list (JObList), its buttons and context menu
// (JobMenu), and the three status lines. A view: the commands it offers are
// signals the window carries out.

#include <QWidget>

#include "engine/MonitorList.h"

class QLabel;
class QMenu;
class QToolButton;
class QTableWidget;

namespace ui {

class MonitorPage : public QWidget {
  Q_OBJECT
 public:
  explicit MonitorPage(QWidget* parent = nullptr);

  void ShowRows(const std::vector<engine::MonitorRow>& rows);
  void AppendRow(const engine::MonitorRow& row);
  // The selected monitor's number, 0 when nothing is selected.
  int SelectedMonitor() const;
  void SelectMonitor(int n);
  void SetPasteEnabled(bool enabled);
  // One status line: its value and whether it is red.
  void SetSnapshotLine(const QString& value, bool red);
  void SetEmailLine(const QString& value, bool red);
  void SetServerLine(const QString& value, bool red);
  QTableWidget* List() const { return list_; }
  QMenu* JobMenu() const { return menu_; }

 signals:
  void ViewRequested();
  void AddRequested();
  void EditRequested();
  void DeleteRequested();
  void CopyRequested();
  void PasteRequested();
  void SnapshotLineClicked();
  void EmailLineClicked();
  void ServerLineClicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTableWidget* list_;
  QMenu* menu_;
  QToolButton* pasteButton_;
  QAction* pasteAction_;
  QLabel *snapshot_, *email_, *server_;
};

}  // namespace ui
