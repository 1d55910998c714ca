/*
 * Shows the monitor list with its file counts, a row of tool buttons and a context menu offering
 * the same commands, and three clickable status lines below. Every command only emits a signal;
 * the owner updates the view through ShowRows, AppendRow, SelectMonitor, SetPasteEnabled and the
 * three line setters. An event filter turns Return, Enter and Delete in the list into Edit and
 * Delete, and a click on the server value into ServerLineClicked. Paste starts disabled as both
 * button and menu action, and SetPasteEnabled keeps the two in step.
 */
#include "ui/MonitorPage.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/Art.h"

namespace ui {
namespace {

// Black is set explicitly, so a line that was red turns back when its state clears.
void Colour(QLabel* label, bool red) { label->setStyleSheet(red ? "color: #c0392b;" : "color: black;"); }

}  // namespace

MonitorPage::MonitorPage(QWidget* parent) : QWidget(parent) {
  setObjectName("pgBackup");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);

  list_ = new QTableWidget(0, 2, this);
  list_->setObjectName("JObList");
  list_->setHorizontalHeaderLabels({"Monitor Description", "Number of Backup files in this Monitor"});
  list_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  list_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  list_->verticalHeader()->hide();
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setAlternatingRowColors(true);
  list_->setToolTip("Right-click for options");
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The page filters the list's events to catch Return, Enter and Delete before the table handles
  // them.
  list_->installEventFilter(this);
  layout->addWidget(list_, 1);

  menu_ = new QMenu(this);
  menu_->setObjectName("JobMenu");
  menu_->addAction(Icon("document-properties", "view"), "View Monitor", this, &MonitorPage::ViewRequested);
  menu_->addAction(Icon("list-add", "add"), "Add Monitor", QKeySequence("Ctrl+A"), this, &MonitorPage::AddRequested);
  menu_->addAction(Icon("document-edit", "edit"), "Edit Monitor", QKeySequence("Ctrl+E"), this,
                   &MonitorPage::EditRequested);
  menu_->addAction(Icon("edit-delete", "delete"), "Delete Monitor", QKeySequence("Ctrl+D"), this,
                   &MonitorPage::DeleteRequested);
  menu_->addAction(Icon("edit-copy", "copy"), "Copy Monitor", QKeySequence("Ctrl+C"), this,
                   &MonitorPage::CopyRequested);
  pasteAction_ = menu_->addAction(Icon("edit-paste", "paste"), "Paste Monitor", QKeySequence("Ctrl+V"), this,
                                  &MonitorPage::PasteRequested);
  pasteAction_->setEnabled(false);
  // Add and Edit have no entry in the main menu: their keys work in the list.
  for (QAction* action : menu_->actions())
    if (action->shortcut() == QKeySequence("Ctrl+A") || action->shortcut() == QKeySequence("Ctrl+E")) {
      // The key works only while the list or one of its children has focus.
      action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      list_->addAction(action);
    }
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { menu_->popup(list_->viewport()->mapToGlobal(at)); });
  // Any cell's double-click emits EditRequested; the row and column arguments are dropped.
  connect(list_, &QTableWidget::cellDoubleClicked, this, &MonitorPage::EditRequested);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(new QLabel("Monitors :", this));
  // One button's text, the two names passed to Icon, and the signal it emits.
  struct B {
    const char *text, *theme, *own;
    void (MonitorPage::*signal)();
  };
  const B list[] = {{"View", "document-properties", "view", &MonitorPage::ViewRequested},
                    {"Add", "list-add", "add", &MonitorPage::AddRequested},
                    {"Delete", "edit-delete", "delete", &MonitorPage::DeleteRequested},
                    {"Edit", "document-edit", "edit", &MonitorPage::EditRequested},
                    {"Paste", "edit-paste", "paste", &MonitorPage::PasteRequested},
                    {"Copy", "edit-copy", "copy", &MonitorPage::CopyRequested}};
  for (const auto& b : list) {
    // Tool buttons take only the room their text needs: the row must fit
    // beside the command bars in the window's width.
    auto* button = new QToolButton(this);
    button->setIcon(Icon(b.theme, b.own));
    button->setText(b.text);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Object names come from the text, such as "PasteButton".
    button->setObjectName(QStringLiteral("%1Button").arg(b.text));
    connect(button, &QToolButton::clicked, this, b.signal);
    buttons->addWidget(button);
    // Member pointers are compared to find the single Paste entry, so SetPasteEnabled can reach
    // its button later.
    if (b.signal == &MonitorPage::PasteRequested) pasteButton_ = button;
  }
  pasteButton_->setEnabled(false);
  buttons->addStretch();
  layout->addLayout(buttons);

  // Each line: a caption and a picture that open its dialog, and the value.
  auto* lines = new QGridLayout;
  lines->setColumnStretch(2, 1);
  // Builds one status row: a picture in column 0, a caption link in column 1 and the value in
  // column 2, with the picture and caption emitting the same signal; the value label is returned
  // for the setters.
  auto line = [&](int row, const char* theme, const char* own, const QString& caption, const char* valueName,
                  void (MonitorPage::*clicked)()) {
    auto* picture = new QPushButton(Icon(theme, own), QString(), this);
    picture->setFlat(true);
    picture->setCursor(Qt::PointingHandCursor);
    connect(picture, &QPushButton::clicked, this, clicked);
    lines->addWidget(picture, row, 0);
    QLabel* value = new QLabel(this);
    value->setObjectName(valueName);
    // With no caption, the value spans columns 1 and 2 and receives clicks itself through the
    // event filter.
    if (!caption.isEmpty()) {
      auto* link = new QPushButton(caption, this);
      link->setFlat(true);
      link->setCursor(Qt::PointingHandCursor);
      link->setStyleSheet("text-align: left; padding: 2px;");
      connect(link, &QPushButton::clicked, this, clicked);
      lines->addWidget(link, row, 1);
      lines->addWidget(value, row, 2);
    } else {
      // The server line's value is its own caption.
      value->setCursor(Qt::PointingHandCursor);
      value->installEventFilter(this);
      value->setProperty("opens", row);
      lines->addWidget(value, row, 1, 1, 2);
    }
    return value;
  };
  snapshot_ = line(0, "camera-photo", "snapshot", "System Snapshot Backup :", "labelsnapshot",
                   &MonitorPage::SnapshotLineClicked);
  email_ = line(1, "mail-message", "mail", "Email Backup :", "lableemail", &MonitorPage::EmailLineClicked);
  server_ = line(2, "network-server", "server", QString(), "Label33", &MonitorPage::ServerLineClicked);
  layout->addLayout(lines);
}

