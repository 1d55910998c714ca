#pragma once
// pgCatalog: the catalog list (LogList), the archive field (Edit2) and one
// run's details on the tabs "General", "Files Archived" and "Errors".

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "engine/Catalog.h"

class QLineEdit;
class QListWidget;
class QTabWidget;

namespace ui {

class CatalogPage : public QWidget {
  Q_OBJECT
 public:
  explicit CatalogPage(QWidget* parent = nullptr);

  // Opens the page afresh: the items, the hint in the archive field, the
  // last item selected with no details loaded.
  void Open(const engine::CatalogPaths& paths, bool fromHeader);
  void ShowDetails(const engine::RunDetails& details, const QString& item);
  QListWidget* List() const { return list_; }

 signals:
  void ItemClicked(const QString& item);

 private:
  QListWidget* list_;
  QLineEdit* archive_;
  QTabWidget* tabs_;
  QListWidget *general_, *processed_, *errors_;
};

}  // namespace ui
