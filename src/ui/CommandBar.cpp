/*
 * A collapsible bar made of a checkable header button and a body widget holding the items. The
 * header's check state is the expanded state: a click shows or hides the body and emits
 * HeaderClicked. SetExpanded changes both the check state and the body without emitting anything,
 * since setChecked does not emit clicked.
 */
#include "ui/CommandBar.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace ui {

CommandBar::CommandBar(const QString& title, const QIcon& icon, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 2);
  layout->setSpacing(0);
  header_ = new QToolButton(this);
  header_->setObjectName("BarHeader");
  header_->setText(title);
  header_->setIcon(icon);
  header_->setCheckable(true);
  // Bars start expanded, matching the visible body.
  header_->setChecked(true);
  header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  layout->addWidget(header_);
  body_ = new QWidget(this);
  body_->setObjectName("BarBody");
  items_ = new QVBoxLayout(body_);
  items_->setContentsMargins(4, 3, 4, 3);
  items_->setSpacing(1);
  layout->addWidget(body_);
  // A click both opens the bar and, for a section's bar, shows the section.
  connect(header_, &QToolButton::clicked, this, [this](bool checked) {
    body_->setVisible(checked);
    emit HeaderClicked();
  });
}

QToolButton* CommandBar::AddItem(const QString& text, const QIcon& icon, const char* name) {
  auto* item = new QToolButton(body_);
  item->setObjectName(name);
  // A dynamic property that marks the button as a bar item, which a style sheet can match.
  item->setProperty("barItem", true);
  item->setText(text);
  item->setIcon(icon);
  item->setAutoRaise(true);
  item->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  items_->addWidget(item);
  return item;
}

// Added to the body's layout, so the widget hides with the bar.
void CommandBar::AddWidget(QWidget* widget) { items_->addWidget(widget); }

void CommandBar::SetExpanded(bool expanded) {
  // Both are set together because setChecked alone does not run the clicked handler that shows or
  // hides the body.
  header_->setChecked(expanded);
  body_->setVisible(expanded);
}

bool CommandBar::Expanded() const { return header_->isChecked(); }

}  // namespace ui
