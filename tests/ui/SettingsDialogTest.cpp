// The settings dialog over a settings file of its own: every control loaded
// from and saved to its key, the rules that show and enable controls, the
// checks that keep a save from writing anything, the connection test, and
// the start at log-in.

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "ScriptedDialogs.h"
#include "settings/Passphrases.h"
#include "settings/SecurityIni.h"
#include "support/TempDir.h"
#include "ui/SettingsDialog.h"

namespace {

// Sentinel default that Stored passes to ReadString, so a test can tell a key that is absent from
// the file apart from one that holds an empty string. Data rows also use it as their "stored"
// value, meaning the key is deleted before the dialog opens.
const char* const Missing = "<missing>";

// Reads the whole file in binary mode, with no newline translation, so refusedSavesWriteNothing
// can compare the settings file byte for byte before and after a refused save. A file that cannot
// be opened gives an empty string.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Each test builds its own Fixture. That gives it a fresh temporary folder, its own settings file
// and scripted dialogs, and records of what the dialog reported through its services, so no test
// sees another test's writes.
struct Fixture {
  Fixture() {
    // A save that passes the checks unless a test says otherwise.
    ini.WriteString("Main", "UseEncryption", "0");
    // With these two keys a plain save passes the checks. Encryption is off, so no password is
    // asked for. Destination index 1 is the one that refusedSavesWriteNothing shows a save going
    // through with after the drive check.
    ini.WriteString("Main", "Backupto", "1");
  }
  // Each call builds a new dialog over the same ini, so a second Open shows what an earlier dialog
  // saved. The services record log lines, the last watch switch and the count of connection tests
  // into the fixture.
  std::unique_ptr<ui::SettingsDialog> Open() {
    ui::SettingsServices s;
    // Order matters. Index 0 carries false and index 1 carries true. The "drive cannot write" row
    // picks index 0, and driveIsLoggedAndWatchSwitched expects index 1 to be found and saved.
    s.drives = {{"1,0,0,sr0:READER  DVD-ROM   1.0", false}, {"2,0,0,vw0:VIRTUAL WRITER  1.0", true}};
    s.computerName = "tallowhost";
    // These lambdas capture this, so every dialog returned by Open must be destroyed before its
    // Fixture.
    s.log = [this](const std::string& line) { logged.push_back(line); };
    s.discStatusWatch = [this](bool on) { watch = on; };
    s.testConnection = [this] { ++tests; };
    // The autostart entry goes inside the test's temporary folder, which runOnLoginEntry then
    // reads and expects to be removed.
    s.autostartFile = QString::fromStdString(dir / "autostart/tallowick.desktop");
    s.autostartCommand = "/opt/tallowick/bin/tallowick";
    return std::make_unique<ui::SettingsDialog>(ini, dialogs, std::move(s));
  }
  // Returns Missing when the section has no such key.
  std::string Stored(const char* section, const char* key) { return ini.ReadString(section, key, Missing); }

  // Declared before ini so that it is constructed first: ini's path is built from dir.
  testing_support::TempDir dir;
  settings::TSECURITYINI ini{dir / "s.ini", settings::ProgramPassphrases};
  ui_test::ScriptedDialogs dialogs;
  std::vector<std::string> logged;
  // Stays empty until the dialog calls discStatusWatch, so !watch proves the callback was never
  // called.
  std::optional<bool> watch;
  int tests = 0;
};

// Looks up a child by object name anywhere below the dialog. On a missing name, qFatal aborts the
// whole run and prints the name, instead of failing one check.
template <class T>
T* Find(QWidget* dialog, const QString& name) {
  auto* w = dialog->findChild<T*>(name);
  if (!w) qFatal("no control %s", qPrintable(name));
  return w;
}

// The control's value as text, whatever its kind; and setting it.
QString Shown(QWidget* dialog, const QString& name) {
  QWidget* w = Find<QWidget>(dialog, name);
  if (auto* c = qobject_cast<QComboBox*>(w)) return QString::number(c->currentIndex());
  if (auto* s = qobject_cast<QSpinBox*>(w)) return QString::number(s->value());
  if (auto* g = qobject_cast<ui::ChoiceGroup*>(w)) return QString::number(g->Index());
  if (auto* b = qobject_cast<QCheckBox*>(w)) return b->isChecked() ? "1" : "0";
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  qFatal("unknown control kind");
}

// Mirrors Shown. Index and number controls parse the value as an int, and a check box is ticked
// only by "1". A control of any other kind is left unchanged.
void Set(QWidget* dialog, const QString& name, const QString& value) {
  QWidget* w = Find<QWidget>(dialog, name);
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->setCurrentIndex(value.toInt());
  if (auto* s = qobject_cast<QSpinBox*>(w)) return s->setValue(value.toInt());
  if (auto* g = qobject_cast<ui::ChoiceGroup*>(w)) return g->SetIndex(value.toInt());
  if (auto* b = qobject_cast<QCheckBox*>(w)) return b->setChecked(value == "1");
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->setText(value);
}

}  // namespace

class SettingsDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void controlsLoadAndSaveTheirKeys_data();
  void controlsLoadAndSaveTheirKeys();
  void opensOnGeneralAndImages();
  void computerNameRule();
  void excludeFilesLines();
  void twoTgaBoxesShareOneKey();
  void refusedSavesWriteNothing_data();
  void refusedSavesWriteNothing();
  void driveIsLoggedAndWatchSwitched();
  void scheduleAndDestinationVisibility();
  void testConnectionWritesOnlyTheFtpFields();
  void passwordsAreNeverShown();
  void runOnLoginEntry();
};

// Each row names the control, its ini section and key, and the value written before opening
// (Missing means deleted). It then gives what the control must show, what the test sets, and what
// must be saved. Where shown differs from stored, the row traces a mapping. For example, BackupDay
// stored as 7 shows index 6, and setting index 0 saves 1: the index is the stored value minus one.
void SettingsDialogTest::controlsLoadAndSaveTheirKeys_data() {
  QTest::addColumn<QString>("control");
  QTest::addColumn<QString>("section");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("stored");  // Missing: the key is not in the file
  QTest::addColumn<QString>("shown");
  QTest::addColumn<QString>("set");
  QTest::addColumn<QString>("saved");
  auto row = [](const char* control, const char* section, const char* key, const char* stored, const char* shown,
                const char* set, const char* saved) {
    // The row name joins control, key and starting value, so a failure names all three.
    QTest::addRow("%s %s %s", control, key, stored) << control << section << key << stored << shown << set << saved;
  };
  row("Frequency", "Main", "Frequency", Missing, "1", "0", "0");
  row("Frequency", "Main", "Frequency", "3", "3", "2", "2");
  row("BackupDay", "Main", "BackupDay", "7", "6", "0", "1");  // Sunday, then Monday
  row("BackupDay", "Main", "BackupDay", "1", "0", "6", "7");
  row("BackupDay", "Main", "BackupDay", Missing, "0", "2", "3");
  row("BackupHour", "Main", "BackupHour", Missing, "0", "23", "23");
  row("BackupMinute", "Main", "BackupMinute", "45", "45", "5", "5");
  row("rgCompressionLevel", "Main", "CompressionLevel", Missing, "0", "3", "3");
  row("rgCompressionLevel", "Main", "CompressionLevel", "2", "2", "1", "1");
  row("BackupType", "Main", "BackupType", Missing, "0", "1", "1");
  // The ComputerName box loads and saves the UseFilename key, and it is ticked when the key is
  // absent.
  row("ComputerName", "Main", "UseFilename", Missing, "1", "0", "0");
  row("Method", "Main", "Method", Missing, "0", "1", "1");
  row("Method", "Main", "Method", "1", "1", "0", "0");
  row("ShutdownMachine", "Main", "ShutdownMachine", Missing, "0", "1", "1");
  row("tipoftheday", "Main", "Tipoftheday", Missing, "0", "1", "1");
  row("CatchUpMissed", "Main", "CatchUpMissed", Missing, "1", "0", "0");
  // Left at "0": turning encryption on here would need a password, and the save would be refused
  // with NoPassword.
  row("Checkbox1", "Main", "UseEncryption", "0", "0", "0", "0");
  row("EncryptionType", "Main", "EncryptionType", "2", "2", "1", "1");
  // Set to 1 rather than 0, because destination 0 with the first drive is refused as a drive that
  // cannot write.
  row("backupto", "Main", "Backupto", "2", "2", "1", "1");
  row("LockWriter", "Main", "LockWriter", Missing, "0", "1", "1");
  row("FormatCD", "Main", "FormatCD", "1", "1", "0", "0");
  row("VerifyAfterWrite", "Main", "VerifyAfterWrite", Missing, "1", "0", "0");
  // An absent path shows "/", and an absent FTP port shows 21.
  row("BackupPath", "Main", "BackupPath", Missing, "/", "/mnt/backups/", "/mnt/backups/");
  row("ArchiveSize", "Main", "DefaultArchiveSize", "5", "5", "4", "4");
  row("ArchiveSize", "Main", "DefaultArchiveSize", Missing, "0", "1", "1");
  row("FTPServer", "FTP", "Server", "ftp.example.org", "ftp.example.org", "ftp2", "ftp2");
  row("FTPPort", "FTP", "Port", Missing, "21", "2121", "2121");
  row("FTPUser", "FTP", "User", "anna", "anna", "bob", "bob");
  row("FTPPassword", "FTP", "Password", "s3cret", "s3cret", "n3w", "n3w");
  row("FTPPath", "FTP", "Path", Missing, "", "/backups", "/backups");
  row("FTPProxy", "FTP", "UseProxy", Missing, "0", "1", "1");
  row("FTPLocalCopy", "FTP", "StoreLocalCopy", Missing, "0", "1", "1");
  row("FTPLocalFolder", "FTP", "LocalCopyFolder", "/copies/", "/copies/", "/other/", "/other/");
  row("ProxyServer", "Proxy", "Server", Missing, "", "proxy", "proxy");
  row("ProxyPort", "Proxy", "Port", Missing, "", "8021", "8021");
  row("ProxyUser", "Proxy", "User", "p", "p", "q", "q");
  row("ProxyPassword", "Proxy", "Password", Missing, "", "pp", "pp");
  row("ProxyType", "Proxy", "Type", "4", "4", "1", "1");
  // Exclude boxes are ticked when their key is absent and unticked when it holds "0". Some keys
  // differ from the control names, such as cbGIcon with GLCOR.
  row("cbBMP", "Exclude", "BMP", Missing, "1", "0", "0");
  row("cbGIcon", "Exclude", "GLCOR", "0", "0", "1", "1");
  row("cbFLM", "Exclude", "FML", Missing, "1", "0", "0");
  row("cbFax", "Exclude", "FAX", Missing, "1", "0", "0");
  row("cbMP3", "Exclude", "MP3", "0", "0", "1", "1");
  row("cbWMV", "Exclude", "WMV", Missing, "1", "0", "0");
  row("cbHQX", "Exclude", "HQX", Missing, "1", "0", "0");
  row("cbCUE", "Exclude", "CUE", Missing, "1", "0", "0");
}

