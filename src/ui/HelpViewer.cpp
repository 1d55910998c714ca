/*
 * A help window that shows the HTML pages from the help folder in a text browser beside three
 * tabs: Contents (every page but the index), Index (keywords taken from the links on the index
 * page) and Search (pages whose plain text holds every typed word). Every list item keeps its
 * page's file name under Qt::UserRole, and clicking or activating an item passes that name to
 * Open, which sets the browser's source. ShowTopic and ShowIndex are the ways in from outside;
 * both switch tab first and then open a page, so the browser's history and Back button cover every
 * page shown.
 */
#include "ui/HelpViewer.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include "ui/HelpTopics.h"
#include "ui/ProgramIcon.h"

namespace ui {
namespace {

// Gives an empty string when the file cannot be opened, so a missing page yields no index keywords
// and matches no search.
QString ReadPage(const QString& file) {
  QFile f(HelpFolder() + file);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Turns the markup into the text a reader sees, so a search word is matched against the visible
// text and not against tag or attribute names.
QString PlainText(const QString& html) {
  QTextDocument doc;
  doc.setHtml(html);
  return doc.toPlainText();
}

}  // namespace

HelpViewer::HelpViewer(QWidget* parent) : QDialog(parent) {
  setObjectName("HelpViewer");
  setWindowTitle("Tallowick Backup! Help");
  setWindowIcon(ProgramIcon());
  setWindowFlag(Qt::WindowMinMaxButtonsHint);
  resize(860, 600);
  auto* column = new QVBoxLayout(this);
  auto* splitter = new QSplitter(this);
  tabs_ = new QTabWidget(splitter);
  tabs_->setObjectName("HelpTabs");

  contents_ = new QListWidget(tabs_);
  contents_->setObjectName("HelpContents");
  // Contents follows the order of HelpPages(). The index page is left out here because it has its
  // own tab.
  for (const auto& p : HelpPages()) {
    if (QLatin1String(p.file) == QLatin1String("index.html")) continue;
    auto* item = new QListWidgetItem(p.title, contents_);
    item->setData(Qt::UserRole, QString(p.file));
  }
  connect(contents_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* i) { Open(i->data(Qt::UserRole).toString()); });
  connect(contents_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* i) { Open(i->data(Qt::UserRole).toString()); });
  tabs_->addTab(contents_, "Contents");

