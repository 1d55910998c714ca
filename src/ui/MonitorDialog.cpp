/*
 * Edits one folder monitor record, new or existing, by copying between the controls and a
 * settings::JobFormFields value. Each user change reads all controls through Fields, passes the
 * struct to a core rule (SelectFolderType or PickStandardFolder), and writes the result back
 * through Show, which also sets which folder controls are usable. Save hands the fields to
 * FolderMonitors::Save with a file counter and closes only on success. When RunSaveWith has
 * supplied a runner, the save goes through it, and saving_ keeps the dialog disabled and
 * unclosable until the done callback runs.
 */
#include "ui/MonitorDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

#include "engine/MonitorList.h"
#include "settings/StandardFolders.h"
#include "ui/Art.h"
#include "ui/Dialogs.h"

namespace ui {

MonitorDialog::MonitorDialog(settings::FolderMonitors& monitors, settings::JobFormState state,
                             platform::Registry& registry, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), monitors_(monitors), state_(state), registry_(registry), dialogs_(dialogs) {
  setObjectName("JobForm");
  setWindowTitle("Add Monitor");
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel("Folder Monitor Setup", this);
  title->setStyleSheet("font-size: 14pt; font-weight: bold; color: #1f5f8b;");
  layout->addWidget(title);
  auto* text = new QLabel(
      "Select a folder for Tallowick Backup! to monitor for changes. Select either an MS Windows default folder, or "
      "specify your own folder to monitor.",
      this);
  text->setWordWrap(true);
  layout->addWidget(text);

  auto* form = new QFormLayout;
  description_ = new QLineEdit(this);
  description_->setObjectName("Edit1");
  form->addRow("Description", description_);
  layout->addLayout(form);

  auto* group = new QGroupBox("Select Folder Type :", this);
  group->setObjectName("FolderGroup");
  auto* groupLayout = new QHBoxLayout(group);
  folderType_ = new QButtonGroup(this);
  // Button ids follow array order: 0 is a default folder and 1 is the user's own, the values
  // folderType holds.
  const char* choices[] = {"Select a default folder", "I will choose my own"};
  for (int i = 0; i < 2; ++i) {
    auto* radio = new QRadioButton(choices[i], group);
    radio->setObjectName(QStringLiteral("FolderType%1").arg(i));
    folderType_->addButton(radio, i);
    groupLayout->addWidget(radio);
  }
  layout->addWidget(group);

  layout->addWidget(new QLabel("Select a default folder", this));
  folderList_ = new QListWidget(this);
  folderList_->setObjectName("Folderlist");
  // Only the first OfferedStandardFolderCount table entries are listed, so list row n is table
  // entry n, the row PickStandardFolder receives.
  const auto table = settings::StandardFolders();
  for (int i = 0; i < settings::OfferedStandardFolderCount; ++i)
    folderList_->addItem(QString::fromUtf8(table[i].name.data(), int(table[i].name.size())));
  folderList_->setMinimumHeight(120);
  layout->addWidget(folderList_, 1);

  layout->addWidget(new QLabel("Chosen Folder", this));
  auto* folderRow = new QHBoxLayout;
  folder_ = new QLineEdit(this);
  folder_->setObjectName("FoldernameEdit");
  folderButton_ = new QPushButton(Icon("folder-open", "open"), QString(), this);
  folderButton_->setObjectName("FolderButton");
  folderRow->addWidget(folder_, 1);
  folderRow->addWidget(folderButton_);
  layout->addLayout(folderRow);

  subDirs_ = new QCheckBox("Include Subdirectories", this);
  subDirs_->setObjectName("SubDirCheckBox");
  active_ = new QCheckBox("Active", this);
  active_->setObjectName("isActive");
  auto* ticks = new QHBoxLayout;
  ticks->addWidget(subDirs_);
  ticks->addWidget(active_);
  ticks->addStretch();
  layout->addLayout(ticks);

  auto* buttons = new QDialogButtonBox(this);
  auto* save = buttons->addButton("Save Settings", QDialogButtonBox::AcceptRole);
  save->setObjectName("SaveButton");
  buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("CancelButton");
  buttons->addButton("Help", QDialogButtonBox::HelpRole)->setObjectName("HelpButton");
  // Accepted goes to Save rather than accept, so Save decides whether the dialog closes.
  connect(buttons, &QDialogButtonBox::accepted, this, &MonitorDialog::Save);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::helpRequested, this, [this] { emit HelpRequested(0); });
  layout->addWidget(buttons);

