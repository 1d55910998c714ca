// A new user with only the desktop: the schedule, a password, the
// destination (a folder, or an FTP server) and a type to leave out are set
// in the settings dialog opened from the window's menu, and the next backup
// written from the window follows them all.

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <filesystem>
#include <optional>

#include "ProgramFixture.h"
#include "archive/ArchiveEngine.h"
#include "archive/Stream.h"
#include "settings/Keys.h"
#include "support/FtpServerProcess.h"
#include "ui/SettingsDialog.h"

namespace fs = std::filesystem;
using ui_test::Program;

namespace {

const char* const Secret = "kestrel-42";

std::vector<fs::path> Archives(const std::string& folder) {
  std::vector<fs::path> found;
  if (!fs::exists(folder)) return found;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".HKN") found.push_back(e.path());
  return found;
}

struct Destination {
  int choice;                  // "Path" 1, "FTP Server" 2
  QString folder;              // "Path"
  std::optional<int> ftpPort;  // "FTP Server", on the loopback address
};

// Everything the user does in "Backup Settings", then "Save Settings".
void SetUpInTheDialog(Program& p, const Destination& to) {
  QAction* settingsItem = nullptr;
  for (auto* a : p.window->findChildren<QAction*>())
    if (a->text() == "Settings...") settingsItem = a;
  QVERIFY(settingsItem);
  settingsItem->trigger();
  auto* dialog = p.window->findChild<QDialog*>("TfrmBackupSettings");
  QVERIFY(dialog);
  auto find = [dialog](const char* name) {
    auto* w = dialog->findChild<QWidget*>(name);
    if (!w) qFatal("no control %s", name);
    return w;
  };
  auto* tabs = dialog->findChild<QTabBar*>("JvTabBar1");
  QVERIFY(tabs);
  // General: every day at 10:05.
  tabs->setCurrentIndex(0);
  qobject_cast<QComboBox*>(find("Frequency"))->setCurrentIndex(1);
  qobject_cast<QSpinBox*>(find("BackupHour"))->setValue(10);
  qobject_cast<QSpinBox*>(find("BackupMinute"))->setValue(5);
  // Encryption: a password typed twice, and the 256-bit cipher.
  tabs->setCurrentIndex(1);
  auto* encrypt = qobject_cast<QAbstractButton*>(find("Checkbox1"));
  if (!encrypt->isChecked()) encrypt->click();
  qobject_cast<QLineEdit*>(find("Edit1"))->setText(Secret);
  qobject_cast<QLineEdit*>(find("Edit2"))->setText(Secret);
  qobject_cast<ui::ChoiceGroup*>(find("EncryptionType"))->Button(1)->click();
  // Backup To.
  tabs->setCurrentIndex(2);
  qobject_cast<ui::ChoiceGroup*>(find("backupto"))->Button(to.choice)->click();
  if (to.ftpPort) {
    QVERIFY(find("pgFTP")->isVisibleTo(dialog));
    qobject_cast<QLineEdit*>(find("FTPServer"))->setText("127.0.0.1");
    qobject_cast<QLineEdit*>(find("FTPPort"))->setText(QString::number(*to.ftpPort));
    qobject_cast<QLineEdit*>(find("FTPUser"))->setText("backup");
    qobject_cast<QLineEdit*>(find("FTPPassword"))->setText(Secret);
  }
  if (!to.ftpPort) {
    QVERIFY(find("BackupPath")->isVisible());
    qobject_cast<QLineEdit*>(find("BackupPath"))->setText(to.folder);
  }
  // Exclude Files: pictures of one type stay out.
  tabs->setCurrentIndex(4);
  qobject_cast<QPlainTextEdit*>(find("ExcludeMemo"))->setPlainText("*.TGA");
  qobject_cast<QAbstractButton*>(find("JvXPButton2"))->click();  // "Save Settings"
  QVERIFY2(p.dialogs.shown.empty(), qPrintable(p.dialogs.All()));
  QTRY_VERIFY(!p.window->findChild<QDialog*>("TfrmBackupSettings"));
}

