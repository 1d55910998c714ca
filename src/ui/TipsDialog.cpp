/*
 * Builds the "Tips and Tricks" dialog, which shows one tip from a fixed list of 14. The first tip
 * is the one the caller names, or a random one, and "Next Tip" moves through the list in a loop.
 * done() is the single point every way of closing passes through, so it writes the startup
 * checkbox to the settings there, and only once.
 */
#include "ui/TipsDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include "settings/Keys.h"
#include "settings/SecurityIni.h"
#include "ui/ProgramIcon.h"

namespace ui {

// The list is a function-local static, built on the first call and shared by every dialog after
// that. Adjacent string literals with no comma between them join into one tip, which is why the 16
// quoted lines make 14 tips.
const QStringList& TipsDialog::Tips() {
  static const QStringList tips = {
      "Leaving Tallowick Backup! running in the background will ensure that a backup is not missed.",
      "You Can Use Tallowick Backup to Backup a Network. consult the help file for more information.",
      "Over a year of development went into writing this software for you.",
      "Tallowick Backup runs on startup. Right Click on the tray Icon to open Tallowick Backup.",
      "Use the Email Assistant to help you find all of the right files to backup your email.",
      "Your computer must be connected to the internet to backup to FTP",
      "Use good quality blank CD/DVDs when backing up to ensure that your backup disks last a long time.",
      "Do not touch the writeable surface of your blank CD/DVDs. the Acid from your body can start a corrosive "
      "process that will damage the disk.",
      "DO NOT stick labels onto CD/DVD's. Rather write on the disks or on the disk covers, with a water-based marker.",
      "The Help File provides valuable information on backing up your data.",
      "Did you know: 70% of computer users DO NOT BACK UP THEIR DATA. Are you part of this statistic?",
      "FACT: There are only 2 types of Hard disks; those that have failed, and those that WILL fail. EVERY HARD DISK "
      "WILL EVENTUALLY FAIL. ",
      "The System Log keeps information about when Tallowick Backup Starts and Stops.",
      "You can set Tallowick Backup to shut you computer down automatically afrter a backup, so that you can run "
      "Tallowick Backup after your workday is over, without waiting for it to complete.",
  };
  return tips;
}

TipsDialog::TipsDialog(settings::TSECURITYINI& ini, bool atStartUp, QWidget* parent, int first)
    : QDialog(parent), ini_(ini) {
  setObjectName("TipofTheDay");
  setWindowTitle("Tips and Tricks");
  auto* column = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* picture = new QLabel(this);
  picture->setPixmap(ProgramPicture(48));
  picture->setAlignment(Qt::AlignTop);
  top->addWidget(picture);
  auto* text = new QVBoxLayout;
  auto* header = new QLabel("Did you know...", this);
  header->setObjectName("TipHeader");
  header->setStyleSheet("font-size: 14pt; font-weight: bold; color: #1f5f8b;");
  text->addWidget(header);
  tip_ = new QLabel(this);
  tip_->setObjectName("TipText");
  tip_->setWordWrap(true);
  tip_->setMinimumSize(360, 90);
  tip_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  tip_->setStyleSheet("background: white; border: 1px solid #c9d9e8; padding: 8px;");
  text->addWidget(tip_, 1);
  top->addLayout(text, 1);
  column->addLayout(top, 1);
  auto* row = new QHBoxLayout;
  showOnStartup_ = new QCheckBox("&Show Tips on Startup", this);
  showOnStartup_->setObjectName("ShowTips");
  // With atStartUp set, the box is ticked whatever the setting says. Closing the dialog stores the
  // box, so a user who unticks it at startup turns the tips off.
  showOnStartup_->setChecked(atStartUp || ini_.Read(settings::keys::Tipoftheday));
  row->addWidget(showOnStartup_);
  row->addStretch();
  auto* next = new QPushButton("&Next Tip", this);
  next->setObjectName("NextTip");
  connect(next, &QPushButton::clicked, this, &TipsDialog::NextTip);
  auto* close = new QPushButton("&Close", this);
  close->setObjectName("CloseTips");
  // As the default button, Close is what Enter presses.
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  row->addWidget(next);
  row->addWidget(close);
  column->addLayout(row);
  const int count = int(Tips().size());
  // A first outside [0, count) falls back to random. With 14 tips, first = 3 starts on the fourth
  // tip, while first = -1 or first = 14 picks a random index from 0 to 13. This keeps current_ in
  // range for ShowTip, which indexes without checking.
  current_ = first >= 0 && first < count ? first : int(QRandomGenerator::global()->bounded(count));
  ShowTip();
}

void TipsDialog::NextTip() {
  // Wraps to the start: from index 13 of 14, (13 + 1) % 14 gives 0.
  current_ = (current_ + 1) % int(Tips().size());
  ShowTip();
}

void TipsDialog::ShowTip() { tip_->setText(Tips()[current_]); }

void TipsDialog::done(int result) {
  // However it closes: the button, the title bar or Escape.
  if (!stored_) {
    // The flag is set before the write so a second call to done() cannot store the box twice.
    stored_ = true;
    ini_.Write(settings::keys::Tipoftheday, showOnStartup_->isChecked());
  }
  // The base class is called last, so the setting is written before the dialog reports its result.
  QDialog::done(result);
}

}  // namespace ui
