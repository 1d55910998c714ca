/*
 * Builds a dialog over the core's repair form. An archive chosen with the folder button goes into
 * the form, and the form decides whether Repair may be pressed. Pressing Repair only emits
 * RepairRequested; whoever runs the repair calls SetRunning around it. While it runs, SetRunning
 * and the reject override keep the dialog from being closed or restarted.
 */
#include "ui/RepairDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/Art.h"
#include "ui/Dialogs.h"

namespace ui {

// The form and the dialogs helper are held by reference, so both must outlive this dialog.
RepairDialog::RepairDialog(restore::TRepairForm& form, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), form_(form), dialogs_(dialogs) {
  setObjectName("RepairForm");
  setWindowTitle("Archive Repair Utility");
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel("Repair a Damaged Archive", this);
  heading->setStyleSheet("font-size: 14pt; font-weight: bold; color: #1f5f8b;");
  layout->addWidget(heading);
  auto* sub = new QLabel("Archive Repair Assistant", this);
  sub->setStyleSheet("font-weight: bold;");
  layout->addWidget(sub);
  auto* text = new QLabel(
      "This utility will repair a damaged archive. If you suspect that your archive is damaged, run this utility. \n"
      "This utility will not damage your archive in any way if it is not damaged. If it is damaged, it will remove "
      "any files within the archive that are damaged. This will allow your to recover any files from the archive "
      "that are not damaged.\n\nSelect the Archive file by clicking on the select folder button below. After that "
      "click the 'Repair' Button.",
      this);
  text->setWordWrap(true);
  layout->addWidget(text);
  layout->addWidget(new QLabel("Select Archive to Repair", this));
  auto* row = new QHBoxLayout;
  file_ = new QLineEdit(this);
  file_->setObjectName("FoldernameEdit");
  // The path field is display only. Its text comes from the form after each Choose, never from
  // typing.
  file_->setEnabled(false);
  folder_ = new QPushButton(Icon("folder-open", "open"), QString(), this);
  folder_->setObjectName("FolderButton");
  folder_->setToolTip("Click to Select an Archive to Repair");
  row->addWidget(file_, 1);
  row->addWidget(folder_);
  layout->addLayout(row);
  auto* warning = new QLabel("WARNING! This process may take several minutes to complete.", this);
  warning->setStyleSheet("color: #c0392b;");
  layout->addWidget(warning);
  layout->addStretch();
  auto* buttons = new QHBoxLayout;
  auto* help = new QPushButton(Icon("help-contents", "help"), "Help", this);
  help->setToolTip("Click here to get more help on Repairing an Archive");
  repair_ = new QPushButton(Icon("tools-check-spelling", "repair"), "Repair", this);
  repair_->setObjectName("RepairButton");
  repair_->setToolTip("Click this button to Repair the selected Archive");
  // Repair starts disabled and is enabled only when the form's repairEnabled says so after a
  // choice.
  repair_->setEnabled(false);
  close_ = new QPushButton("Close", this);
  close_->setObjectName("CloseButton");
  buttons->addWidget(help);
  buttons->addStretch();
  buttons->addWidget(repair_);
  buttons->addWidget(close_);
  layout->addLayout(buttons);

  // The open dialog starts in the folder the form proposes. A cancelled pick returns an empty
  // string and leaves the form untouched.
  connect(folder_, &QPushButton::clicked, this, [this] {
    const QString picked = dialogs_.OpenArchive(this, QString::fromStdString(form_.OpenDialogFolder()));
    if (!picked.isEmpty()) Choose(picked);
  });
  // The click is only forwarded. The repair itself and the calls to SetRunning belong to the
  // signal's receiver.
  connect(repair_, &QPushButton::clicked, this, &RepairDialog::RepairRequested);
  // Close goes through the overridden reject, so it is refused while a repair runs, in addition to
  // being disabled.
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  // Asks for help topic 90. The receiver decides how to show it.
  connect(help, &QPushButton::clicked, this, [this] { emit HelpRequested(90); });
  resize(520, 300);
}

// The form normalises the choice. The field then shows the form's own foldernameEdit, not the raw
// path, and Repair follows repairEnabled, so a pick the form rejects leaves Repair disabled.
void RepairDialog::Choose(const QString& picked) {
  form_.ChooseArchive(picked.toStdString());
  file_->setText(QString::fromStdString(form_.foldernameEdit));
  repair_->setEnabled(form_.repairEnabled);
}

// running_ is also read by reject, so it must be set here before any close attempt during the run.
void RepairDialog::SetRunning(bool running) {
  running_ = running;
  folder_->setEnabled(!running);
  // When the run ends, Repair is re-enabled only if the form still allows it, rather than
  // unconditionally.
  repair_->setEnabled(!running && form_.repairEnabled);
  close_->setEnabled(!running);
}

}  // namespace ui
