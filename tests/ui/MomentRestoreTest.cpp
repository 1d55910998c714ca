// "Restore a Moment..." on the Restore page, over the real core: two
// encrypted backups (all files, then a changed-files run after an edit and
// a deletion), each moment restored into a folder through the dialog and
// compared with the tree as it was; an archive that is not here stops the
// restore before anything is written.

#include <QAbstractButton>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "ProgramFixture.h"
#include "engine/Catalog.h"
#include "engine/ProgramCore.h"
#include "restore/PointInTime.h"
#include "settings/Keys.h"
#include "ui/MainWindow.h"
#include "ui/MomentDialog.h"

namespace fs = std::filesystem;
using ui_test::Program;

namespace {

// Relative path -> content.
using FileTree = std::map<std::string, std::string>;

void WriteTree(const std::string& root, const FileTree& files) {
  for (const auto& [name, text] : files) ui_test::WriteFile(root + "/" + name, text);
}

FileTree ReadTree(const std::string& root) {
  FileTree tree;
  if (!fs::is_directory(root)) return tree;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) tree[fs::relative(e.path(), root).string()] = ui_test::ReadFile(e.path());
  return tree;
}

// Runs are named to the second: the next one must fall in a later second.
void NextSecond() {
  const auto now = std::chrono::system_clock::now();
  std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(now) + std::chrono::milliseconds(50));
}

int PasswordsAsked(const ui_test::ScriptedDialogs& dialogs) {
  int n = 0;
  for (const auto& s : dialogs.shown) n += s.kind == "password";
  return n;
}

}  // namespace

class MomentRestoreTest : public QObject {
  Q_OBJECT
 private slots:
  void eachMomentComesBackThroughTheDialog();
};

void MomentRestoreTest::eachMomentComesBackThroughTheDialog() {
  Program p;
  const std::string data = p.home.path() + "/data", dest = p.home.path() + "/archives";
  WriteTree(data, {{"a.txt", "alpha"}, {"gone.txt", "bye"}, {"sub/c.txt", "gamma"}});
  p.BackUpInto(dest, true);
  p.Monitor(0, "Data", data);
  p.window->BackupNow(0);
  QVERIFY(p.Settle());
  const FileTree first = ReadTree(data);
  NextSecond();
  WriteTree(data, {{"a.txt", "alpha, edited"}, {"sub/new.txt", "new"}});
  fs::remove(data + "/gone.txt");
  p.window->BackupNow(1);
  QVERIFY(p.Settle());
  const FileTree second = ReadTree(data);
  const auto runs = restore::RunsFromCatalog(p.window->Core().Catalog());
  QCOMPARE(runs.size(), std::size_t(2));
  QVERIFY(!runs[0].incremental && runs[1].incremental);
  // Another password is saved now: each archive asks for its own, once.
  p.Ini().Write(settings::keys::Password, "other");

  p.window->ShowSection(ui::Section::Restore);
  p.Click("RestoreMomentItem");
  QPointer<ui::MomentDialog> dialog = p.window->findChild<ui::MomentDialog*>();
  QVERIFY(dialog);
  auto button = [&](const char* name) { return dialog->findChild<QAbstractButton*>(name); };
  auto* chain = dialog->findChild<QTreeWidget*>("MomentChain");
  auto* outcome = dialog->findChild<QLabel*>("MomentOutcome");
  QVERIFY(button("MomentLatest")->isChecked());
  QVERIFY(!button("MomentRestoreButton")->isEnabled());
  // The date and time start at now.
  QVERIFY(qAbs(dialog->findChild<QDateTimeEdit*>("MomentWhen")->dateTime().secsTo(QDateTime::currentDateTime())) < 60);

  auto restoreInto = [&](const std::string& folder) {
    button("MomentToFolder")->click();
    dialog->findChild<QLineEdit*>("MomentPath")->setText(QString::fromStdString(folder));
    button("MomentRestoreButton")->click();
    QVERIFY(p.window->Work().Busy());
    QVERIFY(button("MomentStopButton")->isEnabled());
    QVERIFY(p.Settle());
  };

  // The latest: both backups, the deleted file left out.
  p.dialogs.passwords = {std::string("secret"), std::string("secret")};
  button("MomentFindButton")->click();
  QVERIFY(p.Settle());
  QCOMPARE(chain->topLevelItemCount(), 2);
  QCOMPARE(chain->topLevelItem(0)->text(0), QString("All files"));
  QCOMPARE(chain->topLevelItem(1)->text(0), QString("Changed files"));
  QCOMPARE(chain->topLevelItem(0)->text(2), QString("3"));
  // a.txt and new.txt come from the second, gone.txt from neither (c.txt
  // from either: a changed-files run within two seconds takes it again).
  QCOMPARE(chain->topLevelItem(0)->text(3).toInt() + chain->topLevelItem(1)->text(3).toInt(), 3);
  QVERIFY(chain->topLevelItem(1)->text(3).toInt() >= 2);
  QCOMPARE(outcome->text(), QString("3 files will be restored from 2 backups."));
  QCOMPARE(PasswordsAsked(p.dialogs), 2);
  QVERIFY2(!fs::exists(p.home.path() + "/latest"), "finding writes nothing");
  fs::create_directories(p.home.path() + "/latest");
  restoreInto(p.home.path() + "/latest");
  QCOMPARE(ReadTree(p.home.path() + "/latest" + data), second);
  QVERIFY2(outcome->text().startsWith("Restored 3 files to " + QString::fromStdString(p.home.path()) + "/latest."),
           qPrintable(outcome->text()));
  QVERIFY(outcome->text().contains("completely"));
  QCOMPARE(PasswordsAsked(p.dialogs), 2);
  for (const auto& s : p.dialogs.shown) QVERIFY2(s.onGuiThread, qPrintable(s.text));

  // The moment of the first backup: the deleted file is there again.
  button("MomentAt")->click();
  QVERIFY(!button("MomentRestoreButton")->isEnabled());
  const auto c = platform::DecodeDateTime(runs[0].when);
  dialog->findChild<QDateTimeEdit*>("MomentWhen")
      ->setDateTime(QDateTime(QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second)));
  p.dialogs.passwords = {std::string("secret")};
  button("MomentFindButton")->click();
  QVERIFY(p.Settle());
  QCOMPARE(chain->topLevelItemCount(), 1);
  fs::create_directories(p.home.path() + "/first");
  restoreInto(p.home.path() + "/first");
  QCOMPARE(ReadTree(p.home.path() + "/first" + data), first);

  // An archive of the chain that is not here (gone to a disc, say): the
  // chain is shown with the warning, and nothing can be restored.
  fs::rename(runs[1].archive, p.home.path() + "/elsewhere.HKN");
  button("MomentLatest")->click();
  button("MomentFindButton")->click();
  QVERIFY(p.Settle());
  QCOMPARE(chain->topLevelItemCount(), 2);
  QVERIFY(chain->topLevelItem(1)->text(4).endsWith("(not here)"));
  QVERIFY(dialog->findChild<QLabel*>("MomentNotes")->text().contains("is not in a folder on this computer"));
  QVERIFY(!button("MomentRestoreButton")->isEnabled());
  button("MomentCloseButton")->click();
  QTRY_VERIFY(!dialog);
}

QTEST_MAIN(MomentRestoreTest)
#include "MomentRestoreTest.moc"
