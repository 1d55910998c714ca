/*
 * A main window that is both the program's screen and the port through which the engine core
 * reports to the user. Worker-thread calls reach the GUI thread either by blocking until the user
 * answers (messages, questions, passwords) or by posting and returning at once (status, progress,
 * light, totals). The window is built in the constructor, but the Restore and assistant pages,
 * monitors, scheduler and sources exist only after Start has run the core. Because of this,
 * anything posted before then that depends on them is guarded or skipped. Timers drive the clock
 * and schedule alarm, a recount each minute, disc polling and a delayed restore. UpdateCommands
 * enables or disables the commands according to the worker's state after each change.
 */
#include "ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include "disc/BurnerModule.h"
#include "engine/Operation.h"
#include "ui/ActivityLight.h"
#include "ui/Art.h"
#include "ui/AssistantPage.h"
#include "ui/BackupSources.h"
#include "ui/CatalogPage.h"
#include "ui/CommandBar.h"
#include "ui/Dialogs.h"
#include "ui/DiscWriter.h"
#include "ui/MonitorPage.h"
#include "ui/RestorePageWidget.h"
#include "ui/SchedulePanel.h"
#include "ui/SystemLogPage.h"

namespace ui {
namespace {

// Copies the bytes using the view's length rather than relying on a terminator, so a string_view
// pointing into a longer buffer converts correctly.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Runs f on the window's (GUI) thread and waits for it: a question from the
// worker waits there for its answer.
template <class F>
void OnGuiAndWait(QObject* window, F&& f) {
  // On the GUI thread the call runs directly, because a blocking queued call to an object on the
  // current thread would wait for itself forever. Since the caller waits, the lambda may safely
  // capture locals by reference.
  if (QThread::currentThread() == window->thread())
    f();
  else
    QMetaObject::invokeMethod(window, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

// Runs f on the GUI thread later; the caller goes on at once.
template <class F>
void Post(QObject* window, F&& f) {
  // The caller returns before f runs, so f must own copies of what it uses; the callers below
  // capture by value for that reason.
  QMetaObject::invokeMethod(window, std::forward<F>(f), Qt::QueuedConnection);
}

const char* const StyleSheet = R"(
QMainWindow, #JvPageList2, #Panel3 { background: white; }
#Panel1 { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1f5f8b, stop:1 #3b8fc4); }
#InfoText { color: white; font-weight: bold; padding-right: 10px; }
#Panel5 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f3a33a, stop:1 #fbe3bf); }
#JvPanel1, #LeftColumn { background: #eef3f8; }
#BarHeader { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4d9bd0, stop:1 #2a74a8);
  color: white; font-weight: bold; border: none; border-radius: 4px; padding: 4px 6px; text-align: left; }
#BarBody { background: white; border: 1px solid #c9d9e8; border-top: none; }
QToolButton[barItem="true"] { color: #1a4a6e; padding: 1px 2px; border: none; text-align: left; }
QToolButton[barItem="true"]:hover { background: #e3eef8; }
QToolButton[barItem="true"]:disabled { color: #9aa8b4; }
#Label6 { font-size: 15pt; font-weight: bold; color: #1f5f8b; }
#SectionInfo { color: #444; }
#JvPanel5 { background: #eef3f8; border-top: 1px solid #c9d9e8; }
)";

}  // namespace

MainWindow::MainWindow(std::vector<std::string> arguments, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs) {
  // The check is case-sensitive and looks only at the last four characters: "backup.HKN" sets the
  // flag, "backup.hkn" does not. When the flag is set, Start opens the Restore section.
  for (const auto& a : arguments)
    if (a.size() >= 4 && a.compare(a.size() - 4, 4, ".HKN") == 0) startedWithArchive_ = true;
  // The writer comes at its step of the start-up, after the ">>> SELECTING"
  // line, and is asked for the drive's state at its own.
  engine::TProgramCore::Hooks hooks;
  // Hooks are set up before core_ exists, and each one runs only when the core calls it back.
  hooks.selectDrive = [this](const std::string&) { StartDiscWriter(); };
  hooks.probeDrive = [this] {
    if (disc_) disc_->Module().ProbeDrive();
  };
  core_ = std::make_unique<engine::TProgramCore>(*this, std::move(arguments), std::move(hooks));
  core_->OfferSettingsBackup(true);
  setObjectName("MainForm");
  setWindowTitle("Tallowick Backup! 5.1");
  setWindowIcon(SectionPicture(0, 64));
  BuildWindow();
  BuildMenus();
  setStyleSheet(StyleSheet);
  resize(788, 588);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(788 / 2, 588 / 2));

  // Any failure reported by the worker is shown as a message with an empty title.
  worker_.OnFailure([this](const std::string& what) { ShowMessage({}, what); });
  connect(&worker_, &Worker::Started, this, &MainWindow::UpdateCommands);
  // When a close was put off until the work stopped, the window closes now and the recount is
  // skipped. Otherwise a recount flagged as pending runs once the worker is free.
  connect(&worker_, &Worker::Finished, this, [this] {
    UpdateCommands();
    if (closeWhenIdle_) {
      close();
      return;
    }
    if (recountPending_) RecountMonitors();
  });
  // Ticking more than once a second means the HH:mm:ss clock never skips a second.
  clockTimer_.setInterval(450);
  connect(&clockTimer_, &QTimer::timeout, this, &MainWindow::ClockTick);
  joblistTimer_.setInterval(60'000);
  connect(&joblistTimer_, &QTimer::timeout, this, [this] {
    RecountMonitors();
    RefreshSchedule();
  });
  // "Dedicate Writer to Task": a new disc in the writer is noticed.
  discStatusTimer_.setInterval(5'000);
  connect(&discStatusTimer_, &QTimer::timeout, this, [this] {
    // A disc check is skipped while work is running, so it never cuts into a run that uses the
    // writer.
    if (disc_ && !worker_.Busy()) disc_->Module().DiskStatusTick();
  });
  restoreTimer_.setSingleShot(true);
  connect(&restoreTimer_, &QTimer::timeout, this, [this] { RestoreOnWorker(true); });
}

// The worker is stopped and joined before the core shuts down, so no work is still running against
// the core. shutDown_ stops a second shutdown after closeEvent has already done one.
MainWindow::~MainWindow() {
  worker_.RequestStop();
  worker_.Join();
  if (!shutDown_ && core_) core_->Shutdown();
}

// The order here matters. Settings are read only after core_->Start, and sources_ must exist
// before restorePage_ because restorePage_ takes its launcher.
void MainWindow::Start() {
  core_->Start();
  auto& ini = core_->Settings();
  folderMonitors_ = std::make_unique<settings::FolderMonitors>(ini, *this);
  monitorList_ = std::make_unique<engine::MonitorList>(ini, core_->WorkingFolder(), *this);
  // Recounted every minute while the program runs: the trees are kept and
  // only what changed is read again.
  monitorList_->WatchFolders([this](const std::string& line) { core_->DeviceLog().Append(line); });
  scheduler_ = std::make_unique<engine::TScheduler>(ini);
  sources_ = std::make_unique<BackupSources>(*this);
  restorePage_ = std::make_unique<restore::TRestorePage>(restore::TRestorePage::Services{
      *this, ini, core_->WorkingFolder(), [this](const std::string& line) { core_->DeviceLog().Append(line); }, this,
      &sources_->Launcher()});
  // Restore is inserted at index int(Section::Restore) and the assistant at int(Section::Assist).
  // This places them between the three pages added in BuildWindow so that stack indices match
  // Section values, which ShowSection and the detail pages depend on.
  restoreView_ = new RestorePageWidget(*restorePage_, dialogs_, pages_);
  pages_->insertWidget(int(Section::Restore), restoreView_);
  connect(restoreView_, &RestorePageWidget::TotalsChanged, this, &MainWindow::ShowRestoreTotals);
  connect(restoreView_, &RestorePageWidget::RestoreKeptSnapshotRequested, this, [this](const QString& name) {
    RunWork(engine::Operation::Restore,
            [this, n = name.toStdString()](std::stop_token) { restorePage_->RestoreKeptSnapshot(n); });
  });
  pages_->insertWidget(int(Section::Assist), sources_->Page());
  sources_->LoadTicks();
  ShowIndicators(true);
  schedulePanel_->Load(ini);
  ShowSection(startedWithArchive_ ? Section::Restore : Section::Backup);
  if (startedWithArchive_) Bar("JvXPBar4")->SetExpanded(true);
  clockTimer_.start();
  ClockTick();
  UpdateCommands();
  // Asked once the window is up, so the question has a window to sit on.
  QTimer::singleShot(0, this, [this] {
    if (core_->AskForInterruptedBackup()) BackupNow(std::nullopt);
  });
}

void MainWindow::BuildWindow() {
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* banner = new QFrame(central);
  banner->setObjectName("Panel1");
  banner->setFixedHeight(39);
  auto* bannerRow = new QHBoxLayout(banner);
  bannerRow->setContentsMargins(0, 0, 0, 0);
  auto* picture = new QLabel(banner);
  picture->setObjectName("BannerPicture");
  picture->setPixmap(BannerPicture(39));
  bannerRow->addWidget(picture);
  infoText_ = new QLabel(banner);
  infoText_->setObjectName("InfoText");
  infoText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  infoText_->setMinimumWidth(10);
  bannerRow->addWidget(infoText_, 1);
  column->addWidget(banner);
  auto* strip = new QFrame(central);
  strip->setObjectName("Panel5");
  strip->setFixedHeight(9);
  column->addWidget(strip);

  auto* splitter = new QSplitter(Qt::Horizontal, central);
  splitter->setObjectName("Splitter");
  splitter->setChildrenCollapsible(false);
  splitter->addWidget(BuildLeftPane());
  auto* right = new QWidget(splitter);
  auto* rightColumn = new QVBoxLayout(right);
  rightColumn->setContentsMargins(0, 0, 0, 0);
  rightColumn->setSpacing(0);
  auto* header = new QFrame(right);
  header->setObjectName("Panel3");
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(10, 8, 10, 4);
  sectionPicture_ = new QLabel(header);
  sectionPicture_->setObjectName("MenuPic");
  sectionPicture_->setFixedSize(48, 48);
  headerRow->addWidget(sectionPicture_, 0, Qt::AlignTop);
  auto* headerText = new QVBoxLayout;
  sectionTitle_ = new QLabel(header);
  sectionTitle_->setObjectName("Label6");
  sectionInfo_ = new QLabel(header);
  sectionInfo_->setObjectName("SectionInfo");
  sectionInfo_->setWordWrap(true);
  headerText->addWidget(sectionTitle_);
  headerText->addWidget(sectionInfo_);
  headerRow->addLayout(headerText, 1);
  auto* help = new QToolButton(header);
  help->setObjectName("Image17");
  help->setIcon(Icon("help-contents", "help"));
  help->setIconSize({24, 24});
  help->setAutoRaise(true);
  help->setToolTip("Help on this section");
  connect(help, &QToolButton::clicked, this, [this] {
    // One topic per section, indexed by int(CurrentSection()), so the order must follow the
    // Section values.
    static const int topics[] = {170, 190, 210, 220, 180};
    ShowHelpTopic(topics[int(CurrentSection())]);
  });
  headerRow->addWidget(help, 0, Qt::AlignTop);
  rightColumn->addWidget(header);

  pages_ = new QStackedWidget(right);
  pages_->setObjectName("JvPageList2");
  monitorPage_ = new MonitorPage(pages_);
  catalogPage_ = new CatalogPage(pages_);
  logPage_ = new SystemLogPage(pages_);
  // The Restore page (index 1) and the assistant (index 4) need the core's
  // state and join at start-up.
  pages_->addWidget(monitorPage_);
  pages_->addWidget(catalogPage_);
  pages_->addWidget(logPage_);
  rightColumn->addWidget(pages_, 1);
  splitter->addWidget(right);
  splitter->setStretchFactor(1, 1);
  // The left width matches the left pane's minimum width of 244, and the right pane takes any
  // extra width because of its stretch factor.
  splitter->setSizes({244, 544});
  column->addWidget(splitter, 1);
  column->addWidget(BuildStatusBar());
  setCentralWidget(central);

  connect(monitorPage_, &MonitorPage::ViewRequested, this, &MainWindow::EditMonitor);
  connect(monitorPage_, &MonitorPage::EditRequested, this, &MainWindow::EditMonitor);
  connect(monitorPage_, &MonitorPage::AddRequested, this, &MainWindow::AddMonitor);
  connect(monitorPage_, &MonitorPage::DeleteRequested, this, &MainWindow::DeleteMonitor);
  connect(monitorPage_, &MonitorPage::CopyRequested, this, &MainWindow::CopyMonitor);
  connect(monitorPage_, &MonitorPage::PasteRequested, this, &MainWindow::PasteMonitor);
  connect(monitorPage_, &MonitorPage::ServerLineClicked, this, &MainWindow::OpenNetworkServer);
  connect(monitorPage_, &MonitorPage::SnapshotLineClicked, this, [this] { sources_->OpenSnapshotSetup(); });
  connect(monitorPage_, &MonitorPage::EmailLineClicked, this, [this] { sources_->OpenEmail(); });
  connect(catalogPage_, &CatalogPage::ItemClicked, this, &MainWindow::CatalogItemClicked);
  connect(logPage_, &SystemLogPage::ClearRequested, this, &MainWindow::ClearLog);
}

QWidget* MainWindow::BuildLeftPane() {
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("JvPanel1");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setMinimumWidth(244);
  auto* inner = new QWidget(scroll);
  inner->setObjectName("LeftColumn");
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(4, 4, 4, 4);
  column->setSpacing(3);
  // Each bar is also kept in bars_ so that Bar() can find it later by object name.
  auto bar = [&](const char* name, const QString& title, const QIcon& icon) {
    auto* b = new CommandBar(title, icon, inner);
    b->setObjectName(name);
    column->addWidget(b);
    bars_.push_back(b);
    return b;
  };

  auto* details = bar("DetailsBar", "Details", Icon("dialog-information", "details"));
  detailPages_ = new QStackedWidget(details);
  detailPages_->setObjectName("DetailPageList");
  // Detail pages are added in Section order, so ShowSection can select the matching one with the
  // same index it uses for pages_.
  auto detailPage = [&](const char* name, const QString& heading) {
    auto* page = new QWidget(detailPages_);
    page->setObjectName(name);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(2, 2, 2, 2);
    l->setSpacing(2);
    auto* h = new QLabel(heading, page);
    h->setStyleSheet("font-weight: bold; color: #1f5f8b;");
    l->addWidget(h);
    detailPages_->addWidget(page);
    return l;
  };
  auto value = [](QVBoxLayout* l, const QString& caption, const char* name) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(caption));
    auto* v = new QLabel;
    v->setObjectName(name);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(v, 1);
    l->addLayout(row);
    return v;
  };
  auto* backupDetails = detailPage("pgBackupDetails", "Next Backup Summary");
  totalFiles_ = value(backupDetails, "Total Files Found   : ", "TotalFilesFound");
  totalSize_ = value(backupDetails, "Total Backup Size :", "TotalBackupSize");
  auto* excluding = new QLabel("(Excluding Duplicate Files)");
  excluding->setStyleSheet("color: #666;");
  backupDetails->addWidget(excluding);
  nextBackup_ = new QLabel;
  nextBackup_->setObjectName("NextBackup");
  nextBackup_->setWordWrap(true);
  backupDetails->addWidget(nextBackup_);
  auto* restoreDetails = detailPage("pgRestoreDetails", "Archive Summary");
  archiveFiles_ = value(restoreDetails, "Total Files In Archive : ", "Label9");
  archiveSelected_ = value(restoreDetails, "Files Selected :", "Label11");
  archiveBytes_ = value(restoreDetails, "Total ByteSize : ", "Label7");
  archiveBytesSelected_ = value(restoreDetails, "ByteSize Selected : ", "Label4");
  auto* catalogDetails = detailPage("pgCatalogDetails", "Catalog Summary");
  // The three catalog labels are created through pointers to the members, so each member points at
  // its new label once the loop ends.
  for (QLabel** label : {&catalogBackedUp_, &catalogDestination_, &catalogFiles_}) {
    *label = new QLabel;
    (*label)->setWordWrap(true);
    catalogDetails->addWidget(*label);
  }
  catalogBackedUp_->setObjectName("CatalogBackedUp");
  catalogDestination_->setObjectName("CatalogDestination");
  catalogFiles_->setObjectName("CatalogFiles");
  logCount_ = value(detailPage("pgLogSummary", "System Log"), "Lines :", "LogLines");
  detailPage("pgAssistDetails", "What to Back up");
  details->AddWidget(detailPages_);

  auto* backup = bar("BackupBar", "Backup", Icon("document-save", "backup"));
  connect(backup, &CommandBar::HeaderClicked, this, [this] { ShowSection(Section::Backup); });
  connect(backup->AddItem("Folder Monitors", Icon("folder", "folder"), "FolderMonitorsItem"), &QToolButton::clicked,
          this, [this] { ShowSection(Section::Backup); });
  connect(backup->AddItem("What to Backup .....", Icon("system-search", "assist"), "WhatToBackupItem"),
          &QToolButton::clicked, this, [this] { ShowSection(Section::Assist); });
  auto* now = backup->AddItem("Write a Backup Now", Icon("document-save", "backup"), "BackupNowItem");
  connect(now, &QToolButton::clicked, this, [this] { BackupNow(std::nullopt); });
  auto* full = backup->AddItem("Write a Full Backup Now", Icon("document-save-as", "backup"), "FullBackupNowItem");
  // Write a Backup Now passes no run type, while the full command passes run type 0.
  connect(full, &QToolButton::clicked, this, [this] { BackupNow(0); });
  auto* snapshot = backup->AddItem("Take a System Snapshot Now", Icon("camera-photo", "snapshot"), "SnapshotNowItem");
  connect(snapshot, &QToolButton::clicked, this, [this] { sources_->TakeSnapshotNow(); });
  // These three are the commands UpdateCommands enables only when the window is idle.
  startCommands_ = {now, full, snapshot};

  auto* catalog = bar("CatalogBar", "Catalog", Icon("x-office-address-book", "catalog"));
  connect(catalog, &CommandBar::HeaderClicked, this, [this] { OpenCatalog(true); });
  connect(catalog->AddItem("Backup Catalog", Icon("x-office-address-book", "catalog"), "BackupCatalogItem"),
          &QToolButton::clicked, this, [this] { OpenCatalog(false); });
  restoreArchiveItem_ = catalog->AddItem("Restore Archive", Icon("document-revert", "restore"), "CatalogRestoreItem");
  // Stays disabled at first; only code outside this builder can enable it.
  restoreArchiveItem_->setEnabled(false);
  connect(restoreArchiveItem_, &QToolButton::clicked, this, &MainWindow::RestoreFromCatalog);
  connect(catalog->AddItem("View System Log", Icon("text-x-generic", "log"), "ViewSystemLogItem"),
          &QToolButton::clicked, this, &MainWindow::ViewSystemLog);
  catalog->SetExpanded(false);

  auto* restore = bar("JvXPBar4", "Restore", Icon("document-revert", "restore"));
  connect(restore, &CommandBar::HeaderClicked, this, [this] { ShowSection(Section::Restore); });
  restoreItems_[0] = restore->AddItem("Load Archive", Icon("document-open", "open"), "LoadArchiveItem");
  restoreItems_[1] = restore->AddItem("Restore Archive", Icon("document-revert", "restore"), "RestoreArchiveItem");
  restoreItems_[2] = restore->AddItem("Close Archive", Icon("window-close", "close"), "CloseArchiveItem");
  restoreItems_[3] =
      restore->AddItem("Restore System Snapshot", Icon("camera-photo", "snapshot"), "RestoreSnapshotItem");
  connect(restoreItems_[0], &QToolButton::clicked, this, &MainWindow::LoadArchive);
  connect(restoreItems_[1], &QToolButton::clicked, this, &MainWindow::RestoreArchive);
  connect(restoreItems_[2], &QToolButton::clicked, this, &MainWindow::CloseArchive);
  connect(restoreItems_[3], &QToolButton::clicked, this, &MainWindow::RestoreSnapshotFromArchive);
  momentItem_ = restore->AddItem("Restore a Moment...", Icon("document-open-recent", "restore"), "RestoreMomentItem");
  connect(momentItem_, &QToolButton::clicked, this, &MainWindow::OpenMomentRestore);
  restore->SetExpanded(false);

  auto* schedule = bar("SchedulerBar", "Scheduler", Icon("x-office-calendar", "schedule"));
  schedulePanel_ = new SchedulePanel(schedule);
  schedule->AddWidget(schedulePanel_);
  connect(schedulePanel_, &SchedulePanel::ApplyRequested, this, &MainWindow::ApplySchedule);
  connect(schedulePanel_, &SchedulePanel::HelpRequested, this, &MainWindow::ShowHelpTopic);

  column->addStretch();
  scroll->setWidget(inner);
  return scroll;
}

QWidget* MainWindow::BuildStatusBar() {
  auto* bar = new QFrame(this);
  bar->setObjectName("JvPanel5");
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 3, 8, 3);
  progress_ = new QProgressBar(bar);
  progress_->setObjectName("progressbar1");
  progress_->setToolTip("Shows Progess");
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(14);
  row->addWidget(progress_, 1);
  stop_ = new QToolButton(bar);
  stop_->setObjectName("StopButton");
  stop_->setIcon(Icon("process-stop", "stop"));
  stop_->setText("Stop");
  stop_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  stop_->setAutoRaise(true);
  stop_->setToolTip("Stop what is running at the next file");
  connect(stop_, &QToolButton::clicked, this, &MainWindow::StopWork);
  row->addWidget(stop_);
  light_ = new ActivityLight(bar);
  light_->setObjectName("activeled");
  row->addWidget(light_);
  clock_ = new QLabel(bar);
  clock_->setObjectName("Timer");
  clock_->setMinimumWidth(64);
  clock_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(clock_);
  return bar;
}

void MainWindow::BuildMenus() {
  auto* system = menuBar()->addMenu("System");
  system->addAction("Mimimize to Tray", this, &QWidget::hide);
  auto* edit = menuBar()->addMenu("Edit");
  edit->addAction(Icon("edit-copy", "copy"), "Copy Monitor", QKeySequence("Ctrl+C"), this, &MainWindow::CopyMonitor);
  pasteMenuAction_ = edit->addAction(Icon("edit-paste", "paste"), "Paste Monitor", QKeySequence("Ctrl+V"), this,
                                     &MainWindow::PasteMonitor);
  edit->addAction(Icon("edit-delete", "delete"), "Delete Monitor", QKeySequence("Ctrl+D"), this,
                  &MainWindow::DeleteMonitor);
  edit->addSeparator();
  edit->addAction(Icon("preferences-system", "settings"), "Settings...", this, &MainWindow::OpenSettings);
  auto* utilities = menuBar()->addMenu("Utilities");
  const QIcon disc = Icon("media-optical", "disc");
  utilities->addAction(disc, "Current CD/DVD Information....", this, &MainWindow::ShowDiscInformation)
      ->setObjectName("DiscInfoAction");
  utilities->addAction(disc, "Quick Format CD/DVD (RW)", this, [this] { FormatDisc(true); })
      ->setObjectName("QuickFormatAction");
  utilities->addAction(disc, "Full Format CD/DVD (RW)", this, [this] { FormatDisc(false); })
      ->setObjectName("FullFormatAction");
  utilities->addSeparator();
  utilities->addAction(Icon("tools-check-spelling", "repair"), "Repair a Damaged Archive", this,
                       &MainWindow::OpenRepair);
  auto* help = menuBar()->addMenu("Help");
  help->addAction("Tip of the Day", this, &MainWindow::TipsRequested);
  help->addAction(Icon("help-contents", "help"), "Help Contents", this, [this] { ShowHelpTopic(0); });
  help->addSeparator();
  help->addAction("About Tallowick Backup!", this, &MainWindow::ShowAbout);
}

// Linear search by object name; gives nullptr for an unknown name, so callers check the result
// before using it.
CommandBar* MainWindow::Bar(const char* name) const {
  for (auto* bar : bars_)
    if (bar->objectName() == QLatin1String(name)) return bar;
  return nullptr;
}

// Compares the current page against each known page, and any page not listed counts as the
// assistant. Before Start, restoreView_ is still null, so it matches no page.
Section MainWindow::CurrentSection() const {
  const QWidget* page = pages_->currentWidget();
  if (page == restoreView_) return Section::Restore;
  if (page == catalogPage_) return Section::Catalog;
  if (page == logPage_) return Section::SystemLog;
  if (page == monitorPage_) return Section::Backup;
  return Section::Assist;
}

void MainWindow::SetHeader(const QString& title, const QString& description, int picture) {
  // A null string leaves the title or description as it was, while an empty but non-null string
  // clears it. The picture is always replaced.
  if (!title.isNull()) sectionTitle_->setText(title);
  if (!description.isNull()) sectionInfo_->setText(description);
  sectionPicture_->setPixmap(SectionPicture(picture, 48));
}

void MainWindow::ShowSection(Section section) {
  const int index = int(section);
  pages_->setCurrentIndex(index);
  // The section's own bar opens with it.
  const char* bar = section == Section::Restore                                    ? "JvXPBar4"
                    : section == Section::Catalog || section == Section::SystemLog ? "CatalogBar"
                                                                                   : "BackupBar";
  // Backup and Assist both open the Backup bar, and Catalog and System Log share the Catalog bar.
  // Bars opened earlier are not collapsed here.
  if (auto* b = Bar(bar)) b->SetExpanded(true);
  detailPages_->setCurrentIndex(index);
  switch (section) {
    case Section::Backup:
      SetHeader("Folder Monitors", "Folder Monitors stores a list of the folders you are monitoring for backup.", 0);
      break;
    case Section::Restore:
      SetHeader("Restore", "This is where you can load and restore your previous backups.", 1);
      break;
    case Section::Catalog:
      SetHeader("Backup Catalog",
                "This is where you can view your Backup Catalog, including all details about the backup.", 2);
      break;
    case Section::SystemLog:
      SetHeader("System Log", "This is where you can view Tallowick Backup!s system log", 3);
      break;
    case Section::Assist:
      SetHeader("What to Back up", "This section will assist you in finding all of the Data you need to backup.", 4);
      break;
  }
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Runs each time the window is shown, for example when it comes back from the tray, so the
  // Backup bar is expanded again each time.
  if (auto* backup = Bar("BackupBar")) backup->SetExpanded(true);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Work in progress is stopped first; the window closes when it has ended.
  if (worker_.Busy()) {
    closeWhenIdle_ = true;
    worker_.RequestStop();
    SetStatus("Stopping before closing.....");
    event->ignore();
    return;
  }
  clockTimer_.stop();
  joblistTimer_.stop();
  if (!shutDown_) {
    shutDown_ = true;
    core_->Shutdown();
  }
  event->accept();
}

// The ports.

void MainWindow::ShowMessage(std::string_view title, std::string_view text) {
  const QString t = Q(title), m = Q(text);
  // Strings are converted before the call so the GUI-thread lambda gets finished QStrings. The
  // worker stays blocked until the dialog has been dismissed.
  OnGuiAndWait(this, [&] { dialogs_.Message(this, t, m); });
}

platform::Answer MainWindow::Ask(std::string_view title, std::string_view text, platform::Buttons buttons) {
  const QString t = Q(title), m = Q(text);
  // Cancel stays as the answer only if the dialog call never assigns one.
  platform::Answer answer = platform::Answer::Cancel;
  OnGuiAndWait(this, [&] { answer = dialogs_.Ask(this, t, m, buttons); });
  return answer;
}

std::optional<std::string> MainWindow::InputPassword(std::string_view caption, std::string_view prompt) {
  const QString c = Q(caption), p = Q(prompt);
  std::optional<std::string> password;
  OnGuiAndWait(this, [&] { password = dialogs_.Password(this, c, p); });
  return password;
}

void MainWindow::SetStatus(std::string_view text) {
  // The text is converted into the lambda's own copy because the caller does not wait.
  Post(this, [this, t = Q(text)] { infoText_->setText(t); });
}

void MainWindow::SetProgress(int percent) {
  // Out-of-range values are clamped, so 130 shows as 100 and -5 as 0.
  Post(this, [this, percent] { progress_->setValue(std::clamp(percent, 0, 100)); });
}

void MainWindow::SetActivityLight(bool on) {
  Post(this, [this, on] { light_->SetBlinking(on); });
}

void MainWindow::SetBusyCursor(bool on) {
  // The count keeps cursor pushes and pops balanced. An "off" call without a matching "on" is
  // ignored instead of popping a cursor set by someone else.
  Post(this, [this, on] {
    if (on) {
      ++busyCursors_;
      QApplication::setOverrideCursor(Qt::BusyCursor);
    } else if (busyCursors_ > 0) {
      --busyCursors_;
      QApplication::restoreOverrideCursor();
    }
  });
}

void MainWindow::SetTrayAnimated(bool on) {
  Post(this, [this, on] {
    trayAnimated_ = on;
    emit TrayAnimationChanged(on);
  });
}

void MainWindow::SetTimers(bool on) {
  Post(this, [this, on] {
    // The scheduler alarm in ClockTick and the start commands both depend on whether this timer is
    // running, so commands are updated right after it changes.
    if (on)
      joblistTimer_.start();
    else
      joblistTimer_.stop();
    UpdateCommands();
  });
}

void MainWindow::SetRunTotals(std::uint64_t files, std::string_view sizeText) {
  Post(this, [this, files, s = Q(sizeText)] {
    totalFiles_->setText(QString::number(files));
    totalSize_->setText(s);
  });
}

void MainWindow::Refresh(platform::View view) {
  Post(this, [this, view] {
    // Posted before Start has built the scheduler and panels, the refresh is dropped.
    if (!scheduler_) return;
    switch (view) {
      case platform::View::Schedule:
        schedulePanel_->Load(core_->Settings());
        RefreshSchedule();
        break;
      case platform::View::NextBackup:
        RefreshSchedule();
        break;
      case platform::View::Monitors:
        RecountMonitors();
        break;
      case platform::View::Assistant:
        sources_->LoadTicks();
        break;
    }
  });
}

void MainWindow::StartRestoreTimer() {
  // Starting a running single-shot timer restarts it, so repeated requests push the restore back
  // until the full delay passes with no new request.
  Post(this, [this] { restoreTimer_.start(restore::RestoreTimerMs); });
}

void MainWindow::RefreshSchedule() {
  // The label is left unchanged when the scheduler returns no text.
  if (auto text = scheduler_->RefreshSchedule()) nextBackup_->setText(QString::fromStdString(*text));
}

void MainWindow::ClockTick() {
  clock_->setText(QTime::currentTime().toString("HH:mm:ss"));
  // The alarm is off while the timers are (a run or a restore goes on).
  if (scheduler_ && joblistTimer_.isActive() && scheduler_->ClockTick()) {
    emit ScheduledBackupStarting();
    BackupNow(scheduler_->AlarmRunType());
  }
}

void MainWindow::UpdateCommands() {
  // A recount counts as idle, so a background recount does not grey out commands; Stop still turns
  // on for it. Before Start, with no scheduler, the start commands depend only on the worker.
  // After Start they also need the minute timer to be running.
  const bool busy = worker_.Busy() && worker_.Name() != engine::Operation::Recount;
  stop_->setEnabled(worker_.Busy());
  for (QWidget* w : startCommands_) w->setEnabled(!busy && (joblistTimer_.isActive() || !scheduler_));
  // The restore widgets exist only after Start, so they are not touched until then.
  if (restorePage_) {
    restoreView_->setEnabled(!busy);
    restoreItems_[0]->setEnabled(!busy && restorePage_->loadEnabled);
    restoreItems_[1]->setEnabled(!busy && restorePage_->restoreEnabled);
    restoreItems_[2]->setEnabled(!busy && restorePage_->closeEnabled);
    restoreItems_[3]->setEnabled(!busy && restorePage_->snapshotEnabled);
    momentItem_->setEnabled(!busy);
  }
  monitorPage_->setEnabled(!busy);
}

}  // namespace ui