// Writes or deletes the key, opens the dialog and checks what it shows. It then sets the new
// value, saves, and checks the file and a fresh dialog.
void SettingsDialogTest::controlsLoadAndSaveTheirKeys() {
  QFETCH(QString, control);
  QFETCH(QString, section);
  QFETCH(QString, key);
  QFETCH(QString, stored);
  QFETCH(QString, shown);
  QFETCH(QString, set);
  QFETCH(QString, saved);
  Fixture f;
  const std::string s = section.toStdString(), k = key.toStdString();
  // Deleting matters for UseEncryption and Backupto, which the Fixture constructor already wrote.
  if (stored == Missing)
    f.ini.DeleteKey(s, k);
  else
    f.ini.WriteString(s, k, stored.toStdString());
  auto dialog = f.Open();
  QCOMPARE(Shown(dialog.get(), control), shown);
  Set(dialog.get(), control, set);
  // On failure the message lists every scripted dialog that was shown, so a refused save reports
  // its reason.
  QVERIFY2(dialog->SaveSettings(), qPrintable(f.dialogs.All()));
  QCOMPARE(QString::fromStdString(f.Stored(s.c_str(), k.c_str())), saved);
  // And the next opening shows what was saved.
  QCOMPARE(Shown(f.Open().get(), control), set);
}

