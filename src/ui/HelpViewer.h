#pragma once
// The help viewer: the pages shipped with the program, with their contents,
// an index of keywords and a search over every page's text.

#include <QDialog>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;

namespace ui {

class HelpViewer : public QDialog {
  Q_OBJECT
 public:
  explicit HelpViewer(QWidget* parent = nullptr);
  void ShowTopic(int topic);
  void ShowIndex();
  // The page shown, by file name.
  QString CurrentPage() const;
  // Titles of the pages holding every word of text.
  QStringList Search(const QString& text);

 private:
  void Open(const QString& file);
  QTabWidget* tabs_;
  QListWidget *contents_, *index_, *results_;
  QLineEdit *indexFilter_, *searchText_;
  QTextBrowser* browser_;
};

}  // namespace ui
