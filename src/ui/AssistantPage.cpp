/*
 * Builds the "What to Back up" page from two tick lists and a grid of application-data sections.
 * Selecting a row calls the assistant's click method and then copies its label and hint strings
 * into the side labels. Ticking writes straight into the assistant's myData and systemFolders
 * arrays by row number. ShowLists copies the assistant's ticks and folders back into the items
 * with filling_ set, so those changes are not echoed back. The rows are created once, in the order
 * of MyDataList and SystemFoldersList, so a row number is always the data-set index.
 */
#include "ui/AssistantPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/Art.h"
#include "ui/HelpTopics.h"

namespace ui {
namespace {

// The tooltip for an entry whose folder is empty on this computer.
constexpr const char* NotHere = "Not on this computer: \"Apply\" passes it over.";

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

AssistantPage::AssistantPage(sources::TAssistant& assistant, QWidget* parent) : QWidget(parent), assistant_(assistant) {
  setObjectName("pgAssist");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("JvTabBar2");
  layout->addWidget(tabs_);
  tabs_->addTab(
      ListPage("pgUserData", "MyData", "myDataLabel", "MyDataHint", "JvXPButton15", myData_, myDataLabel_, myDataHint_),
      "My Data");
  tabs_->addTab(ListPage("pgSystemFolders", "MySystemData", "MySystemDataLabel", "MySystemDataHint", "SystemApply",
                         system_, systemLabel_, systemHint_),
                "System Folders");
  tabs_->addTab(AppDataPage(), "Application Data");

  // One row per data-set entry, in order. The handlers below and ShowLists turn row numbers into
  // indexes into the assistant's arrays with no other mapping.
  for (std::size_t i = 0; i < sources::MyDataList.size(); ++i)
    new QListWidgetItem(sources::MyDataList[i].listText, myData_);
  for (std::size_t i = 0; i < sources::SystemFoldersList.size(); ++i)
    new QListWidgetItem(sources::SystemFoldersList[i].listText, system_);

  connect(myData_, &QListWidget::currentRowChanged, this, [this](int row) {
    // The row is -1 when the list has no current item, and the assistant is asked only about real
    // rows.
    if (row < 0) return;
    // The click method sets the assistant's label and hint strings, which are read on the next two
    // lines.
    assistant_.MyDataClick(std::size_t(row));
    myDataLabel_->setText(Q(assistant_.myDataLabel));
    myDataHint_->setText(Q(assistant_.myDataHint));
  });
  connect(system_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row < 0) return;
    assistant_.MySystemDataClick(std::size_t(row));
    systemLabel_->setText(Q(assistant_.systemLabel));
    systemHint_->setText(Q(assistant_.systemHint));
  });
  // Ticks go to the core as they are made; only "Apply" writes them.
  connect(myData_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // ShowLists sets check states and colours, and each of those emits itemChanged. The filling_
    // guard keeps those calls from being written back as if the user had ticked.
    if (!filling_) assistant_.myData[std::size_t(myData_->row(item))] = item->checkState() == Qt::Checked;
  });
  connect(system_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!filling_) assistant_.systemFolders[std::size_t(system_->row(item))] = item->checkState() == Qt::Checked;
  });
  ShowLists();
}

// Builds one tab: the list at stretch 3 beside a column of label, hint and Apply at stretch 2. The
// widgets it creates come back through the reference parameters, so the caller's member pointers
// are set. Both tabs' Apply buttons emit the same ApplyRequested.
QWidget* AssistantPage::ListPage(const char* pageName, const char* listName, const char* labelName,
                                 const char* hintName, const char* applyName, QListWidget*& list, QLabel*& label,
                                 QLabel*& hint) {
  auto* page = new QWidget(tabs_);
  page->setObjectName(pageName);
  auto* row = new QHBoxLayout(page);
  list = new QListWidget(page);
  list->setObjectName(listName);
  list->setToolTip("Ticked folders become folder monitors when you click \"Apply\"");
  row->addWidget(list, 3);
  auto* side = new QVBoxLayout;
  label = new QLabel(page);
  label->setObjectName(labelName);
  label->setStyleSheet("font-weight: bold; color: #1f5f8b;");
  label->setWordWrap(true);
  hint = new QLabel("Click an entry to see what it backs up. Tick the ones you want and click \"Apply\".", page);
  hint->setObjectName(hintName);
  hint->setWordWrap(true);
  hint->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  side->addWidget(label);
  side->addWidget(hint, 1);
  auto* apply = new QPushButton(Icon("dialog-ok-apply", "apply"), "Apply", page);
  apply->setObjectName(applyName);
  apply->setToolTip("Add a folder monitor for every ticked entry");
  // A signal-to-signal connection: the page itself only announces the click.
  connect(apply, &QPushButton::clicked, this, &AssistantPage::ApplyRequested);
  side->addWidget(apply, 0, Qt::AlignRight);
  row->addLayout(side, 2);
  return page;
}

