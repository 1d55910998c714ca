#pragma once
// pgSystemLog: the device log (ViewLog) and "Clear Log".

#include <QWidget>
#include <string>
#include <vector>

class QListWidget;

namespace ui {

class SystemLogPage : public QWidget {
  Q_OBJECT
 public:
  explicit SystemLogPage(QWidget* parent = nullptr);
  void ShowLines(const std::vector<std::string>& lines);
  QListWidget* List() const { return list_; }

 signals:
  void ClearRequested();

 private:
  QListWidget* list_;
};

}  // namespace ui