void SettingsDialogTest::opensOnGeneralAndImages() {
  Fixture f;
  auto dialog = f.Open();
  QCOMPARE(dialog->windowTitle(), QString("Backup Settings"));
  auto* tabs = Find<QTabBar>(dialog.get(), "JvTabBar1");
  // Five tabs are expected, the last one being "Exclude Files", with the first tab and the
  // pgGeneral page current.
  QCOMPARE(tabs->count(), 5);
  QCOMPARE(tabs->tabText(4), QString("Exclude Files"));
  QCOMPARE(tabs->currentIndex(), 0);
  QCOMPARE(Find<QStackedWidget>(dialog.get(), "JvPageList1")->currentWidget()->objectName(), QString("pgGeneral"));
  auto* images = Find<QWidget>(dialog.get(), "pgImages");
  QCOMPARE(Find<QTabWidget>(dialog.get(), "CompressTabs")->currentWidget(), images);
  // Expected box counts on each page of the compression tabs, with the images page current at
  // opening.
  QCOMPARE(images->findChildren<QCheckBox*>().size(), 46);
  QCOMPARE(Find<QWidget>(dialog.get(), "pgaudio")->findChildren<QCheckBox*>().size(), 20);
  QCOMPARE(Find<QWidget>(dialog.get(), "pgVideo")->findChildren<QCheckBox*>().size(), 7);
  QCOMPARE(Find<QWidget>(dialog.get(), "pgArchives")->findChildren<QCheckBox*>().size(), 19);
  QCOMPARE(Find<QWidget>(dialog.get(), "pgISO")->findChildren<QCheckBox*>().size(), 3);
  // The first-run "Exclude" section holds 93 types; every one has its box.
  QStringList keys;
  // Collects each distinct non-empty excludeKey across all check boxes. Boxes that share a key, as
  // the two TGA boxes do, count once.
  for (auto* box : dialog->findChildren<QCheckBox*>())
    if (const QString k = box->property("excludeKey").toString(); !k.isEmpty() && !keys.contains(k)) keys << k;
  QCOMPARE(keys.size(), 93);
}

// When the box is ticked, the disabled name field still shows the stored FileName, but a save
// writes the computer name from the services. Unticking enables the field, and its text is saved
// with UseFilename 0.
void SettingsDialogTest::computerNameRule() {
  Fixture f;
  f.ini.WriteString("Main", "FileName", "Mine");
  auto dialog = f.Open();
  auto* use = Find<QCheckBox>(dialog.get(), "ComputerName");
  auto* name = Find<QLineEdit>(dialog.get(), "BackupFileName");
  QCOMPARE(use->text(), QString("Use Computer Name : tallowhost"));
  QVERIFY(use->isChecked());
  QVERIFY(!name->isEnabled());
  QCOMPARE(name->text(), QString("Mine"));
  // Saves "tallowhost", not the field's "Mine": the tick decides which one is written.
  QVERIFY(dialog->SaveSettings());
  QCOMPARE(f.Stored("Main", "FileName"), std::string("tallowhost"));
  use->setChecked(false);
  QVERIFY(name->isEnabled());
  name->setText("Office");
  QVERIFY(dialog->SaveSettings());
  QCOMPARE(f.Stored("Main", "FileName"), std::string("Office"));
  QCOMPARE(f.Stored("Main", "UseFilename"), std::string("0"));
}

// Exclude lines are stored as a qty key plus keys "0" to qty-1, one line each. A five-line list is
// loaded joined by line breaks.
void SettingsDialogTest::excludeFilesLines() {
  Fixture f;
  f.ini.WriteString("ExcludeFiles", "qty", "5");
  for (int i = 0; i < 5; ++i) f.ini.WriteString("ExcludeFiles", std::to_string(i), "*.old" + std::to_string(i));
  auto dialog = f.Open();
  auto* memo = Find<QPlainTextEdit>(dialog.get(), "ExcludeMemo");
  QCOMPARE(memo->toPlainText(), QString("*.old0\n*.old1\n*.old2\n*.old3\n*.old4"));
  memo->setPlainText("*.tmp\n\n\\*.bak\n");  // three lines, the second empty; the break ends the third
  QVERIFY(dialog->SaveSettings());
  // The trailing break does not add a fourth, empty line. The backslash is kept literally.
  QCOMPARE(f.Stored("ExcludeFiles", "qty"), std::string("3"));
  QCOMPARE(f.Stored("ExcludeFiles", "0"), std::string("*.tmp"));
  QCOMPARE(f.Stored("ExcludeFiles", "1"), std::string(""));
  QCOMPARE(f.Stored("ExcludeFiles", "2"), std::string("\\*.bak"));
  // No line of the longer list is left behind.
  QCOMPARE(f.Stored("ExcludeFiles", "3"), std::string(Missing));
  // An empty memo saves qty 0.
  memo->clear();
  QVERIFY(dialog->SaveSettings());
  QCOMPARE(f.Stored("ExcludeFiles", "qty"), std::string("0"));
}