QWidget* AssistantPage::AppDataPage() {
  auto* page = new QWidget(tabs_);
  page->setObjectName("pgAppData");
  auto* grid = new QGridLayout(page);
  // Parallel arrays read with the section number i. They follow AppDataSections' order and need as
  // many entries as it has.
  void (AssistantPage::*opens[])() = {&AssistantPage::SnapshotSetupRequested, &AssistantPage::AutomaticFoldersRequested,
                                      &AssistantPage::EmailRequested, &AssistantPage::ManualFoldersRequested};
  const char* texts[] = {"Save this computer's set-up (its configuration, packages and services) with every backup.",
                         "Choose folders where your applications keep their settings.",
                         "Find your mail programs and back up their mail.",
                         "Choose an installed application and the folders it keeps its data in."};
  const char* names[] = {"SnapshotSetupButton", "AutoFoldersButton", "EmailButton", "ManualFoldersButton"};
  for (std::size_t i = 0; i < sources::AppDataSections.size(); ++i) {
    const auto& section = sources::AppDataSections[i];
    auto* box = new QGroupBox(section.caption, page);
    // F1 on the section's button opens the page its help icon opens.
    SetHelpTopic(box, section.helpTopic);
    auto* l = new QVBoxLayout(box);
    auto* text = new QLabel(texts[i], box);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    l->addWidget(text, 1);
    auto* buttons = new QHBoxLayout;
    auto* help = new QToolButton(box);
    help->setIcon(Icon("help-contents", "help"));
    help->setAutoRaise(true);
    help->setToolTip("Help on this section");
    // The topic is copied into the lambda, so the click does not depend on the section reference
    // after the loop.
    connect(help, &QToolButton::clicked, this, [this, topic = section.helpTopic] { emit HelpRequested(topic); });
    auto* open = new QPushButton(section.button, box);
    open->setObjectName(names[i]);
    connect(open, &QPushButton::clicked, this, opens[i]);
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(open);
    l->addLayout(buttons);
    // Two boxes per row: sections 0 and 1 go to row 0, columns 0 and 1, and sections 2 and 3 go to
    // row 1.
    grid->addWidget(box, int(i / 2), int(i % 2));
  }
  return page;
}

void AssistantPage::ShowLists() {
  // Held for the whole refill so the itemChanged handlers ignore every programmatic change made
  // below.
  filling_ = true;
  auto show = [](QListWidgetItem* item, bool ticked, const std::string& folder) {
    // OR-ing the flag keeps the item's other flags, so a repeated call is harmless.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    // An entry this computer has no folder for stays tickable (the ticks
    // are kept for the next start) but looks unavailable.
    item->setForeground(folder.empty() ? QColor("#9aa8b4") : QColor());
    item->setToolTip(folder.empty() ? QString(NotHere) : Q(folder));
  };
  // item(i) relies on the rows the constructor created in the same order.
  for (std::size_t i = 0; i < sources::MyDataList.size(); ++i)
    show(myData_->item(int(i)), assistant_.myData[i], assistant_.MyDataFolder(i));
  for (std::size_t i = 0; i < sources::SystemFoldersList.size(); ++i)
    show(system_->item(int(i)), assistant_.systemFolders[i], assistant_.SystemFolder(i));
  filling_ = false;
}

}  // namespace ui
