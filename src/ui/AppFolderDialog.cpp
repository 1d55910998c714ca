/*
 * Builds a modal dialog for choosing a folder to add to a backup, in one of two modes. In manual
 * mode a list of applications fills a combo box with the chosen application's data folders, and
 * picking one of them roots the folder tree there. Otherwise the tree is rooted at the given root
 * at once. Clicking a folder in the tree sets the label that Folder returns and shows that
 * folder's contents in the side list. Add signals only when a folder is set, and SetBusy locks the
 * dialog and stops it from closing.
 */
#include "ui/AppFolderDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include "ui/Art.h"

namespace ui {

AppFolderDialog::AppFolderDialog(bool manual, std::vector<sources::Application> applications, const QString& root,
                                 QWidget* parent)
    : QDialog(parent), manual_(manual), applications_(std::move(applications)) {
  setObjectName(manual ? "SelectFolderForm" : "AppFolderForm");
  setWindowTitle(sources::AppFoldersCaption);
  setModal(true);
  resize(720, 460);
  auto* layout = new QVBoxLayout(this);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  if (manual_) {
    auto* left = new QWidget(splitter);
    auto* l = new QVBoxLayout(left);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel("Installed applications :", left));
    apps_ = new QListWidget(left);
    apps_->setObjectName("Applist");
    for (const auto& app : applications_) {
      auto* item = new QListWidgetItem(QString::fromStdString(app.entry.name), apps_);
      item->setIcon(
          QIcon::fromTheme(QString::fromStdString(app.entry.icon), Icon("application-x-executable", "folder")));
    }
    l->addWidget(apps_, 1);
    // An application may keep data in more than one place.
    dataFolders_ = new QComboBox(left);
    dataFolders_->setObjectName("DataFolders");
    dataFolders_->setToolTip("The folders this application keeps its data in");
    l->addWidget(dataFolders_);
    splitter->addWidget(left);
    connect(apps_, &QListWidget::currentRowChanged, this, &AppFolderDialog::ChooseApplication);
    // Clearing the combo box emits an empty text, which is ignored so the tree is never rooted at
    // "".
    connect(dataFolders_, &QComboBox::currentTextChanged, this, [this](const QString& f) {
      if (!f.isEmpty()) SetRoot(f);
    });
  }
  folders_ = new QFileSystemModel(this);
  // The tree shows folders only, hidden ones included; the side list below shows every entry.
  folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
  auto* treePane = new QWidget(splitter);
  auto* t = new QVBoxLayout(treePane);
  t->setContentsMargins(0, 0, 0, 0);
  t->addWidget(new QLabel("Folders :", treePane));
  tree_ = new QTreeView(treePane);
  t->addWidget(tree_, 1);
  tree_->setObjectName("ShellTreeView1");
  tree_->setModel(folders_);
  // Only the name column is kept.
  for (int c = 1; c < folders_->columnCount(); ++c) tree_->hideColumn(c);
  tree_->header()->hide();
  splitter->addWidget(treePane);
  contents_ = new QFileSystemModel(this);
  contents_->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  auto* listPane = new QWidget(splitter);
  auto* c = new QVBoxLayout(listPane);
  c->setContentsMargins(0, 0, 0, 0);
  c->addWidget(new QLabel("In this folder :", listPane));
  list_ = new QListView(listPane);
  list_->setObjectName("ShellListView1");
  list_->setModel(contents_);
  c->addWidget(list_, 1);
  splitter->addWidget(listPane);
  // Three sizes for the three panes of manual mode, two otherwise.
  splitter->setSizes(manual_ ? QList<int>{220, 250, 250} : QList<int>{340, 340});
  layout->addWidget(splitter, 1);

