/*
 * Edits the network-server settings held in a remote::TNetworkForm built from the security
 * settings: a server switch, a two-way backup choice, and a backup path. After each toggle of the
 * switch, the form's ChoicesEnabled decides whether the choice, the path and the browse button can
 * be used. Done copies the controls into the form, lets the form finish through the user port,
 * emits the server status line the form returns, and closes the dialog.
 */
#include "ui/NetworkDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/Art.h"
#include "ui/Dialogs.h"

namespace ui {

NetworkDialog::NetworkDialog(settings::TSECURITYINI& ini, platform::UserPort& port, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), form_(ini), port_(port), dialogs_(dialogs) {
  setObjectName("NetworkForm");
  setWindowTitle("Network Server");
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel("Network Server Setup", this);
  heading->setStyleSheet("font-size: 14pt; font-weight: bold; color: #1f5f8b;");
  layout->addWidget(heading);
  server_ = new QCheckBox("Enable This Computer to act as the Backup Server", this);
  server_->setObjectName("IsNetworkServer");
  // Every control starts from the form's current values.
  server_->setChecked(form_.IsNetworkServer);
  layout->addWidget(server_);
  auto* group = new QGroupBox(this);
  group->setObjectName("RadioGroup1");
  auto* g = new QVBoxLayout(group);
  type_ = new QButtonGroup(this);
  const char* texts[] = {"Only backup files created today", "Backup all files, and delete them after the backup"};
  for (int i = 0; i < 2; ++i) {
    auto* radio = new QRadioButton(texts[i], group);
    type_->addButton(radio, i);
    g->addWidget(radio);
  }
  // Any RadioGroup1 other than 1 shows the first choice; the check skips a missing button.
  if (auto* b = type_->button(form_.RadioGroup1 == 1 ? 1 : 0)) b->setChecked(true);
  layout->addWidget(group);
  layout->addWidget(new QLabel("Network Backup Path:", this));
  auto* row = new QHBoxLayout;
  path_ = new QLineEdit(QString::fromStdString(form_.BackupPath), this);
  path_->setObjectName("BackupPath");
  browse_ = new QPushButton(Icon("folder-open", "open"), QString(), this);
  row->addWidget(path_, 1);
  row->addWidget(browse_);
  layout->addLayout(row);
  layout->addStretch();
  auto* buttons = new QHBoxLayout;
  auto* help = new QPushButton(Icon("help-contents", "help"), "Help", this);
  help->setObjectName("JvXPButton4");
  auto* done = new QPushButton("Done", this);
  done->setObjectName("JvXPButton1");
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("JvXPButton3");
  buttons->addWidget(help);
  buttons->addStretch();
  buttons->addWidget(done);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  connect(server_, &QCheckBox::toggled, this, [this] { ShowEnabled(); });
  connect(browse_, &QPushButton::clicked, this, [this] {
    // Whatever the chooser returns, including an empty answer, goes through FolderChosen, and the
    // field then shows form_.BackupPath, so the shown path is always the form's result.
    form_.FolderChosen(dialogs_.ChooseFolder(this, path_->text()).toStdString());
    path_->setText(QString::fromStdString(form_.BackupPath));
  });
  connect(done, &QPushButton::clicked, this, &NetworkDialog::Done);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [this] { emit HelpRequested(70); });
  // Sets the starting enabled state from the initial switch value.
  ShowEnabled();
  resize(460, 260);
}

void NetworkDialog::ShowEnabled() {
  // The switch is written into the form first because ChoicesEnabled reads the form, not the
  // checkbox.
  form_.IsNetworkServer = server_->isChecked();
  for (auto* b : type_->buttons()) b->setEnabled(form_.ChoicesEnabled());
  path_->setEnabled(form_.ChoicesEnabled());
  browse_->setEnabled(form_.ChoicesEnabled());
}

void NetworkDialog::Done() {
  form_.IsNetworkServer = server_->isChecked();
  // checkedId is -1 when no radio is checked, and that is stored as 0.
  form_.RadioGroup1 = std::max(0, type_->checkedId());
  form_.BackupPath = path_->text().toStdString();
  const auto status = form_.Done(port_);
  // The status is sent before the dialog closes; it accepts whether the line is red or not.
  emit ServerLineChanged(QString::fromStdString(status.text), status.red);
  accept();
}

}  // namespace ui
