#pragma once
// "Disc & Session Information": the medium, the disc's sizes and its
// sessions as the burner controller read them.

#include <QDialog>

#include "disc/BurnerModule.h"

namespace ui {

class DiscInfoDialog : public QDialog {
  Q_OBJECT
 public:
  explicit DiscInfoDialog(const disc::DiscInfoView& view, QWidget* parent = nullptr);

 signals:
  void HelpRequested(int topic);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace ui
