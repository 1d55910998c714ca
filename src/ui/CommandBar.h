#pragma once
// One collapsible command bar of the left pane: a header that opens and
// closes it (and may switch the section), and a column of commands or any
// widget below it.

#include <QIcon>
#include <QString>
#include <QWidget>

class QToolButton;
class QVBoxLayout;

namespace ui {

class CommandBar : public QWidget {
  Q_OBJECT
 public:
  CommandBar(const QString& title, const QIcon& icon, QWidget* parent = nullptr);

  // A command line in the bar; its objectName is `name`.
  QToolButton* AddItem(const QString& text, const QIcon& icon, const char* name);
  void AddWidget(QWidget* widget);
  void SetExpanded(bool expanded);
  bool Expanded() const;
  QToolButton* Header() const { return header_; }

 signals:
  // The header was clicked: the bar's own section may be shown.
  void HeaderClicked();

 private:
  QToolButton* header_;
  QWidget* body_;
  QVBoxLayout* items_;
};

}  // namespace ui
