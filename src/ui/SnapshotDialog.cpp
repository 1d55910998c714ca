/*
 * A modal dialog for the snapshot settings, kept in a form object built over the shared ini. The
 * checkbox, the two radio buttons and the day count write each change straight into form_. The
 * checkbox and the radio buttons then re-run ShowEnabled, so the controls below them follow the
 * form's own enable rules. Done passes the result to form_.Done(), shows the message it returns
 * and accepts. Cancel only rejects.
 */
#include "ui/SnapshotDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/Art.h"
#include "ui/Dialogs.h"

namespace ui {

using Form = sources::TRegistryForm;

SnapshotDialog::SnapshotDialog(settings::TSECURITYINI& ini, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), form_(ini), dialogs_(dialogs) {
  setObjectName("RegistryForm");
  setWindowTitle(Form::Caption);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(Form::Heading, this);
  heading->setStyleSheet("font-size: 13pt; font-weight: bold; color: #1f5f8b;");
  auto* top = new QHBoxLayout;
  auto* picture = new QLabel(this);
  picture->setPixmap(Icon("camera-photo", "snapshot").pixmap(40, 40));
  top->addWidget(picture);
  top->addWidget(heading, 1);
  layout->addLayout(top);
  auto* about = new QLabel(
      "A snapshot saves this computer's set-up: its configuration folder, the packages chosen, the services enabled, "
      "your scheduled tasks and the mount table. Each backup then carries the newest snapshot.",
      this);
  about->setWordWrap(true);
  layout->addWidget(about);

  box_ = new QCheckBox(Form::BoxText, this);
  box_->setObjectName("BackupReg");
  layout->addWidget(box_);
  auto* group = new QGroupBox(this);
  group->setObjectName("RadioGroup1");
  auto* g = new QVBoxLayout(group);
  choice_ = new QButtonGroup(this);
  // Button ids 0 and 1 are the values kept in form_.RadioGroup1, so an id from idClicked goes
  // straight into the form and back out through button().
  for (int i = 0; i < 2; ++i) {
    auto* radio = new QRadioButton(Form::Choices[i], group);
    radio->setObjectName(i == 0 ? "DeleteChoice" : "KeepChoice");
    choice_->addButton(radio, i);
    g->addWidget(radio);
  }
  auto* keep = new QHBoxLayout;
  keep->setContentsMargins(22, 0, 0, 0);
  before_ = new QLabel(Form::KeepBefore, group);
  days_ = new QSpinBox(group);
  days_->setObjectName("Days");
  // setValue clamps to this range: a stored 0 shows as 1, yet form_.Days stays 0 until the user
  // edits it, since the write-back is connected only later.
  days_->setRange(1, 31);
  after_ = new QLabel(Form::KeepAfter, group);
  keep->addWidget(before_);
  keep->addWidget(days_);
  keep->addWidget(after_);
  keep->addStretch();
  g->addLayout(keep);
  layout->addWidget(group);
  auto* warning = new QLabel(Form::SizeWarning, this);
  warning->setStyleSheet("color: #c0392b;");
  layout->addWidget(warning);

  auto* buttons = new QDialogButtonBox(this);
  auto* done = buttons->addButton("Done", QDialogButtonBox::AcceptRole);
  done->setObjectName("DoneButton");
  buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("CancelButton");
  auto* help = buttons->addButton("Help", QDialogButtonBox::HelpRole);
  help->setObjectName("HelpButton");
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &SnapshotDialog::Done);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Only emits the topic; showing help is left to whoever connects.
  connect(help, &QPushButton::clicked, this, [this] { emit HelpRequested(Form::HelpTopic); });

  box_->setChecked(form_.BackupReg);
  // Expects RadioGroup1 to be 0 or 1, the only ids the group has.
  choice_->button(form_.RadioGroup1)->setChecked(true);
  days_->setValue(form_.Days);
  // Connected after the stored values are loaded, so loading them writes nothing back; the initial
  // enable state comes from the single ShowEnabled call below.
  connect(box_, &QCheckBox::toggled, this, [this](bool on) {
    form_.BackupReg = on;
    ShowEnabled();
  });
  connect(choice_, &QButtonGroup::idClicked, this, [this](int id) {
    form_.RadioGroup1 = id;
    ShowEnabled();
  });
  connect(days_, &QSpinBox::valueChanged, this, [this](int days) { form_.Days = days; });
  ShowEnabled();
}

void SnapshotDialog::ShowEnabled() {
  // The rules read the form, not the widgets, so they see the value the handler has just written.
  for (auto* b : choice_->buttons()) b->setEnabled(form_.ChoiceEnabled());
  for (QWidget* w : {static_cast<QWidget*>(days_), static_cast<QWidget*>(before_), static_cast<QWidget*>(after_)})
    w->setEnabled(form_.DaysEnabled());
}

void SnapshotDialog::Done() {
  // The text shown is whatever the form's Done returns; the dialog closes as accepted after
  // showing it.
  const std::string message = form_.Done();
  dialogs_.Message(this, ProgramTitle, QString::fromStdString(message));
  accept();
}

}  // namespace ui