  // The index's keywords are the links of the index page.
  auto* indexTab = new QWidget(tabs_);
  auto* indexColumn = new QVBoxLayout(indexTab);
  indexFilter_ = new QLineEdit(indexTab);
  indexFilter_->setObjectName("HelpIndexFilter");
  indexFilter_->setPlaceholderText("Type a keyword");
  index_ = new QListWidget(indexTab);
  index_->setObjectName("HelpIndex");
  // Group 1 is the target file before any '#', group 2 the fragment, which is dropped, and group 3
  // the link text. For example, <a href="backup.html#x">Backup</a> gives the keyword "Backup"
  // opening "backup.html". Only anchors written in exactly this form are picked up.
  static const QRegularExpression link(R"(<a href="([^"#]+)(#[^"]*)?">([^<]+)</a>)");
  for (auto m = link.globalMatch(ReadPage("index.html")); m.hasNext();) {
    const auto match = m.next();
    auto* item = new QListWidgetItem(match.captured(3), index_);
    item->setData(Qt::UserRole, match.captured(1));
  }
  // Hides each keyword that does not hold the typed text, ignoring case. Clearing the field shows
  // them all again, because every string contains the empty string.
  connect(indexFilter_, &QLineEdit::textChanged, this, [this](const QString& text) {
    for (int i = 0; i < index_->count(); ++i)
      index_->item(i)->setHidden(!index_->item(i)->text().contains(text, Qt::CaseInsensitive));
  });
  connect(index_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* i) { Open(i->data(Qt::UserRole).toString()); });
  connect(index_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* i) { Open(i->data(Qt::UserRole).toString()); });
  indexColumn->addWidget(indexFilter_);
  indexColumn->addWidget(index_);
  tabs_->addTab(indexTab, "Index");

  auto* searchTab = new QWidget(tabs_);
  auto* searchColumn = new QVBoxLayout(searchTab);
  auto* searchRow = new QHBoxLayout;
  searchText_ = new QLineEdit(searchTab);
  searchText_->setObjectName("HelpSearchText");
  searchText_->setPlaceholderText("Words to find");
  auto* find = new QPushButton("Find", searchTab);
  find->setObjectName("HelpFind");
  results_ = new QListWidget(searchTab);
  results_->setObjectName("HelpResults");
  // Results follow the order of HelpPages() and not the order Search returns them in; a page is
  // listed when its title is among the returned titles.
  auto search = [this] {
    results_->clear();
    const QStringList titles = Search(searchText_->text());
    for (const auto& p : HelpPages())
      if (titles.contains(p.title)) {
        auto* item = new QListWidgetItem(p.title, results_);
        item->setData(Qt::UserRole, QString(p.file));
      }
    // The placeholder item carries no file name, and the click handler below skips items whose
    // file is empty.
    if (titles.isEmpty()) results_->addItem("No page holds these words.");
  };
  connect(find, &QPushButton::clicked, this, search);
  connect(searchText_, &QLineEdit::returnPressed, this, search);
  connect(results_, &QListWidget::itemClicked, this, [this](QListWidgetItem* i) {
    if (const QString file = i->data(Qt::UserRole).toString(); !file.isEmpty()) Open(file);
  });
  searchRow->addWidget(searchText_);
  searchRow->addWidget(find);
  searchColumn->addLayout(searchRow);
  searchColumn->addWidget(results_);
  tabs_->addTab(searchTab, "Search");

  browser_ = new QTextBrowser(splitter);
  browser_->setObjectName("HelpBrowser");
  // Page names given to Open and the relative links inside pages are resolved against the help
  // folder; links to outside addresses are handed to the system.
  browser_->setSearchPaths({HelpFolder()});
  browser_->setOpenExternalLinks(true);
  splitter->addWidget(tabs_);
  splitter->addWidget(browser_);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({240, 620});
  column->addWidget(splitter, 1);
  auto* row = new QHBoxLayout;
  auto* back = new QPushButton("Back", this);
  back->setObjectName("HelpBack");
  connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  // Back is enabled only while the browser has history to go back to, and it starts disabled
  // because nothing has been shown yet.
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
  back->setEnabled(false);
  auto* close = new QPushButton("Close", this);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  row->addWidget(back);
  row->addStretch();
  row->addWidget(close);
  column->addLayout(row);
}

void HelpViewer::Open(const QString& file) { browser_->setSource(QUrl(file)); }

// Selects the Contents tab and marks the opened page's row. If the page is the index, which has no
// Contents row, the current row is left unchanged.
void HelpViewer::ShowTopic(int topic) {
  tabs_->setCurrentIndex(0);
  const HelpPage& page = PageOfTopic(topic);
  Open(page.file);
  for (int i = 0; i < contents_->count(); ++i)
    if (contents_->item(i)->data(Qt::UserRole).toString() == QLatin1String(page.file)) contents_->setCurrentRow(i);
}

void HelpViewer::ShowIndex() {
  tabs_->setCurrentIndex(1);
  Open("index.html");
}

// Keeps only the last segment of the source path; a source of "help/backup.html" gives
// "backup.html".
QString HelpViewer::CurrentPage() const { return browser_->source().path().section('/', -1); }

// Words are split on single spaces only, and a page matches when every word appears in its plain
// text as a substring, ignoring case. Every page is read from disk again on each call. Blank input
// returns an empty list without reading any page.
QStringList HelpViewer::Search(const QString& text) {
  const QStringList words = text.split(' ', Qt::SkipEmptyParts);
  QStringList titles;
  if (words.isEmpty()) return titles;
  for (const auto& p : HelpPages()) {
    const QString plain = PlainText(ReadPage(p.file));
    bool all = true;
    for (const auto& w : words) all = all && plain.contains(w, Qt::CaseInsensitive);
    if (all) titles << p.title;
  }
  return titles;
}

}  // namespace ui
