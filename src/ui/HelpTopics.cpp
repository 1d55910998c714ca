/*
 * Holds the help pages by topic, the lookup from topic to page with a fallback to the contents,
 * and the resource folder. It also decides the F1 topic: walking from a widget up through its
 * parents, a "helpTopic" property or a known object name picks the topic. F1Help filters
 * unmodified F1 presses and hands that topic to its callback.
 */
#include "ui/HelpTopics.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace ui {

const std::vector<HelpPage>& HelpPages() {
  // Built once, on the first call. Pages with topic -1 are reached only through the list, never by
  // number.
  static const std::vector<HelpPage> pages = {
      {0, "contents.html", "Contents"},
      {-1, "index.html", "Index"},
      {-1, "getting-started.html", "Getting started"},
      {2, "my-data.html", "My Data: the folders you back up"},
      {3, "backup.html", "Writing a backup"},
      {4, "restore.html", "Restoring files"},
      {5, "catalog.html", "The backup catalog"},
      {6, "scheduler.html", "The scheduler"},
      {7, "details.html", "The Details bar"},
      {60, "schedule-times.html", "Choosing when backups run"},
      {70, "network-server.html", "Backing up a network folder"},
      {90, "repair.html", "Repairing a damaged archive"},
      {110, "system-snapshots.html", "System snapshots"},
      {120, "email-backup.html", "Backing up your e-mail"},
      {130, "application-folders-manual.html", "Choosing application folders yourself"},
      {140, "application-folders-auto.html", "Finding application folders automatically"},
      {150, "settings.html", "The settings"},
      {170, "folder-monitors.html", "The Folder Monitors page"},
      {180, "assistant.html", "What to Back up: the assistant"},
      {190, "restore-page.html", "The Restore page"},
      {210, "catalog-page.html", "The Backup Catalog page"},
      {220, "system-log.html", "The System Log"},
      {80, "discs.html", "Backing up to CD and DVD"},
      {-1, "ftp.html", "Backing up to an FTP server"},
      {-1, "tray.html", "The tray icon and tips"},
      {-1, "command-line.html", "The command line"},
  };
  return pages;
}

const HelpPage& PageOfTopic(int topic) {
  // The topic >= 0 test keeps the -1 pages from matching. Any unknown topic, such as 999 or -1,
  // falls back to the first page, the contents.
  for (const auto& p : HelpPages())
    if (p.topic == topic && topic >= 0) return p;
  return HelpPages().front();
}

// A Qt resource path, so the pages are read from inside the program.
QString HelpFolder() { return QStringLiteral(":/tallowickbackup/"); }

// A property set here beats the name table at the same widget, since HelpTopicOf checks it first.
void SetHelpTopic(QWidget* widget, int topic) { widget->setProperty("helpTopic", topic); }

namespace {

// The topics of the windows and controls made elsewhere, by their names.
struct NamedTopic {
  const char* name;
  int topic;
};
// A dialog's controls take the topic of its "Help" button, except where
// the disc information, whose button opens its own page, gives F1 the
// backup's page.
constexpr NamedTopic NamedTopics[] = {
    {"JObList", 2},
    {"MyData", 2},
    {"BackupBar", 3},
    {"JvXPBar4", 4},
    {"CatalogBar", 5},
    {"SchedulerBar", 6},
    {"DetailsBar", 7},
    {"RegistryForm", 3},
    {"frmSessions", 3},
    {"NetworkForm", 70},
    {"RepairForm", 90},
    {"Emailform", 120},
    {"SelectFolderForm", 130},
    {"AppFolderForm", 140},
    {"TfrmBackupSettings", 150},
};

}  // namespace

int HelpTopicOf(const QWidget* widget) {
  // The nearest widget with a topic wins. A list inside "Emailform" with no property of its own
  // gives 120.
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const QVariant topic = w->property("helpTopic");
    if (topic.isValid()) return topic.toInt();
    for (const auto& n : NamedTopics)
      if (w->objectName() == QLatin1String(n.name)) return n.topic;
  }
  // Nothing found gives 0, the contents topic.
  return 0;
}

F1Help::F1Help(std::function<void(int)> show, QObject* parent) : QObject(parent), show_(std::move(show)) {}

bool F1Help::eventFilter(QObject* watched, QEvent* event) {
  // Only F1 with no modifier counts; Shift+F1 and the like pass through untouched.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 &&
      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
    // The window's key goes on to its focused control; a control's is its own.
    const QWidget* focused = qobject_cast<QWidget*>(watched);
    // When the watched object is not a widget, the focused widget supplies the topic.
    if (!focused) focused = QApplication::focusWidget();
    show_(HelpTopicOf(focused));
    return true;  // the toolkit's own help keys do nothing more
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace ui
