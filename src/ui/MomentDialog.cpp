/*
 * Builds the "Restore a Moment" dialog, which collects a moment (the latest backup or a chosen
 * date and time) and a destination (original places or a folder). It does no work itself: Find,
 * Restore and Stop only emit signals, and the caller answers with ShowChain or ShowProblem,
 * ShowOutcome and SetRunning. Two flags drive every control through UpdateButtons: running_ locks
 * all inputs except Stop, and found_ turns Restore on only after a restorable chain was shown.
 * Changing the moment calls Forget, which clears the shown chain, so Restore stays off until the
 * new moment's chain has been found.
 */
#include "ui/MomentDialog.h"

#include <QButtonGroup>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/Art.h"
#include "ui/Dialogs.h"

namespace ui {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Joins the platform's date and time formatting with a space, giving the text of the Made column.
QString When(platform::TDateTime when) { return Q(platform::FormatDate(when) + " " + platform::FormatTime(when)); }

}  // namespace

MomentDialog::MomentDialog(Dialogs& dialogs, QWidget* parent) : QDialog(parent), dialogs_(dialogs) {
  setObjectName("MomentForm");
  setWindowTitle("Restore a Moment");
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel("Restore a Moment", this);
  heading->setStyleSheet("font-size: 14pt; font-weight: bold; color: #1f5f8b;");
  layout->addWidget(heading);
  auto* text = new QLabel(
      "Brings back every monitored file as it was at a moment: from the last full backup made by then and the "
      "changed-files backups after it. Files deleted before that moment stay deleted.",
      this);
  text->setWordWrap(true);
  layout->addWidget(text);

  auto* top = new QHBoxLayout;
  auto* moment = new QGroupBox("Moment", this);
  auto* m = new QVBoxLayout(moment);
  latest_ = new QRadioButton("Latest backup", moment);
  latest_->setObjectName("MomentLatest");
  // Latest is the default, so Moment returns nullopt until the user picks "As it was at".
  latest_->setChecked(true);
  at_ = new QRadioButton("As it was at:", moment);
  at_->setObjectName("MomentAt");
  // Starts at the current time but disabled, because Latest is checked; the toggled handler and
  // UpdateButtons enable it only while at_ is checked.
  when_ = new QDateTimeEdit(QDateTime::currentDateTime(), moment);
  when_->setObjectName("MomentWhen");
  when_->setDisplayFormat("dd/MM/yyyy HH:mm:ss");
  when_->setCalendarPopup(true);
  when_->setEnabled(false);
  m->addWidget(latest_);
  m->addWidget(at_);
  m->addWidget(when_);
  auto* momentGroup = new QButtonGroup(this);
  momentGroup->addButton(latest_);
  momentGroup->addButton(at_);
  top->addWidget(moment, 1);

  auto* target = new QGroupBox("Restore to", this);
  auto* t = new QVBoxLayout(target);
  original_ = new QRadioButton("Original locations", target);
  original_->setObjectName("MomentOriginal");
  original_->setChecked(true);
  toFolder_ = new QRadioButton("Restore to folder :", target);
  toFolder_->setObjectName("MomentToFolder");
  auto* row = new QHBoxLayout;
  path_ = new QLineEdit(target);
  path_->setObjectName("MomentPath");
  path_->setEnabled(false);
  browse_ = new QPushButton(Icon("folder-open", "open"), QString(), target);
  browse_->setObjectName("MomentPathButton");
  browse_->setEnabled(false);
  row->addWidget(path_, 1);
  row->addWidget(browse_);
  t->addWidget(original_);
  t->addWidget(toFolder_);
  t->addLayout(row);
  auto* targetGroup = new QButtonGroup(this);
  targetGroup->addButton(original_);
  targetGroup->addButton(toFolder_);
  top->addWidget(target, 1);
  layout->addLayout(top);

  auto* findRow = new QHBoxLayout;
  findRow->addWidget(new QLabel("Backups that make up this moment:", this));
  findRow->addStretch();
  find_ = new QPushButton(Icon("system-search", "assist"), "Find Backups", this);
  find_->setObjectName("MomentFindButton");
  find_->setToolTip("Reads the backups of this moment and shows which files each one gives; nothing is written");
  findRow->addWidget(find_);
  layout->addLayout(findRow);
  chain_ = new QTreeWidget(this);
  chain_->setObjectName("MomentChain");
  chain_->setRootIsDecorated(false);
  chain_->setHeaderLabels({"Backup", "Made", "Files held", "Files taken", "Archive"});
  chain_->header()->setStretchLastSection(true);
  layout->addWidget(chain_, 1);
  notes_ = new QLabel(this);
  notes_->setObjectName("MomentNotes");
  notes_->setWordWrap(true);
  notes_->setStyleSheet("color: #c0392b;");
  layout->addWidget(notes_);
  outcome_ = new QLabel(this);
  outcome_->setObjectName("MomentOutcome");
  outcome_->setWordWrap(true);
  outcome_->setStyleSheet("font-weight: bold;");
  layout->addWidget(outcome_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  restore_ = new QPushButton(Icon("document-revert", "restore"), "Restore", this);
  restore_->setObjectName("MomentRestoreButton");
  stop_ = new QPushButton(Icon("process-stop", "stop"), "Stop", this);
  stop_->setObjectName("MomentStopButton");
  close_ = new QPushButton("Close", this);
  close_->setObjectName("MomentCloseButton");
  buttons->addWidget(restore_);
  buttons->addWidget(stop_);
  buttons->addWidget(close_);
  layout->addLayout(buttons);

  // Another moment is another chain: it must be found again before a restore.
  connect(latest_, &QRadioButton::toggled, this, [this](bool latest) {
    // Only latest_ is watched: in the exclusive pair, checking at_ unchecks latest_, so this runs
    // for either choice.
    when_->setEnabled(!latest);
    Forget();
  });
  connect(when_, &QDateTimeEdit::dateTimeChanged, this, [this] { Forget(); });
  // Target changes do not call Forget: the chain depends only on the moment, so switching the
  // destination keeps Restore available.
  connect(toFolder_, &QRadioButton::toggled, this, [this](bool on) {
    path_->setEnabled(on);
    browse_->setEnabled(on);
  });
  connect(browse_, &QPushButton::clicked, this, [this] {
    // The chooser opens at the current path text; an empty answer leaves the path as it was.
    const QString chosen = dialogs_.ChooseFolder(this, path_->text());
    if (!chosen.isEmpty()) path_->setText(chosen);
  });
  connect(find_, &QPushButton::clicked, this, &MomentDialog::FindRequested);
  connect(restore_, &QPushButton::clicked, this, &MomentDialog::RestoreRequested);
  connect(stop_, &QPushButton::clicked, this, &MomentDialog::StopRequested);
  // Close goes through reject, whose override ignores the request while running_ is set, so the
  // dialog cannot close during work.
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  // Sets the starting state: Restore off because found_ is false, Stop off because nothing runs.
  UpdateButtons();
  resize(880, 460);
}

// The edit's value is always rendered as year-month-day with a 24-hour time before parsing,
// whatever display format when_ uses on screen.
std::optional<platform::TDateTime> MomentDialog::Moment() const {
  if (latest_->isChecked()) return std::nullopt;
  // The core's reading of a moment, so the dialog and the command line agree.
  return restore::ParseMoment(when_->dateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString());
}

// "/" stands for original locations; with the folder choice checked, the path text is returned
// exactly as typed, even when empty.
std::string MomentDialog::Target() const { return toFolder_->isChecked() ? path_->text().toStdString() : "/"; }

// One row per run, in chain order. Run i is paired with held[i] and taken[i]; counts are written
// only when moment is given and i lies within held, so ShowProblem leaves the count columns blank.
void MomentDialog::ShowRuns(const restore::Chain& chain, const restore::TMomentRestore* moment) {
  chain_->clear();
  for (std::size_t i = 0; i < chain.runs.size(); ++i) {
    const auto& run = chain.runs[i];
    auto* item = new QTreeWidgetItem(chain_);
    item->setText(0, run.incremental ? "Changed files" : "All files");
    item->setText(1, When(run.when));
    if (moment && i < moment->held.size()) {
      item->setText(2, QString::number(moment->held[i]));
      item->setText(3, QString::number(moment->taken[i].size()));
    }
    // An empty archive means the run's archive is not in a folder here: the name gets "(not here)"
    // and the tooltip says so; otherwise the tooltip shows the archive path.
    item->setText(4, run.archive.empty() ? Q(run.name) + " (not here)" : Q(run.name));
    item->setToolTip(4, run.archive.empty() ? QString("Not in a folder on this computer") : Q(run.archive));
  }
  // Only the first four columns are fitted; the Archive column stretches to the remaining width.
  for (int c = 0; c < 4; ++c) chain_->resizeColumnToContents(c);
}

// Fills rows with counts, one red note per run in snapshot.withoutRecord, and a summary; for
// example 120 files from 3 runs reads "120 files will be restored from 3 backups.", and 1 run
// gives the singular "backup".
void MomentDialog::ShowChain(const restore::TMomentRestore& moment) {
  ShowRuns(moment.chain, &moment);
  QStringList notes;
  // withoutRecord holds indexes into chain.runs; each one becomes the core's note text for that
  // run's name.
  for (auto i : moment.snapshot.withoutRecord) notes << Q(restore::NoDeletionRecordText(moment.chain.runs[i].name));
  notes_->setText(notes.join("\n"));
  outcome_->setText(QString("%1 files will be restored from %2 %3.")
                        .arg(moment.snapshot.files.size())
                        .arg(moment.chain.runs.size())
                        .arg(moment.chain.runs.size() == 1 ? "backup" : "backups"));
  found_ = true;
  UpdateButtons();
}

// The runs are still listed, without counts; the problem goes in the red notes and found_ is
// cleared so Restore stays off.
void MomentDialog::ShowProblem(const restore::Chain& chain, const QString& problem) {
  ShowRuns(chain, nullptr);
  notes_->setText(problem);
  outcome_->clear();
  found_ = false;
  UpdateButtons();
}

// Only the text changes; the button state is left to SetRunning.
void MomentDialog::ShowOutcome(const QString& text) { outcome_->setText(text); }

void MomentDialog::SetRunning(bool running) {
  running_ = running;
  UpdateButtons();
}

void MomentDialog::Forget() {
  // While work runs nothing is cleared and found_ is kept.
  if (running_) return;
  chain_->clear();
  notes_->clear();
  outcome_->clear();
  found_ = false;
  UpdateButtons();
}

// The single place that decides enabled states, overriding what the toggled handlers set. For
// example, with running_ false, found_ true and Latest checked: when_ off, Restore on, Stop off.
void MomentDialog::UpdateButtons() {
  for (QWidget* w : std::initializer_list<QWidget*>{latest_, at_, original_, toFolder_, find_, close_})
    w->setEnabled(!running_);
  // The check is repeated here so these stay off while running and come back after, following the
  // radios.
  when_->setEnabled(!running_ && at_->isChecked());
  path_->setEnabled(!running_ && toFolder_->isChecked());
  browse_->setEnabled(!running_ && toFolder_->isChecked());
  restore_->setEnabled(!running_ && found_);
  stop_->setEnabled(running_);
}

}  // namespace ui
