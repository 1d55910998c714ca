/*
 * Builds the compact scheduler bar. Load fills the controls from the settings and the getters read
 * them back raw. Whether the day and time controls are visible follows the frequency through
 * ShowFrequency, which asks engine::FrequencyClick. Apply and Help only emit signals, so storing
 * the values is up to the receiver.
 */
#include "ui/SchedulePanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "engine/Scheduler.h"
#include "settings/Keys.h"
#include "settings/SecurityIni.h"
#include "ui/Art.h"

namespace ui {

SchedulePanel::SchedulePanel(QWidget* parent) : QWidget(parent) {
  setObjectName("SchedulePanel");
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 2, 4, 2);
  grid->setHorizontalSpacing(4);
  grid->addWidget(new QLabel("Frequency    ", this), 0, 0);
  frequency_ = new QComboBox(this);
  frequency_->setObjectName("Frequency");
  // The positions are 0 Hourly, 1 Daily, 2 Weekly and 3 Manual. Load clamps stored frequencies
  // into this range, and Frequency() returns the position.
  frequency_->addItems({"Hourly", "Daily", "Weekly", "Manual Backup"});
  grid->addWidget(frequency_, 0, 1, 1, 3);
  day_ = new QComboBox(this);
  day_->setObjectName("BackupDay");
  // Position 0 is Monday. The stored day is one higher, which Load subtracts.
  day_->addItems({"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"});
  grid->addWidget(day_, 1, 1, 1, 3);
  at_ = new QLabel("at", this);
  grid->addWidget(at_, 2, 0, Qt::AlignRight);
  hour_ = new QSpinBox(this);
  hour_->setObjectName("BackupHour");
  hour_->setRange(0, 23);
  minute_ = new QSpinBox(this);
  minute_->setObjectName("BackupMinute");
  minute_->setRange(0, 59);
  minute_->setDisplayIntegerBase(10);
  grid->addWidget(hour_, 2, 1);
  grid->addWidget(minute_, 2, 2);
  time_ = new QLabel("(Time)", this);
  grid->addWidget(time_, 2, 3);
  auto* help = new QPushButton(Icon("help-contents", "help"), QString(), this);
  help->setObjectName("ScheduleHelp");
  help->setFlat(true);
  auto* apply = new QPushButton(Icon("dialog-ok-apply", "apply"), "Apply", this);
  apply->setObjectName("JvXPButton11");
  grid->addWidget(help, 3, 0);
  grid->addWidget(apply, 3, 1, 1, 3);
  // Any index change re-evaluates visibility, whether it comes from the user or from code.
  connect(frequency_, &QComboBox::currentIndexChanged, this, [this] { ShowFrequency(); });
  connect(apply, &QPushButton::clicked, this, &SchedulePanel::ApplyRequested);
  connect(help, &QPushButton::clicked, this, [this] { emit HelpRequested(60); });
  ShowFrequency();
}

void SchedulePanel::Load(settings::TSECURITYINI& ini) {
  // The blocker keeps the index change below from calling ShowFrequency while the other controls
  // are still stale. The explicit call at the end does it once.
  const QSignalBlocker block(frequency_);
  // Out-of-range stored values land on the nearest end: 7 shows Manual and -1 shows Hourly.
  frequency_->setCurrentIndex(std::clamp(int(ini.Read(settings::keys::Frequency)), 0, 3));
  // The stored day is 1-based: 1 shows Monday at position 0, 7 shows Sunday at 6, and 0 or 9 clamp
  // to Monday or Sunday.
  day_->setCurrentIndex(std::clamp(ini.Read(settings::keys::BackupDay) - 1, 0, 6));
  // The spin boxes clamp to their ranges themselves, so a stored 25 shows as 23.
  hour_->setValue(ini.Read(settings::keys::BackupHour));
  minute_->setValue(ini.Read(settings::keys::BackupMinute));
  ShowFrequency();
}

void SchedulePanel::ShowFrequency() {
  // The engine's rule decides which parts apply to the chosen frequency. The day combo follows its
  // day flag, and the "at", hour, minute and "(Time)" widgets follow its time flag.
  const auto shown = engine::FrequencyClick(frequency_->currentIndex());
  day_->setVisible(shown.day);
  for (QWidget* w : {static_cast<QWidget*>(at_), static_cast<QWidget*>(hour_), static_cast<QWidget*>(minute_),
                     static_cast<QWidget*>(time_)})
    w->setVisible(shown.time);
}

// The day is returned as a 0-based position, so a caller that stores it must add 1 to match what
// Load expects.
int SchedulePanel::Frequency() const { return frequency_->currentIndex(); }
int SchedulePanel::DayPosition() const { return day_->currentIndex(); }
int SchedulePanel::Hour() const { return hour_->value(); }
int SchedulePanel::Minute() const { return minute_->value(); }

}  // namespace ui
