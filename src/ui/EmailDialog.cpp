/*
 * Shows the core's e-mail form as three stacked pages. The form holds the step, texts, lists,
 * ticks and button states. Each button calls the form and then ShowStep redraws everything from
 * it. Ticks in the lists go straight to the form, while filling_ keeps refills from being echoed
 * back. At step 2 Next becomes the window's "Done", and SetBusy locks the dialog while the window
 * adds the monitors.
 */
#include "ui/EmailDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/Art.h"

namespace ui {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Rebuilds the list from scratch. ticks shorter than texts leaves the rest unchecked: three texts
// with ticks {true} give one checked item and two unchecked.
void Fill(QListWidget* list, const std::vector<std::string>& texts, const std::vector<bool>& ticks) {
  list->clear();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto* item = new QListWidgetItem(Q(texts[i]), list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(i < ticks.size() && ticks[i] ? Qt::Checked : Qt::Unchecked);
  }
}

QLabel* Wrapped(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

EmailDialog::EmailDialog(sources::TEmailForm& form, QWidget* parent) : QDialog(parent), form_(form) {
  setObjectName("Emailform");
  setWindowTitle(sources::TEmailForm::Caption);
  setModal(true);
  resize(520, 380);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* picture = new QLabel(this);
  picture->setPixmap(Icon("internet-mail", "mail").pixmap(40, 40));
  top->addWidget(picture, 0, Qt::AlignTop);
  auto* heading = new QLabel(sources::TEmailForm::Caption, this);
  heading->setStyleSheet("font-size: 13pt; font-weight: bold; color: #1f5f8b;");
  top->addWidget(heading, 1);
  layout->addLayout(top);

  // The page index equals form_.step: 0 introduction, 1 mail programs, 2 final page.
  pages_ = new QStackedWidget(this);
  auto* intro = new QWidget(pages_);
  auto* i = new QVBoxLayout(intro);
  i->addWidget(
      Wrapped("This Process will guide you through The setting up of your email backup.\n\n"
              "Tallowick Backup! looks for the mail programs on this computer and adds the folders "
              "where they keep your mail as folder monitors, so every backup takes your mail along.\n\n"
              "Click \"Next >\" to begin.",
              intro));
  i->addStretch();
  pages_->addWidget(intro);

  auto* clientsPage = new QWidget(pages_);
  auto* c = new QVBoxLayout(clientsPage);
  panelText_ = Wrapped({}, clientsPage);
  panelText_->setObjectName("PanelText");
  c->addWidget(panelText_);
  clients_ = new QListWidget(clientsPage);
  clients_->setObjectName("ClientList");
  c->addWidget(clients_, 1);
  locate_ = new QPushButton(Icon("system-search", "assist"), "Locate", clientsPage);
  locate_->setObjectName("JvXPButton4");
  c->addWidget(locate_, 0, Qt::AlignLeft);
  pages_->addWidget(clientsPage);

  auto* finalPage = new QWidget(pages_);
  auto* f = new QVBoxLayout(finalPage);
  finalText_ = Wrapped({}, finalPage);
  finalText_->setObjectName("FinalText");
  finalText_->setStyleSheet("font-weight: bold;");
  f->addWidget(finalText_);
  profilesText_ = Wrapped(sources::TEmailForm::ProfilesText, finalPage);
  f->addWidget(profilesText_);
  profiles_ = new QListWidget(finalPage);
  profiles_->setObjectName("OutlookList");
  f->addWidget(profiles_, 1);
  f->addStretch();
  f->addWidget(Wrapped("Click \"Done\" to add their folders as folder monitors, or \"< Back\" to change your choice.",
                       finalPage));
  pages_->addWidget(finalPage);
  layout->addWidget(pages_, 1);

  auto* buttons = new QHBoxLayout;
  auto* help = new QPushButton("Help", this);
  help->setObjectName("JvXPButton5");
  back_ = new QPushButton("< Back", this);
  back_->setObjectName("JvXPButton2");
  // Its caption comes from the form in ShowStep.
  next_ = new QPushButton(this);
  next_->setObjectName("JvXPButton1");
  next_->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("JvXPButton3");
  buttons->addWidget(help);
  buttons->addStretch();
  buttons->addWidget(back_);
  buttons->addWidget(next_);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  connect(help, &QPushButton::clicked, this, [this] { emit HelpRequested(sources::TEmailForm::HelpTopic); });
  connect(cancel, &QPushButton::clicked, this, &EmailDialog::reject);
  connect(back_, &QPushButton::clicked, this, [this] {
    form_.Back();
    ShowStep();
  });
  connect(next_, &QPushButton::clicked, this, [this] {
    // On the last step Next is "Done": the window takes over instead of the form advancing.
    if (form_.step == 2) {
      emit DoneRequested();
      return;
    }
    form_.Next();
    ShowStep();
  });
  connect(locate_, &QPushButton::clicked, this, [this] {
    form_.Locate();
    ShowStep();
  });
  connect(clients_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // Fill's setCheckState fires itemChanged. Without this guard a refill would write the ticks
    // back into the form.
    if (filling_) return;
    // Row numbers are form indexes because the list is filled in the form's order.
    form_.TickClient(std::size_t(clients_->row(item)), item->checkState() == Qt::Checked);
    // Only Next is refreshed here, not the whole page, so the list being ticked is not rebuilt
    // under the user.
    next_->setEnabled(form_.nextEnabled);
  });
  connect(profiles_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (filling_) return;
    form_.TickProfile(std::size_t(profiles_->row(item)), item->checkState() == Qt::Checked);
    next_->setEnabled(form_.nextEnabled);
  });
  ShowStep();
}

void EmailDialog::ShowStep() {
  filling_ = true;
  // An out-of-range step shows the nearest page; step 3 shows page 2.
  pages_->setCurrentIndex(std::clamp(form_.step, 0, 2));
  panelText_->setText(Q(form_.panelText));
  // The list shows once "Locate" has looked.
  clients_->setVisible(form_.panelText == sources::TEmailForm::FoundText);
  Fill(clients_, form_.clientList, form_.clientTicks);
  finalText_->setText(Q(form_.finalText));
  const bool profiles = form_.step == 2 && !form_.profileList.empty();
  // The profiles text and the profiles list are shown separately: the text by flags[0], the list
  // only when there are profiles.
  profilesText_->setVisible(form_.step == 2 && form_.flags[0]);
  profiles_->setVisible(profiles);
  Fill(profiles_, form_.profileList, form_.profileTicks);
  next_->setText(Q(form_.nextCaption));
  // While busy both buttons stay off, whatever the form says.
  next_->setEnabled(form_.nextEnabled && !busy_);
  back_->setEnabled(form_.backEnabled && !busy_);
  filling_ = false;
}

void EmailDialog::SetBusy(bool busy) {
  busy_ = busy;
  // Disabling the dialog disables every child; ShowStep then reapplies the button states.
  setEnabled(!busy);
  ShowStep();
}

void EmailDialog::reject() {
  // While busy, Escape, Cancel and the window's close all come here and are ignored.
  if (!busy_) QDialog::reject();
}

}  // namespace ui
