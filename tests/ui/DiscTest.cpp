// The Utilities menu's disc commands and a backup to disc from the window,
// over the virtual writer in the test's home.

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>
#include <algorithm>

#include "ProgramFixture.h"
#include "disc/BurnerModule.h"
#include "disc/DiscArchives.h"
#include "disc/VirtualWriter.h"
#include "engine/DeviceLog.h"
#include "ui/CommandBar.h"
#include "ui/DiscInfoDialog.h"
#include "ui/DiscWriter.h"
#include "ui/WorkNames.h"

using ui_test::Program;

namespace {

// A new blank disc in the window's virtual writer, which becomes the
// configured drive.
void LoadBlank(Program& p, disc::VirtualMedium medium) {
  auto* disc = p.window->Disc();
  QVERIFY(disc && disc->Virtual());
  QVERIFY(disc->Virtual()->NewBlankDisc(medium));
  const auto& list = disc->Module().DiscBurner().DeviceList();
  const auto entry = std::find_if(list.begin(), list.end(), [](const std::string& e) {
    return e.find(disc::VirtualWriter::ShortName) != std::string::npos;
  });
  QVERIFY(entry != list.end());
  p.Ini().Write(settings::keys::Drive, *entry);
  p.Ini().Write(settings::keys::DriveIndex, int(entry - list.begin()));
  QVERIFY(disc->Module().SelectConfiguredDrive());
}

void Trigger(Program& p, const char* action) {
  auto* a = p.window->findChild<QAction*>(action);
  QVERIFY2(a && a->isEnabled(), action);
  a->trigger();
}

bool LogHas(Program& p, const std::string& part) {
  const auto lines = p.window->Core().DeviceLog().Lines();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

}  // namespace

class DiscTest : public QObject {
  Q_OBJECT
 private slots:
  void informationShowsTheMediumAndSessions();
  void erase_data();
  void erase();
  void backupFromTheWindowWritesTheDisc();
};

void DiscTest::informationShowsTheMediumAndSessions() {
  Program p;
  LoadBlank(p, disc::VirtualMedium::CdRw);
  Trigger(p, "DiscInfoAction");
  // The query is on the worker; the dialog comes when it has answered.
  QCOMPARE(p.window->Work().Name(), std::string(ui::work::DiscInformation));
  QVERIFY(p.Settle());
  QTRY_VERIFY(p.window->findChild<ui::DiscInfoDialog*>());
  auto* dialog = p.window->findChild<ui::DiscInfoDialog*>();
  QCOMPARE(dialog->windowTitle(), QString(disc::texts::InfoCaption));
  QCOMPARE(dialog->findChild<QLabel*>("lMedium")->text(), QString("CD-RW"));
  QVERIFY(dialog->findChild<QLabel*>("lFreeSpace")->text().endsWith(", Disc is Open"));
  QVERIFY(dialog->findChild<QLabel*>("lUsedSpace")->text().endsWith(",  Sessions : 0"));
  QCOMPARE(dialog->findChild<QListWidget*>("lb")->count(), 0);
  dialog->close();

  // Without a disc only the drive's error line is shown.
  p.window->Disc()->Virtual()->Eject();
  Trigger(p, "DiscInfoAction");
  QVERIFY(p.Settle());
  QTRY_VERIFY(p.window->findChild<ui::DiscInfoDialog*>());
  auto* list = p.window->findChild<ui::DiscInfoDialog*>()->findChild<QListWidget*>("lb");
  QCOMPARE(list->count(), 1);
  QCOMPARE(list->item(0)->text(), QString("     Error getting session information"));
  QVERIFY(p.window->findChild<ui::DiscInfoDialog*>()->findChild<QLabel*>("lMedium")->text().isEmpty());
}

void DiscTest::erase_data() {
  QTest::addColumn<int>("medium");
  QTest::addColumn<QString>("action");
  QTest::addColumn<bool>("yes");
  QTest::addColumn<QString>("question");  // empty: refused before asking
  QTest::addColumn<bool>("erased");
  const QString quickQ = disc::texts::QuickEraseQuestion, fullQ = disc::texts::FullEraseQuestion;
  QTest::newRow("quick CD-RW") << int(disc::VirtualMedium::CdRw) << "QuickFormatAction" << true << quickQ << true;
  QTest::newRow("full CD-RW") << int(disc::VirtualMedium::CdRw) << "FullFormatAction" << true << fullQ << true;
  QTest::newRow("quick CD-RW answered No")
      << int(disc::VirtualMedium::CdRw) << "QuickFormatAction" << false << quickQ << false;
  QTest::newRow("quick CD-R") << int(disc::VirtualMedium::CdR) << "QuickFormatAction" << true << QString() << false;
  // DVD-RAM takes the quick erase (its start rewritten), never the full one.
  QTest::newRow("full DVD-RAM") << int(disc::VirtualMedium::DvdRam) << "FullFormatAction" << true << QString() << false;
}

void DiscTest::erase() {
  QFETCH(int, medium);
  QFETCH(QString, action);
  QFETCH(bool, yes);
  QFETCH(QString, question);
  QFETCH(bool, erased);
  Program p;
  LoadBlank(p, disc::VirtualMedium(medium));
  p.dialogs.answers = {yes ? platform::Answer::Yes : platform::Answer::No};
  Trigger(p, qPrintable(action));
  // The menu returns at once: the question and the erase are on the worker.
  QCOMPARE(p.window->Work().Name(), std::string(ui::work::DiscErase));
  // No scheduled run starts while the disc is erased.
  QVERIFY(!p.window->ScheduleTimerActive());
  QVERIFY(p.Settle());

  const bool asked = !question.isEmpty();
  QCOMPARE(p.dialogs.Saw(disc::texts::EraseWarning), asked);
  if (asked) {
    QCOMPARE(p.dialogs.shown.front().title, question);
    QVERIFY(p.dialogs.shown.front().onGuiThread);
  }
  QCOMPARE(p.dialogs.Saw(disc::texts::NotErasable), !asked);
  const QString status = p.Find<QLabel>("InfoText")->text();
  QCOMPARE(status == QString(disc::texts::EraseDone), erased);
  // The virtual disc is erased before a progress tick shows a share; the
  // bar is left at rest.
  QCOMPARE(p.Find<QProgressBar>("progressbar1")->value(), 0);
  QCOMPARE(LogHas(p, ">>> STARTING ERASE PROCESS"), erased);
  QVERIFY2(!p.dialogs.Saw(disc::texts::EraseFailed), qPrintable(p.dialogs.All()));
  // The scheduler runs again and the window takes new work.
  QVERIFY(!p.window->Work().Busy());
  QVERIFY(p.window->ScheduleTimerActive());
}

void DiscTest::backupFromTheWindowWritesTheDisc() {
  Program p;
  LoadBlank(p, disc::VirtualMedium::CdR);
  const std::string data = p.home.path() + "/data";
  ui_test::WriteFile(data + "/a.txt", std::string(50'000, 'a'));
  ui_test::WriteFile(data + "/sub/b.txt", "bee");
  p.BackUpInto(p.home.path() + "/work");
  p.Ini().Write(settings::keys::Backupto, settings::Destination::Disc);
  p.Monitor(0, "Data", data);
  p.window->BackupNow(0);
  QVERIFY(p.Settle());
  QVERIFY2(!p.dialogs.SawStart("WARNING"), qPrintable(p.dialogs.All()));
  QVERIFY(LogHas(p, ">>> BURNCD DONE, Successful!"));
  const auto written = p.window->Disc()->Virtual()->Describe();
  QCOMPARE(written.sessions, 1);
  QVERIFY(written.recorded > 0);
  // Off while the run wrote the disc, on again once the write had ended.
  QVERIFY(p.window->ScheduleTimerActive());

  // A second run adds a session; "Load Archive" then takes the disc image
  // itself, asks which of its two archives, and lists that one where it
  // lies on the disc.
  ui_test::WriteFile(data + "/a.txt", "changed");
  p.window->BackupNow(0);
  QVERIFY(p.Settle());
  QCOMPARE(p.window->Disc()->Virtual()->Describe().sessions, 2);
  const std::string image = p.window->Disc()->Virtual()->ImagePath();
  std::string first;
  for (const auto& a : disc::ArchivesOnDisc(image))
    if (first.empty() || a.name < first) first = a.name;
  QVERIFY(first.starts_with("/BACKUP-FULL-000001-"));
  p.dialogs.archive = QString::fromStdString(image);
  p.dialogs.item = QString::fromStdString(first);
  p.window->Bar("JvXPBar4")->Header()->click();
  p.Click("LoadArchiveItem");
  QVERIFY(p.Settle());
  QVERIFY2(p.dialogs.SawStart("Archives on the disc image:\n"), qPrintable(p.dialogs.All()));
  QCOMPARE(p.Find<QLineEdit>("Edit13")->text(), QString::fromStdString(first.substr(1)));
  QCOMPARE(p.Find<QListWidget>("meFiles")->count(), 2);
  const std::string target = p.home.path() + "/restored";
  std::filesystem::create_directories(target);
  p.Find<QLineEdit>("edPath")->setText(QString::fromStdString(target));
  p.Click("RestoreArchiveItem");
  QVERIFY(p.Settle());
  QCOMPARE(p.Find<QLabel>("InfoText")->text(), QString("Restore Complete."));
  QCOMPARE(ui_test::ReadFile(target + data + "/a.txt"), std::string(50'000, 'a'));

  // Cancelling the choice loads nothing.
  p.dialogs.item.clear();
  p.Click("LoadArchiveItem");
  QVERIFY(p.Settle());
  QCOMPARE(p.Find<QLineEdit>("Edit13")->text(), QString::fromStdString(first.substr(1)));
}

QTEST_MAIN(DiscTest)
#include "DiscTest.moc"
