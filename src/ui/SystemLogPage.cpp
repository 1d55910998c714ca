/*
 * Shows the device log as a list in a fixed-width font, with a "Clear Log" button under it.
 * ShowLines swaps in every line at once, and the button only emits ClearRequested, so whoever owns
 * the log must clear it and then call ShowLines again.
 */
#include "ui/SystemLogPage.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/Art.h"

namespace ui {

SystemLogPage::SystemLogPage(QWidget* parent) : QWidget(parent) {
  setObjectName("pgSystemLog");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  list_ = new QListWidget(this);
  list_->setObjectName("ViewLog");
  // A fixed-width font keeps the columns of the log lines lined up.
  list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  layout->addWidget(list_, 1);
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* clear = new QPushButton(Icon("edit-clear", "delete"), "Clear Log", this);
  clear->setObjectName("ClearLogButton");
  // The button does not empty the list itself; the list changes only when ShowLines is called with
  // new lines.
  connect(clear, &QPushButton::clicked, this, &SystemLogPage::ClearRequested);
  row->addWidget(clear);
  layout->addLayout(row);
}

// Replaces all of the content rather than appending to it, so an empty vector leaves the list
// empty. It then scrolls to the bottom so the newest line is in view.
void SystemLogPage::ShowLines(const std::vector<std::string>& lines) {
  list_->clear();
  for (const auto& line : lines) list_->addItem(QString::fromStdString(line));
  list_->scrollToBottom();
}

}  // namespace ui
