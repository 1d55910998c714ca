#pragma once
// Help by topic number: each window and control may carry the number of the
// help page about it, and F1 anywhere in the program opens the page of the
// focused control (or of the nearest window around it that has one), the
// contents (topic 0) where none has.

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace ui {

struct HelpPage {
  int topic;         // -1: a page reached only from the contents and index
  const char* file;  // in the help folder
  const char* title;
};
// Every page, the contents first.
const std::vector<HelpPage>& HelpPages();
// The page of a topic number; the contents for a number without one.
const HelpPage& PageOfTopic(int topic);
// The folder of the pages, as a resource path ending in "/".
QString HelpFolder();

void SetHelpTopic(QWidget* widget, int topic);
// The topic of widget or of the nearest parent that has one; 0 when none has.
int HelpTopicOf(const QWidget* widget);

// Catches F1 before any window sees it and hands the topic to show.
class F1Help : public QObject {
  Q_OBJECT
 public:
  explicit F1Help(std::function<void(int)> show, QObject* parent = nullptr);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(int)> show_;
};

}  // namespace ui