// The data of the monitor: a note to keep and a picture of the excluded type.
std::string MonitorData(Program& p) {
  const std::string data = p.home.path() + "/data";
  ui_test::WriteFile(data + "/note.txt", "the note to keep");
  ui_test::WriteFile(data + "/picture.TGA", std::string(4000, 't'));
  p.Monitor(0, "Data", data);  // in place of the first start's example
  return data;
}

// The archive holds the note, enciphered (unreadable without the password,
// read with it), and not the picture.
void CheckArchive(const fs::path& file) {
  archive::TArchiveEngine a("Archiver");
  a.FileName = file.string();
  a.OpenArchive(archive::fmShareDenyWrite);
  std::string note;
  for (const auto& item : a.Items()) {
    QVERIFY2(!item.name.ends_with(".TGA"), item.name.c_str());
    if (item.name.ends_with("/note.txt")) {
      note = item.name;
      QVERIFY(item.IsEncrypted());
    }
  }
  QVERIFY2(!note.empty(), file.c_str());
  QVERIFY(!a.IsFilePasswordValid(note, "not-the-password"));
  QVERIFY(a.IsFilePasswordValid(note, Secret));
  bool refused = false;
  try {
    archive::MemoryStream out;
    a.ExtractToStream(note, out);
    refused = std::string(out.Data().begin(), out.Data().end()) != "the note to keep";
  } catch (const std::exception&) {
    refused = true;
  }
  QVERIFY2(refused, "the note read back without the password");
  archive::MemoryStream out;
  a.Password = Secret;
  a.ExtractToStream(note, out);
  QCOMPARE(std::string(out.Data().begin(), out.Data().end()), std::string("the note to keep"));
  a.CloseArchive();
}

}  // namespace

class FirstUseTest : public QObject {
  Q_OBJECT
 private slots:
  void settingsFromTheDialogRuleTheNextBackupToAFolder();
  void settingsFromTheDialogRuleTheNextBackupToAnFtpServer();
};

void FirstUseTest::settingsFromTheDialogRuleTheNextBackupToAFolder() {
  Program p;
  MonitorData(p);
  const std::string dest = p.home.path() + "/backups";
  fs::create_directories(dest);
  SetUpInTheDialog(p, {1, QString::fromStdString(dest + "/"), std::nullopt});
  if (QTest::currentTestFailed()) return;

  // The scheduler took the schedule over at once.
  QCOMPARE(p.Find<QLabel>("NextBackup")->text(), QString("Next Daily Backup due at: 10:05"));
  QCOMPARE(p.Find<QComboBox>("Frequency")->currentIndex(), 1);

  p.Click("BackupNowItem");  // "Write a Backup Now"
  QVERIFY(p.Settle());
  const auto archives = Archives(dest);
  QVERIFY2(archives.size() == 1, qPrintable(p.dialogs.All()));
  CheckArchive(archives[0]);
  if (QTest::currentTestFailed()) return;
  QVERIFY(p.Ini().Read(settings::keys::EncryptionType) == settings::EncryptionType::Rijndael256);
}

void FirstUseTest::settingsFromTheDialogRuleTheNextBackupToAnFtpServer() {
  testing_support::TempDir root;
  testing_support::FtpServerProcess server{root.path(), "backup", Secret};
  Program p;
  MonitorData(p);
  SetUpInTheDialog(p, {2, {}, server.Port()});
  if (QTest::currentTestFailed()) return;
  QCOMPARE(p.Find<QLabel>("NextBackup")->text(), QString("Next Daily Backup due at: 10:05"));

  p.Click("BackupNowItem");
  QVERIFY(p.Settle());
  const auto uploaded = Archives(root.path());
  QVERIFY2(uploaded.size() == 1, qPrintable(p.dialogs.All()));
  CheckArchive(uploaded[0]);
}

QTEST_MAIN(FirstUseTest)
#include "FirstUseTest.moc"