void SettingsDialogTest::twoTgaBoxesShareOneKey() {
  Fixture f;
  {
    auto dialog = f.Open();
    QVERIFY(dialog->TgaBox(0)->isChecked() && dialog->TgaBox(1)->isChecked());
    dialog->TgaBox(0)->setChecked(false);  // the first alone: the second is the one stored
    QVERIFY(dialog->SaveSettings());
    QCOMPARE(f.Stored("Exclude", "TGA"), std::string("1"));
    dialog->TgaBox(0)->setChecked(true);
    // Now the second box alone is unticked, and the stored value follows it, although the first
    // box is ticked.
    dialog->TgaBox(1)->setChecked(false);
    QVERIFY(dialog->SaveSettings());
    QCOMPARE(f.Stored("Exclude", "TGA"), std::string("0"));
  }
  // Both boxes load from the one key, so both come back unticked.
  auto again = f.Open();
  QVERIFY(!again->TgaBox(0)->isChecked() && !again->TgaBox(1)->isChecked());
}

// Each row gives the password and confirmation, the destination and drive indexes, the expected
// message and the tab the dialog must switch to. The comparison is case-sensitive ("secret"
// against "Secret"), and an empty password is reported before any drive problem.
void SettingsDialogTest::refusedSavesWriteNothing_data() {
  QTest::addColumn<QString>("password");
  QTest::addColumn<QString>("confirm");
  QTest::addColumn<int>("destination");
  QTest::addColumn<int>("drive");
  QTest::addColumn<QString>("message");
  QTest::addColumn<int>("tab");
  QTest::addRow("no password") << ""
                               << "" << 1 << 0 << ui::SettingsDialog::NoPassword << 1;
  QTest::addRow("confirmation differs") << "secret"
                                        << "Secret" << 1 << 0 << ui::SettingsDialog::PasswordMismatch << 1;
  QTest::addRow("confirmation empty") << "secret"
                                      << "" << 1 << 0 << ui::SettingsDialog::PasswordMismatch << 1;
  QTest::addRow("password checked before the drive") << ""
                                                     << "" << 0 << 0 << ui::SettingsDialog::NoPassword << 1;
  QTest::addRow("drive cannot write") << "secret"
                                      << "secret" << 0 << 0 << ui::SettingsDialog::DriveCannotWrite << 2;
}

void SettingsDialogTest::refusedSavesWriteNothing() {
  QFETCH(QString, password);
  QFETCH(QString, confirm);
  QFETCH(int, destination);
  QFETCH(int, drive);
  QFETCH(QString, message);
  QFETCH(int, tab);
  Fixture f;
  auto dialog = f.Open();
  // Starts on tab 2 so the test can see the dialog move to the tab of the failing check.
  Find<QTabBar>(dialog.get(), "JvTabBar1")->setCurrentIndex(2);
  Set(dialog.get(), "Checkbox1", "1");
  Set(dialog.get(), "Edit1", password);
  Set(dialog.get(), "Edit2", confirm);
  Set(dialog.get(), "backupto", QString::number(destination));
  Set(dialog.get(), "cbDrives", QString::number(drive));
  // Frequency and the exclude list are also changed, to prove that none of the other edits reach
  // the file on a refused save.
  Set(dialog.get(), "Frequency", "3");
  Find<QPlainTextEdit>(dialog.get(), "ExcludeMemo")->setPlainText("*.x");
  const std::string before = FileBytes(f.ini.FileName());
  QVERIFY(!dialog->SaveSettings());
  QCOMPARE(FileBytes(f.ini.FileName()), before);
  QVERIFY(f.logged.empty());
  // No drive was selected, so nothing was logged and the watch was never switched.
  QVERIFY(!f.watch);
  // Exactly one message is shown per refused save.
  QCOMPARE(f.dialogs.shown.size(), std::size_t(1));
  QCOMPARE(f.dialogs.shown[0].text, message);
  QCOMPARE(Find<QTabBar>(dialog.get(), "JvTabBar1")->currentIndex(), tab);
  if (message == ui::SettingsDialog::DriveCannotWrite) {
    // Switched to "Path": a second save goes through.
    QCOMPARE(Shown(dialog.get(), "backupto"), QString("1"));
    QVERIFY(dialog->SaveSettings());
    QCOMPARE(f.Stored("Main", "Backupto"), std::string("1"));
  }
}