  auto* caption = new QLabel("Folder to Add to Backup", this);
  caption->setStyleSheet("font-weight: bold; color: #1f5f8b;");
  layout->addWidget(caption);
  folder_ = new QLabel(this);
  folder_->setObjectName("JvLabel16");
  folder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  folder_->setWordWrap(true);
  layout->addWidget(folder_);
  subfolders_ = new QCheckBox("Backup Sub-Directories as well", this);
  subfolders_->setObjectName("JvXPCheckbox1");
  subfolders_->setChecked(true);
  layout->addWidget(subfolders_);

  auto* buttons = new QHBoxLayout;
  auto* help = new QPushButton("Help", this);
  help->setObjectName("JvXPButton4");
  add_ = new QPushButton(Icon("list-add", "add"), "Add this Folder for Backup", this);
  add_->setObjectName("JvXPButton14");
  add_->setDefault(true);
  auto* close = new QPushButton("Close", this);
  close->setObjectName("JvXPButton3");
  buttons->addWidget(help);
  buttons->addStretch();
  buttons->addWidget(add_);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(help, &QPushButton::clicked, this,
          [this] { emit HelpRequested(manual_ ? sources::ManualHelpTopic : sources::AutomaticHelpTopic); });
  connect(add_, &QPushButton::clicked, this, [this] {
    // Nothing is emitted while no folder has been chosen.
    if (!Folder().isEmpty()) emit AddRequested();
  });
  connect(close, &QPushButton::clicked, this, &AppFolderDialog::reject);
  connect(tree_, &QTreeView::clicked, this,
          [this](const QModelIndex& index) { ChooseFolder(folders_->filePath(index)); });

  // In manual mode Add stays off until an application is chosen. Selecting row 0 runs
  // ChooseApplication, and the first data folder added becomes current, which roots the tree
  // through the combo box's handler.
  if (manual_) {
    add_->setEnabled(false);
    if (!applications_.empty()) apps_->setCurrentRow(0);
  } else {
    SetRoot(root);
  }
}

void AppFolderDialog::ChooseApplication(int row) {
  // Out-of-range rows are ignored, including -1 when the list has no current item.
  if (row < 0 || std::size_t(row) >= applications_.size()) return;
  dataFolders_->clear();
  for (const auto& f : applications_[std::size_t(row)].dataFolders) dataFolders_->addItem(QString::fromStdString(f));
  // The combo box is shown only when there is a choice; with a single folder it is hidden but
  // still current.
  dataFolders_->setVisible(dataFolders_->count() > 1);
  // Add is enabled even for an application with no data folders; a click then does nothing while
  // the label is empty.
  add_->setEnabled(!busy_);
}

void AppFolderDialog::SetRoot(const QString& folder) {
  // The tree is rooted at the index the model returns for the new root path, and the folder is
  // chosen as well.
  const QModelIndex root = folders_->setRootPath(folder);
  tree_->setRootIndex(root);
  ChooseFolder(folder);
}

void AppFolderDialog::ChooseFolder(const QString& folder) {
  folder_->setText(folder);
  // The side list uses a second model, so its root moves without disturbing the tree.
  list_->setRootIndex(contents_->setRootPath(folder));
}

QString AppFolderDialog::Folder() const { return folder_->text(); }

QString AppFolderDialog::Description() const {
  const std::string folder = Folder().toStdString();
  if (!manual_) return QString::fromStdString(sources::AutomaticDescription(folder));
  const int row = apps_->currentRow();
  // With no application selected the name is empty.
  const std::string name = row >= 0 ? applications_[std::size_t(row)].entry.name : std::string();
  return QString::fromStdString(sources::ManualDescription(name, folder));
}

bool AppFolderDialog::WithSubfolders() const { return subfolders_->isChecked(); }

void AppFolderDialog::SetBusy(bool busy) {
  busy_ = busy;
  // Disabling the whole dialog blocks input, and reject below ignores Escape and Close while busy.
  setEnabled(!busy);
}

void AppFolderDialog::reject() {
  if (!busy_) QDialog::reject();
}

}  // namespace ui
