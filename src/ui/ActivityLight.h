#pragma once
// The status bar's activity light (activeled): blinks every 500 ms while a
// backup or restore runs, dark otherwise.

#include <QTimer>
#include <QWidget>

namespace ui {

class ActivityLight : public QWidget {
 public:
  explicit ActivityLight(QWidget* parent = nullptr);
  void SetBlinking(bool on);
  bool Blinking() const { return timer_.isActive(); }
  QSize sizeHint() const override { return {18, 18}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QTimer timer_;
  bool lit_ = false;
};

}  // namespace ui
