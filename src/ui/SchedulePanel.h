#pragma once
// The Scheduler bar's controls: frequency, day, time and "Apply".

#include <QWidget>

class QComboBox;
class QLabel;
class QSpinBox;

namespace settings {
class TSECURITYINI;
}

namespace ui {

class SchedulePanel : public QWidget {
  Q_OBJECT
 public:
  explicit SchedulePanel(QWidget* parent = nullptr);
  // The controls from the settings.
  void Load(settings::TSECURITYINI& ini);
  int Frequency() const;
  int DayPosition() const;
  int Hour() const;
  int Minute() const;

 signals:
  void ApplyRequested();
  void HelpRequested(int topic);

 private:
  void ShowFrequency();

  QComboBox *frequency_, *day_;
  QLabel *at_, *time_;
  QSpinBox *hour_, *minute_;
};

}  // namespace ui
