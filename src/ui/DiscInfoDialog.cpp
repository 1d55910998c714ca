/*
 * Builds a read-only view of a DiscInfoView: a white panel of four bold value labels beside their
 * captions, then a heading, a column line and a list of the session lines, all in the system fixed
 * font so their columns line up. The Help button asks for topic 80. F1 in the dialog asks for
 * topic 3, the same topic its object name carries in the named topics of HelpTopics.cpp.
 */
#include "ui/DiscInfoDialog.h"

#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

DiscInfoDialog::DiscInfoDialog(const disc::DiscInfoView& view, QWidget* parent) : QDialog(parent) {
  namespace texts = disc::texts;
  // "frmSessions" is a key in the F1 topic table, mapping the dialog's controls to topic 3.
  setObjectName("frmSessions");
  setWindowTitle(texts::InfoCaption);
  auto* column = new QVBoxLayout(this);

  auto* panel = new QFrame(this);
  panel->setAutoFillBackground(true);
  QPalette white = panel->palette();
  white.setColor(QPalette::Window, Qt::white);
  panel->setPalette(white);
  auto* grid = new QGridLayout(panel);
  // value refers to the view's strings; they are only read while the labels are made, which copy
  // them.
  struct Row {
    const char *label, *name, *hint;
    const std::string& value;
  };
  // An unready drive shows only its error line in the list.
  const Row rows[] = {{texts::MediumLabel, "lMedium", "Type of CD/DVD Medium", view.medium},
                      {texts::DiscSizeLabel, "lDiscSize", "Total Space on this disk", view.discSize},
                      {texts::UsedSpaceLabel, "lUsedSpace", "Total used space on this disk", view.usedSpace},
                      {texts::FreeSpaceLabel, "lFreeSpace", "Total free space on this disk", view.freeSpace}};
  // r numbers the grid rows: captions in column 0 aligned right, values in column 1.
  int r = 0;
  for (const auto& row : rows) {
    auto* label = new QLabel(row.label, panel);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* value = new QLabel(QString::fromStdString(row.value), panel);
    value->setObjectName(row.name);
    value->setToolTip(row.hint);
    QFont bold = value->font();
    bold.setBold(true);
    value->setFont(bold);
    grid->addWidget(label, r, 0);
    grid->addWidget(value, r++, 1);
  }
  // Only the value column takes extra width, so the captions stay tight against it.
  grid->setColumnStretch(1, 1);
  column->addWidget(panel);

  column->addWidget(new QLabel(texts::SessionHeading, this));
  auto* header = new QHBoxLayout;
  auto* columns = new QLabel(texts::SessionColumns, this);
  // The same fixed font on the column line and the list keeps the session text under its headings.
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  columns->setFont(fixed);
  header->addWidget(columns, 1);
  auto* help = new QPushButton("Help", this);
  connect(help, &QPushButton::clicked, this, [this] { emit HelpRequested(80); });
  header->addWidget(help);
  column->addLayout(header);

  auto* list = new QListWidget(this);
  list->setObjectName("lb");
  list->setFont(fixed);
  list->setToolTip("Information about the sessions found on the disk");
  for (const auto& line : view.sessions) list->addItem(QString::fromStdString(line));
  // A double-click on a session line accepts and so closes the dialog.
  connect(list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  column->addWidget(list, 1);
  resize(420, 360);
}

void DiscInfoDialog::keyPressEvent(QKeyEvent* event) {
  // F1 is consumed here and never reaches QDialog. Every other key, such as Escape, keeps the
  // dialog's usual handling.
  if (event->key() == Qt::Key_F1) {
    emit HelpRequested(3);
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace ui
