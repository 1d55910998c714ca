/*
 * Builds the catalog page: a vertical splitter with the catalog list above and the archive field
 * plus three detail tabs below, sized 1:2. Open refills the list from CatalogItems, clears the
 * tabs and selects the last item. Clicking an item emits ItemClicked with its text. ShowDetails
 * fills the archive field and the tabs from one run's details.
 */
#include "ui/CatalogPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ui {
namespace {

// Clearing first makes each fill replace the lines rather than append to them.
void Fill(QListWidget* list, const std::vector<std::string>& lines) {
  list->clear();
  for (const auto& line : lines) list->addItem(QString::fromStdString(line));
}

}  // namespace

CatalogPage::CatalogPage(QWidget* parent) : QWidget(parent) {
  setObjectName("pgCatalog");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  list_ = new QListWidget(splitter);
  list_->setObjectName("LogList");
  auto* lower = new QWidget(splitter);
  auto* lowerLayout = new QVBoxLayout(lower);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  auto* archiveRow = new QHBoxLayout;
  archiveRow->addWidget(new QLabel("Archive : ", lower));
  archive_ = new QLineEdit(lower);
  archive_->setObjectName("Edit2");
  archive_->setReadOnly(true);
  archiveRow->addWidget(archive_, 1);
  lowerLayout->addLayout(archiveRow);
  tabs_ = new QTabWidget(lower);
  tabs_->setObjectName("CatalogTabs");
  general_ = new QListWidget(tabs_);
  general_->setObjectName("GeneralList");
  processed_ = new QListWidget(tabs_);
  processed_->setObjectName("FilesArchivedList");
  errors_ = new QListWidget(tabs_);
  errors_->setObjectName("ErrorsList");
  tabs_->addTab(general_, "General");
  tabs_->addTab(processed_, "Files Archived");
  tabs_->addTab(errors_, "Errors");
  lowerLayout->addWidget(tabs_, 1);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 2);
  layout->addWidget(splitter);
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { emit ItemClicked(item->text()); });
}

// The archive field gets a hint rather than a name until details are shown.
void CatalogPage::Open(const engine::CatalogPaths& paths, bool fromHeader) {
  Fill(list_, engine::CatalogItems(paths));
  archive_->setText(fromHeader ? "Select a Backup Catalog Item below to view its details................."
                               : "Select an Archive below to view its details.................");
  general_->clear();
  processed_->clear();
  errors_->clear();
  // setCurrentRow does not emit itemClicked, so the tabs stay empty until the user clicks. An
  // empty catalog selects nothing.
  if (list_->count() > 0) list_->setCurrentRow(list_->count() - 1);
}

void CatalogPage::ShowDetails(const engine::RunDetails& details, const QString& item) {
  // When the details carry no archive, the clicked item's text is shown instead.
  archive_->setText(details.archive ? QString::fromStdString(*details.archive) : item);
  Fill(general_, details.general);
  Fill(processed_, details.processed);
  Fill(errors_, details.errors);
}

}  // namespace ui
