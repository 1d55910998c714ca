#pragma once
// "Tips and Tricks": one tip at a time, the first chosen at random, and the
// box that says whether the tips show when the program starts; closing the
// dialog stores that box.

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;

namespace settings {
class TSECURITYINI;
}

namespace ui {

class TipsDialog : public QDialog {
  Q_OBJECT
 public:
  static const QStringList& Tips();

  // atStartUp: the box starts ticked; else it shows the setting. first: the
  // tip to start on (tests); by default one at random.
  TipsDialog(settings::TSECURITYINI& ini, bool atStartUp, QWidget* parent = nullptr, int first = -1);
  int Current() const { return current_; }
  void NextTip();

 protected:
  void done(int result) override;

 private:
  void ShowTip();
  settings::TSECURITYINI& ini_;
  QLabel* tip_;
  QCheckBox* showOnStartup_;
  int current_ = 0;
  bool stored_ = false;
};

}  // namespace ui
