/*
 * Builds the restore page's two tabs as a view over the core's restore page, which holds all the
 * state. User actions write into the page at once: ticks, select or deselect all, and the mode
 * radio. The target folder is copied in only when TakeTargetPath is called. ShowPage redraws the
 * controls from the page, and a filling_ flag keeps that redraw from echoing back as user ticks.
 * The snapshot tab is filled from the page each time it is opened.
 */
#include "ui/RestorePageWidget.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/Art.h"
#include "ui/Dialogs.h"

namespace ui {

RestorePageWidget::RestorePageWidget(restore::TRestorePage& page, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), page_(page), dialogs_(dialogs) {
  setObjectName("pgRestore");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("JvTabBar3");
  layout->addWidget(tabs_);

  auto* backup = new QWidget(tabs_);
  auto* b = new QVBoxLayout(backup);
  title_ = new QLineEdit(backup);
  title_->setObjectName("Edit13");
  title_->setReadOnly(true);
  title_->setPlaceholderText("No archive loaded");
  b->addWidget(title_);
  files_ = new QListWidget(backup);
  files_->setObjectName("meFiles");
  files_->setToolTip("Checked Files will be restored");
  b->addWidget(files_, 1);
  auto* selectRow = new QHBoxLayout;
  auto* all = new QPushButton("Select all", backup);
  all->setObjectName("SelectAllButton");
  auto* none = new QPushButton("De Select All", backup);
  none->setObjectName("DeselectAllButton");
  selectRow->addWidget(all);
  selectRow->addWidget(none);
  selectRow->addStretch();
  b->addLayout(selectRow);

  auto* lower = new QHBoxLayout;
  auto* modes = new QGroupBox("Restore Mode", backup);
  modes->setObjectName("rgRestoreMode");
  auto* modesLayout = new QVBoxLayout(modes);
  modesLayout->setSpacing(2);
  // Button ids are the positions in RestoreModeTexts, so an id can be passed straight to
  // SetRestoreMode and page_.restoreMode can pick the radio back in ShowPage.
  mode_ = new QButtonGroup(this);
  int index = 0;
  for (const char* text : restore::RestoreModeTexts) {
    auto* radio = new QRadioButton(text, modes);
    mode_->addButton(radio, index++);
    modesLayout->addWidget(radio);
  }
  lower->addWidget(modes, 3);

  // Page 0 holds the folder picker and page 1 the full-path note. ShowPage chooses page 1 only
  // when targetMode is 1.
  target_ = new QStackedWidget(backup);
  auto* pathPage = new QWidget(target_);
  pathPage->setObjectName("JvStandardPage1");
  auto* p = new QVBoxLayout(pathPage);
  p->addWidget(new QLabel("Restore to folder :", pathPage));
  auto* pathRow = new QHBoxLayout;
  path_ = new QLineEdit(pathPage);
  path_->setObjectName("edPath");
  auto* browse = new QPushButton(Icon("folder-open", "open"), QString(), pathPage);
  browse->setObjectName("edPathButton");
  pathRow->addWidget(path_, 1);
  pathRow->addWidget(browse);
  p->addLayout(pathRow);
  p->addStretch();
  auto* originalPage = new QWidget(target_);
  originalPage->setObjectName("JvStandardPage2");
  auto* o = new QVBoxLayout(originalPage);
  auto* note = new QLabel(
      "This Archive was backed up using the full path method, and can only be restored to the original locations.",
      originalPage);
  note->setWordWrap(true);
  note->setStyleSheet("color: #c0392b;");
  o->addWidget(note);
  o->addStretch();
  target_->addWidget(pathPage);
  target_->addWidget(originalPage);
  lower->addWidget(target_, 2);
  b->addLayout(lower);
  tabs_->addTab(backup, "Restore Backup");

  auto* snapshot = new QWidget(tabs_);
  auto* s = new QVBoxLayout(snapshot);
  auto* how = new QLabel(
      "The system snapshots kept on this computer. \"Restore Snapshot\" unpacks the chosen one into a folder you "
      "pick and shows how to put its parts back; nothing of this computer is changed.",
      snapshot);
  how->setWordWrap(true);
  s->addWidget(how);
  snapshots_ = new QListWidget(snapshot);
  snapshots_->setObjectName("snapshotfiles");
  s->addWidget(snapshots_, 1);
  restoreSnapshot_ = new QPushButton(Icon("document-revert", "restore"), "Restore Snapshot", snapshot);
  restoreSnapshot_->setObjectName("RestoreSnapshotButton");
  restoreSnapshot_->setEnabled(false);
  s->addWidget(restoreSnapshot_, 0, Qt::AlignRight);
  tabs_->addTab(snapshot, "Restore System Snapshot");

  // After a bulk change in the core, the whole list is redrawn from the page rather than ticked
  // item by item.
  connect(all, &QPushButton::clicked, this, [this] {
    page_.SelectAll();
    ShowPage();
  });
  connect(none, &QPushButton::clicked, this, [this] {
    page_.DeselectAll();
    ShowPage();
  });
  // A tick change maps the row number straight to the page's files vector. This relies on the list
  // holding exactly the page's lines in the same order, which ShowPage keeps.
  connect(files_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // While ShowPage sets check states, this handler must not write them back into the page or
    // emit totals once per row.
    if (filling_) return;
    page_.SetChecked(std::size_t(files_->row(item)), item->checkState() == Qt::Checked);
    ShowTotals();
  });
  // idClicked fires only for user clicks, so ShowPage's programmatic setChecked does not write the
  // mode back.
  connect(mode_, &QButtonGroup::idClicked, this, [this](int id) { page_.SetRestoreMode(id); });
  connect(browse, &QPushButton::clicked, this, [this] {
    // The folder dialog only fills the field. The page's edPath stays unchanged until
    // TakeTargetPath runs.
    const QString chosen = dialogs_.ChooseFolder(this, path_->text());
    if (!chosen.isEmpty()) path_->setText(chosen);
  });
  // textEdited fires for typing but not for setText, so ShowPage filling the field does not write
  // back.
  connect(path_, &QLineEdit::textEdited, this, [this] { TakeTargetPath(); });
  // The snapshot tab opens only where the core says snapshots can be restored.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int tab) {
    // Only the snapshot tab, index 1, needs work when it is opened.
    if (tab != 1) return;
    if (!page_.ShowSnapshotTab()) {
      // Switching back to tab 0 raises currentChanged again with 0, which the check above returns
      // from at once.
      tabs_->setCurrentIndex(0);
      return;
    }
    // The snapshot list is rebuilt from the page on every visit, so it reflects what the core
    // found when ShowSnapshotTab ran.
    snapshots_->clear();
    for (const auto& name : page_.snapshotFiles) snapshots_->addItem(QString::fromStdString(name));
    restoreSnapshot_->setEnabled(page_.restoreSnapshotEnabled);
  });
  // Button and double-click share one action. With no current item nothing is emitted.
  auto restoreKept = [this] {
    if (auto* item = snapshots_->currentItem()) emit RestoreKeptSnapshotRequested(item->text());
  };
  connect(restoreSnapshot_, &QPushButton::clicked, this, restoreKept);
  connect(snapshots_, &QListWidget::itemDoubleClicked, this, restoreKept);
  ShowPage();
}