// The drive is stored by its full id, and DriveIndex is stale. The dialog finds the drive by id,
// shows index 1, and saves the corrected index.
void SettingsDialogTest::driveIsLoggedAndWatchSwitched() {
  Fixture f;
  f.ini.WriteString("Main", "Drive", "2,0,0,vw0:VIRTUAL WRITER  1.0");
  f.ini.WriteString("Main", "DriveIndex", "0");  // the list's order changed since
  auto dialog = f.Open();
  QCOMPARE(Shown(dialog.get(), "cbDrives"), QString("1"));
  // Destination 0 makes the save use the drive. LockWriter then switches the watch on, and later
  // off.
  Set(dialog.get(), "backupto", "0");
  Set(dialog.get(), "LockWriter", "1");
  QVERIFY(dialog->SaveSettings());
  QCOMPARE(f.Stored("Main", "Drive"), std::string("2,0,0,vw0:VIRTUAL WRITER  1.0"));
  QCOMPARE(f.Stored("Main", "DriveIndex"), std::string("1"));
  QCOMPARE(f.logged, std::vector<std::string>{">>> SELECTING 2,0,0,vw0:VIRTUAL WRITER  1.0"});
  QCOMPARE(f.watch, std::optional<bool>(true));
  Set(dialog.get(), "LockWriter", "0");
  QVERIFY(dialog->SaveSettings());
  QCOMPARE(f.watch, std::optional<bool>(false));
}

void SettingsDialogTest::scheduleAndDestinationVisibility() {
  Fixture f;
  auto dialog = f.Open();
  dialog->show();
  auto* frequency = Find<QComboBox>(dialog.get(), "Frequency");
  // Expected visibility for Frequency indexes 0 to 3. The day shows only for index 2, and the time
  // shows for 1 and 2.
  const bool day[] = {false, false, true, false}, time[] = {false, true, true, false};
  for (int i = 0; i < 4; ++i) {
    frequency->setCurrentIndex(i);
    // setCurrentIndex does not emit activated, which Qt sends only on user choice, so the test
    // emits it to reach the dialog's handler.
    emit frequency->activated(i);
    QCOMPARE(Find<QWidget>(dialog.get(), "BackupDay")->isVisibleTo(dialog.get()), day[i]);
    for (const char* name : {"AtLabel", "BackupHour", "BackupMinute"})
      QCOMPARE(Find<QWidget>(dialog.get(), name)->isVisibleTo(dialog.get()), time[i]);
  }
  Find<QTabBar>(dialog.get(), "JvTabBar1")->setCurrentIndex(2);
  auto* to = Find<ui::ChoiceGroup>(dialog.get(), "backupto");
  auto* pages = Find<QStackedWidget>(dialog.get(), "DestinationPages");
  auto visible = [&](const char* name) { return Find<QWidget>(dialog.get(), name)->isVisibleTo(dialog.get()); };
  const char* page[] = {"pgDisc", "pgPath", "pgFTP"};
  // For each proxy setting, each destination button is clicked. The archive size is hidden only
  // for destination 2, and the proxy panel shows only on destination 2 with the proxy ticked.
  for (int proxy : {0, 1})
    for (int i = 0; i < 3; ++i) {
      Set(dialog.get(), "FTPProxy", QString::number(proxy));
      to->Button(i)->click();
      QCOMPARE(pages->currentWidget()->objectName(), QString(page[i]));
      QCOMPARE(visible("ArchiveSize"), i != 2);
      QCOMPARE(visible("ArchiveSizeLabel"), i != 2);
      QCOMPARE(visible("ProxyPanel"), i == 2 && proxy == 1);
    }
  // Enabled only while their box is ticked.
  Set(dialog.get(), "FTPLocalCopy", "0");
  QVERIFY(!Find<QWidget>(dialog.get(), "FTPLocalFolder")->isEnabled());
  Set(dialog.get(), "FTPLocalCopy", "1");
  QVERIFY(Find<QWidget>(dialog.get(), "FTPLocalFolder")->isEnabled());
  Set(dialog.get(), "Checkbox1", "0");
  for (const char* name : {"Edit1", "Edit2", "EncryptionType"})
    QVERIFY(!Find<QWidget>(dialog.get(), name)->isEnabled());
  Set(dialog.get(), "Checkbox1", "1");
  for (const char* name : {"Edit1", "Edit2", "EncryptionType"}) QVERIFY(Find<QWidget>(dialog.get(), name)->isEnabled());
}