bool MonitorPage::eventFilter(QObject* watched, QEvent* event) {
  // Any mouse release on the server value counts as a click; the event is consumed.
  if (watched == server_ && event->type() == QEvent::MouseButtonRelease) {
    emit ServerLineClicked();
    return true;
  }
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Both Return keys edit, and the event is consumed so the table does not act on it too.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      emit EditRequested();
      return true;
    }
    if (key == Qt::Key_Delete) {
      emit DeleteRequested();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MonitorPage::ShowRows(const std::vector<engine::MonitorRow>& rows) {
  // The selection is kept by index and clamped to the new size; for example, row 4 selected and 3
  // new rows selects row 2. An empty list gives -1, which SelectMonitor ignores.
  const int selected = SelectedMonitor();
  list_->setRowCount(0);
  for (const auto& row : rows) AppendRow(row);
  SelectMonitor(std::min(selected, list_->rowCount() - 1));
}

void MonitorPage::AppendRow(const engine::MonitorRow& row) {
  const int r = list_->rowCount();
  list_->insertRow(r);
  list_->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(row.description)));
  auto* count = new QTableWidgetItem(QString::number(row.count));
  count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  list_->setItem(r, 1, count);
}

// currentRow is -1 with no selection; the clamp makes it 0, so after ShowRows the first row is
// selected whenever nothing was.
int MonitorPage::SelectedMonitor() const { return std::max(0, list_->currentRow()); }

void MonitorPage::SelectMonitor(int n) {
  // Out-of-range numbers, including -1, leave the selection as it is.
  if (n >= 0 && n < list_->rowCount()) list_->selectRow(n);
}

void MonitorPage::SetPasteEnabled(bool enabled) {
  // Button and menu action always change together.
  pasteButton_->setEnabled(enabled);
  pasteAction_->setEnabled(enabled);
}

void MonitorPage::SetSnapshotLine(const QString& value, bool red) {
  snapshot_->setText(value);
  Colour(snapshot_, red);
}
void MonitorPage::SetEmailLine(const QString& value, bool red) {
  email_->setText(value);
  Colour(email_, red);
}
void MonitorPage::SetServerLine(const QString& value, bool red) {
  server_->setText(value);
  Colour(server_, red);
}

}  // namespace ui