// Redraws every control from the page. filling_ is held over the check-state writes so that
// itemChanged ignores them.
void RestorePageWidget::ShowPage() {
  filling_ = true;
  title_->setText(QString::fromStdString(page_.title));
  // The items are rebuilt only when the line count differs or another archive was chosen.
  // Otherwise the items stay and only their ticks are refreshed, which keeps the scroll position.
  if (files_->count() != int(page_.files.size()) || shown_ != page_.chosenArchive) {
    shown_ = page_.chosenArchive;
    files_->clear();
    for (const auto& line : page_.files) {
      auto* item = new QListWidgetItem(QString::fromStdString(line.text), files_);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
  }
  // Check states are applied on every call, including right after a rebuild, because new items
  // start with no check state.
  for (int i = 0; i < files_->count(); ++i)
    files_->item(i)->setCheckState(page_.files[std::size_t(i)].checked ? Qt::Checked : Qt::Unchecked);
  filling_ = false;
  // A restoreMode with no matching button leaves the radios as they are.
  if (auto* button = mode_->button(page_.restoreMode)) button->setChecked(true);
  target_->setCurrentIndex(page_.targetMode == 1 ? 1 : 0);
  // The field is set only when it differs from the page, which avoids resetting the cursor while
  // the values already agree.
  if (path_->text().toStdString() != page_.edPath) path_->setText(QString::fromStdString(page_.edPath));
  ShowTotals();
}

// This is the only path from the target field into the page. The caller must invoke it before
// starting a restore, or the page keeps the last value ShowPage showed.
void RestorePageWidget::TakeTargetPath() { page_.edPath = path_->text().toStdString(); }

// The totals are not computed here. The receiver of TotalsChanged reads them from the page.
void RestorePageWidget::ShowTotals() { emit TotalsChanged(); }

}  // namespace ui