  connect(folderType_, &QButtonGroup::idClicked, this, [this](int choice) {
    auto fields = Fields();
    settings::SelectFolderType(fields, choice);
    Show(fields);
  });
  connect(folderList_, &QListWidget::currentRowChanged, this, [this](int row) {
    // Row -1 comes when the list has no current item; there is nothing to pick then.
    if (row < 0) return;
    auto fields = Fields();
    settings::PickStandardFolder(fields, row, registry_);
    Show(fields);
  });
  connect(folderButton_, &QPushButton::clicked, this, [this] {
    const QString chosen = dialogs_.ChooseFolder(this, folder_->text());
    if (!chosen.isEmpty()) folder_->setText(chosen);
  });

  // A new monitor starts from default-constructed fields; Edit loads the stored record for
  // state_.monitor.
  settings::JobFormFields fields;
  if (state_.mode == settings::JobFormMode::Edit) fields = monitors_.LoadForEdit(state_.monitor);
  Show(fields);
  resize(480, 560);
}

settings::JobFormFields MonitorDialog::Fields() const {
  settings::JobFormFields f;
  f.description = description_->text().toStdString();
  // checkedId is -1 when no radio is checked, which is clamped to 0, the default-folder choice.
  f.folderType = std::max(0, folderType_->checkedId());
  // Passed unchanged, so -1 reaches the core when no row is selected.
  f.folderIndex = folderList_->currentRow();
  f.folder = folder_->text().toStdString();
  f.includeSubdirectories = subDirs_->isChecked();
  f.active = active_->isChecked();
  return f;
}

void MonitorDialog::Show(const settings::JobFormFields& f) {
  // Without the blocker, setCurrentRow below would fire currentRowChanged, run PickStandardFolder
  // again and overwrite the fields being shown.
  const QSignalBlocker blockList(folderList_);
  description_->setText(QString::fromStdString(f.description));
  // Any folderType other than 1 shows as the default-folder choice; setChecked does not emit
  // idClicked, so no handler runs here.
  folderType_->button(f.folderType == 1 ? 1 : 0)->setChecked(true);
  folderList_->setCurrentRow(f.folderIndex);
  folder_->setText(QString::fromStdString(f.folder));
  subDirs_->setChecked(f.includeSubdirectories);
  active_->setChecked(f.active);
  ApplyFolderType(f.folderType);
}

void MonitorDialog::ApplyFolderType(int choice) {
  const auto controls = settings::ControlsForFolderType(choice);
  folderList_->setEnabled(controls.folderListEnabled);
  folder_->setReadOnly(!controls.folderEditable);
  folderButton_->setEnabled(controls.folderButtonEnabled);
}

void MonitorDialog::Save() {
  // With no runner, the save and its file count run here and block the dialog until they finish.
  if (!runSave_) {
    if (monitors_.Save(state_, Fields(), engine::CountAllFiles)) accept();
    return;
  }
  // Saving counts the folder's files, which can take long: on the worker,
  // with the dialog held open and still until it is done.
  auto saved = std::make_shared<bool>(false);
  saving_ = true;
  setEnabled(false);
  // done checks self, so it does nothing if the dialog was destroyed before the work finished.
  QPointer<MonitorDialog> self(this);
  const bool started =
      runSave_([this, saved,
                fields = Fields()](std::stop_token) { *saved = monitors_.Save(state_, fields, engine::CountAllFiles); },
               [self, saved] {
                 if (!self) return;
                 self->saving_ = false;
                 self->setEnabled(true);
                 if (*saved) self->accept();
               });
  // A runner that refuses leaves the dialog open and enabled, with nothing saved.
  if (!started) {
    saving_ = false;
    setEnabled(true);
  }
}

// Covers Cancel, Escape and the window close: none of them closes the dialog while a save runs.
void MonitorDialog::reject() {
  if (!saving_) QDialog::reject();
}

}  // namespace ui
