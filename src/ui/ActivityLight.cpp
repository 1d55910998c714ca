/*
 * Draws a small round light that switches between bright and dark green every 500 ms while
 * blinking. SetBlinking starts or stops the timer, each tick flips lit_ and repaints, and
 * paintEvent draws the current state.
 */
#include "ui/ActivityLight.h"

#include <QPainter>

namespace ui {

ActivityLight::ActivityLight(QWidget* parent) : QWidget(parent) {
  setFixedSize(18, 18);
  timer_.setInterval(500);
  connect(&timer_, &QTimer::timeout, this, [this] {
    lit_ = !lit_;
    update();
  });
}

void ActivityLight::SetBlinking(bool on) {
  // A call that repeats the current state does nothing, so a running blink is not restarted.
  if (on == timer_.isActive()) return;
  if (on) {
    // Starting lit shows the change at once; stopping always leaves the light dark.
    lit_ = true;
    timer_.start();
  } else {
    timer_.stop();
    lit_ = false;
  }
  update();
}

void ActivityLight::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1));
  p.setBrush(lit_ ? QColor(0x2e, 0xcc, 0x40) : QColor(0x3a, 0x4a, 0x3c));
  p.drawEllipse(QRectF(2.5, 2.5, 13, 13));
}

}  // namespace ui
