#pragma once
// "Backup Settings": every program-wide setting on five pages, read when the
// dialog opens and written only by "Save Settings", after every check has
// passed, so a refused save leaves the file as it was. "Test Connection"
// alone writes early: the FTP and proxy fields it tests.

#include <QDialog>
#include <QGroupBox>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QStackedWidget;
class QTabBar;
class QTabWidget;
class QWidget;

namespace settings {
class TSECURITYINI;
}

namespace ui {

class Dialogs;

// A titled group of radio buttons whose value is the position of the ticked one.
class ChoiceGroup : public QGroupBox {
  Q_OBJECT
 public:
  ChoiceGroup(const QString& title, const QStringList& items, QWidget* parent = nullptr);
  int Index() const;
  void SetIndex(int index);
  QAbstractButton* Button(int index) const;

 signals:
  void Changed(int index);

 private:
  QButtonGroup* group_;
};

// One drive of the drive list and whether it can write any disc.
struct DriveChoice {
  std::string text;
  bool canWrite = false;
};

struct SettingsServices {
  std::vector<DriveChoice> drives;
  // This computer's name as archives take it; empty when it cannot be read.
  std::string computerName;
  // A device log line.
  std::function<void(const std::string&)> log;
  // The disc status watch of the writer, on with "Dedicate Writer to Task".
  std::function<void(bool on)> discStatusWatch;
  // Runs the FTP test with the fields already written (on the worker).
  std::function<void()> testConnection;
  // The log-in start entry; empty: the switch is not offered.
  QString autostartFile;
  QString autostartCommand;
};

class SettingsDialog : public QDialog {
  Q_OBJECT
 public:
  SettingsDialog(settings::TSECURITYINI& ini, Dialogs& dialogs, SettingsServices services, QWidget* parent = nullptr);

  // The buttons' work, callable without clicking.
  bool SaveSettings();
  void TestConnection();

  // The "Images" page's two "*.TGA" boxes.
  QCheckBox* TgaBox(int which) const { return which == 0 ? tga_[0] : tga_[1]; }

  static constexpr const char* NoPassword = "Please Enter a Password for encryption";
  static constexpr const char* PasswordMismatch =
      "Your Password, and verified password do not match. Please Reenter both";
  static constexpr const char* DriveCannotWrite =
      "The CD/DVD Drive selected cannot write. Defaulting to Path backup. Either select another drive, or click "
      "\"Save Settings\" again to backup to path.";

 signals:
  // Saved: the main window's scheduler controls take the schedule over.
  void ScheduleSaved();
  void HelpRequested(int topic);

 private:
  QWidget* BuildGeneral();
  QWidget* BuildEncryption();
  QWidget* BuildDrives();
  QWidget* BuildCompress();
  QWidget* BuildExclude();
  void Load();
  void ShowFrequency();
  void ShowDestination();
  void ShowEnabled();
  void WriteFtpFields();
  QStringList ExcludeLines() const;

  settings::TSECURITYINI& ini_;
  Dialogs& dialogs_;
  SettingsServices services_;

  QTabBar* tabs_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QComboBox *frequency_ = nullptr, *day_ = nullptr;
  QLabel* at_ = nullptr;
  QSpinBox *hour_ = nullptr, *minute_ = nullptr;
  ChoiceGroup *compression_ = nullptr, *backupType_ = nullptr, *method_ = nullptr;
  QCheckBox *computerName_ = nullptr, *shutdown_ = nullptr, *tips_ = nullptr, *catchUp_ = nullptr,
            *autostart_ = nullptr;
  QLineEdit* fileName_ = nullptr;
  QCheckBox* useEncryption_ = nullptr;
  QLineEdit *password_ = nullptr, *confirm_ = nullptr;
  ChoiceGroup *encryptionType_ = nullptr, *backupTo_ = nullptr;
  QStackedWidget* destinationPages_ = nullptr;
  QComboBox* drives_ = nullptr;
  QCheckBox *lockWriter_ = nullptr, *formatCd_ = nullptr, *verify_ = nullptr;
  QLineEdit* backupPath_ = nullptr;
  QLineEdit *ftpServer_ = nullptr, *ftpPort_ = nullptr, *ftpUser_ = nullptr, *ftpPassword_ = nullptr,
            *ftpPath_ = nullptr, *ftpLocalFolder_ = nullptr;
  QCheckBox *ftpProxy_ = nullptr, *ftpLocalCopy_ = nullptr;
  QWidget* ftpLocalBrowse_ = nullptr;
  QWidget* proxyPanel_ = nullptr;
  QLineEdit *proxyServer_ = nullptr, *proxyPort_ = nullptr, *proxyUser_ = nullptr, *proxyPassword_ = nullptr;
  QComboBox* proxyType_ = nullptr;
  QLabel* archiveSizeLabel_ = nullptr;
  QComboBox* archiveSize_ = nullptr;
  QTabWidget* compressTabs_ = nullptr;
  std::vector<QCheckBox*> typeBoxes_;
  QCheckBox* tga_[2] = {};
  QPlainTextEdit* excludeMemo_ = nullptr;
};

// This computer's name, cut to the 15 characters archive names take; empty
// when the system does not say.
std::string ComputerNameForArchives();

}  // namespace ui