// The connection test button writes only the FTP and proxy fields before calling testConnection.
// Other edits stay unwritten, and JvXPButton3 leaves them so.
void SettingsDialogTest::testConnectionWritesOnlyTheFtpFields() {
  Fixture f;
  auto dialog = f.Open();
  Set(dialog.get(), "FTPServer", "ftp.example.org");
  Set(dialog.get(), "FTPPort", "2121");
  Set(dialog.get(), "FTPPassword", "pw");
  Set(dialog.get(), "FTPProxy", "1");
  Set(dialog.get(), "ProxyType", "3");
  Set(dialog.get(), "FTPLocalCopy", "1");
  Set(dialog.get(), "Frequency", "0");
  // Calls the testConnection service exactly once.
  Find<QAbstractButton>(dialog.get(), "JvXPButton1")->click();
  QCOMPARE(f.tests, 1);
  QCOMPARE(f.Stored("FTP", "Server"), std::string("ftp.example.org"));
  QCOMPARE(f.Stored("FTP", "Port"), std::string("2121"));
  QCOMPARE(f.Stored("FTP", "Password"), std::string("pw"));
  QCOMPARE(f.Stored("FTP", "UseProxy"), std::string("1"));
  QCOMPARE(f.Stored("Proxy", "Type"), std::string("3"));
  // The rest waits for "Save Settings", and Cancel keeps it unwritten.
  QCOMPARE(f.Stored("FTP", "StoreLocalCopy"), std::string(Missing));
  QCOMPARE(f.Stored("Main", "Frequency"), std::string(Missing));
  Find<QAbstractButton>(dialog.get(), "JvXPButton3")->click();
  QCOMPARE(f.Stored("Main", "Frequency"), std::string(Missing));
  // Values written by the connection test stay in the file after the dialog is cancelled.
  QCOMPARE(f.Stored("FTP", "Server"), std::string("ftp.example.org"));
}

// The stored Main Password is loaded into Edit2, masked. All four password fields are masked with
// no context menu, and the stored value appears in no log line or message after a save.
void SettingsDialogTest::passwordsAreNeverShown() {
  Fixture f;
  f.ini.WriteString("Main", "Password", "topsecret");
  f.ini.WriteString("Main", "UseEncryption", "1");
  auto dialog = f.Open();
  for (const char* name : {"Edit1", "Edit2", "FTPPassword", "ProxyPassword"}) {
    auto* e = Find<QLineEdit>(dialog.get(), name);
    QCOMPARE(e->echoMode(), QLineEdit::Password);
    QCOMPARE(e->contextMenuPolicy(), Qt::NoContextMenu);
  }
  QCOMPARE(Find<QLineEdit>(dialog.get(), "Edit2")->text(), QString("topsecret"));
  QVERIFY(dialog->SaveSettings());
  for (const auto& line : f.logged) QVERIFY(line.find("topsecret") == std::string::npos);
  for (const auto& s : f.dialogs.shown) QVERIFY(!s.text.contains("topsecret"));
}

// The box reflects whether the autostart entry exists. Ticking it writes a desktop entry that runs
// autostartCommand, and unticking it removes the file.
void SettingsDialogTest::runOnLoginEntry() {
  Fixture f;
  const QString file = QString::fromStdString(f.dir / "autostart/tallowick.desktop");
  {
    auto dialog = f.Open();
    QCOMPARE(Shown(dialog.get(), "RunOnLogin"), QString("0"));
    Set(dialog.get(), "RunOnLogin", "1");
    QVERIFY(dialog->SaveSettings());
  }
  QFile entry(file);
  QVERIFY(entry.open(QIODevice::ReadOnly));
  const QByteArray text = entry.readAll();
  QVERIFY(text.startsWith("[Desktop Entry]\n"));
  QVERIFY(text.contains("\nExec=/opt/tallowick/bin/tallowick\n"));
  auto dialog = f.Open();
  QCOMPARE(Shown(dialog.get(), "RunOnLogin"), QString("1"));
  Set(dialog.get(), "RunOnLogin", "0");
  QVERIFY(dialog->SaveSettings());
  QVERIFY(!QFile::exists(file));
}

QTEST_MAIN(SettingsDialogTest)
#include "SettingsDialogTest.moc"
