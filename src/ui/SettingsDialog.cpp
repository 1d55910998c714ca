/*
 * Builds the Backup Settings dialog, five pages behind a tab bar that share one settings object.
 * Load fills every control from the settings, with a default for each missing key, then syncs
 * visibility and enabled states. Save Settings first runs every check, then writes all keys inside
 * one batch, checks the write error, and only then runs the side effects: log, disc watch and
 * autostart. The FTP and proxy fields have their own writer, so Test Connection can store them
 * before the test runs.
 */
#include "ui/SettingsDialog.h"

#include <unistd.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "settings/KeyTable.h"
#include "settings/Keys.h"
#include "settings/SecurityIni.h"
#include "ui/Autostart.h"
#include "ui/Dialogs.h"
#include "ui/HelpTopics.h"

namespace ui {
namespace {

namespace keys = settings::keys;

// A short converter from std::string to QString, used throughout the loading code.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The hourglass for the scope.
struct BusyCursor {
  // Held as a scope guard, so the wait cursor is restored on every exit path. SaveSettings resets
  // it early before showing a message.
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// A stored choice shown by position; a number the list does not hold shows
// the control's default.
int Position(int stored, int count, int whenUnknown) { return stored >= 0 && stored < count ? stored : whenUnknown; }

// The boxes of "Don't Compress": the label after "*." and its key in section
// "Exclude" (empty: a type without a key of its own).
struct TypeBox {
  const char* label;
  const char* key;
};
// A tab of the "Don't Compress" page: its object name, its tab title and its boxes in grid order.
struct TypePage {
  const char* name;
  const char* title;
  std::vector<TypeBox> boxes;
};
// Built once on first use and shared. The Images list holds a TGA entry twice and one entry with
// an empty key, and BuildCompress handles both.
const std::vector<TypePage>& TypePages() {
  static const std::vector<TypePage> pages = {
      {"pgImages",
       "Images",
       {{"BMP", "BMP"}, {"CEL", "CEL"},   {"DICOM", "DICOM"}, {"Fax", "FAX"},       {"GIcon", "GLCOR"}, {"GBR", "GBR"},
        {"FLI", "FLI"}, {"FITS", "FITS"}, {"Jpeg", "JPEG"},   {"HRZ", ""},          {"GZip", "GZIP"},   {"GIF", "GIF"},
        {"JPG", "JPG"}, {"PAT", "PAT"},   {"PCX", "PCX"},     {"PIX", "PIX"},       {"PNG", "PNG"},     {"PNM", "PNM"},
        {"PSD", "PSD"}, {"PFP", "PFP"},   {"SGI", "SGI"},     {"SUNRAS", "SUNRAS"}, {"SVG", "SVG"},     {"TGA", "TGA"},
        {"WMF", "WMF"}, {"TIF", "TIF"},   {"XBM", "XBM"},     {"PIC", "PIC"},       {"PXR", "PXR"},     {"XPM", "XPM"},
        {"XWD", "XWD"}, {"EPS", "EPS"},   {"PDD", "PDD"},     {"RLE", "RLE"},       {"FLM", "FML"},     {"JPE", "JPE"},
        {"PDP", "PDP"}, {"PDF", "PDF"},   {"AI", "AI"},       {"PCD", "PCD"},       {"PCT", "PCT"},     {"VST", "VST"},
        {"ICB", "ICB"}, {"TGA", "TGA"},   {"SCT", "SCT"},     {"RAW", "RAW"}}},
      {"pgaudio", "Audio", {{"CDA", "CDA"}, {"WAV", "WAV"},   {"VOC", "VOC"}, {"MID", "MID"}, {"MIDI", "MIDI"},
                            {"RMI", "RMI"}, {"KAR", "KAR"},   {"MIZ", "MIZ"}, {"MP1", "MP1"}, {"MP2", "MP2"},
                            {"MP3", "MP3"}, {"AAC", "AAC"},   {"NSV", "NSV"}, {"NSA", "NSA"}, {"OGG", "OGG"},
                            {"WMA", "WMA"}, {"AIFF", "AIFF"}, {"AIF", "AIF"}, {"SND", "SND"}, {"AU", "AU"}}},
      {"pgVideo",
       "Video",
       {{"MPG", "MPG"},
        {"MPEG", "MPEG"},
        {"AVI", "AVI"},
        {"ASF", "ASF"},
        {"MV1", "MV1"},
        {"MPA", "MPA"},
        {"WMV", "WMV"}}},
      {"pgArchives",
       "Archives",
       {{"ZIP", "ZIP"},
        {"B64", "B64"},
        {"BHX", "BHX"},
        {"ARJ", "ARJ"},
        {"ACE", "ACE"},
        {"ARC", "ARC"},
        {"BH", "BH"},
        {"CAB", "CAB"},
        {"GZ", "GZ"},
        {"JAR", "JAR"},
        {"LZH", "LZH"},
        {"LHA", "LHA"},
        {"RAR", "RAR"},
        {"TAR", "TAR"},
        {"ZOO", "ZOO"},
        {"TZ", "TZ"},
        {"TAZ", "TAZ"},
        {"MIM", "MIM"},
        {"HQX", "HQX"}}},
      {"pgISO", "CD/DVD Images", {{"NRG", "NRG"}, {"ISO", "ISO"}, {"CUE", "CUE"}}},
  };
  return pages;
}

// Secret fields mask their echo and offer no context menu.
QLineEdit* Field(const char* name, QWidget* parent, bool secret = false) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  if (secret) {
    // Never shown, never offered to the clipboard.
    e->setEchoMode(QLineEdit::Password);
    e->setContextMenuPolicy(Qt::NoContextMenu);
  }
  return e;
}

// A check box with an object name, so it can be found by name.
QCheckBox* Box(const char* name, const QString& text, QWidget* parent) {
  auto* b = new QCheckBox(text, parent);
  b->setObjectName(name);
  return b;
}

}  // namespace

// A group box of radio buttons whose button ids are their positions in items, so Index and
// SetIndex work in item positions.
ChoiceGroup::ChoiceGroup(const QString& title, const QStringList& items, QWidget* parent)
    : QGroupBox(title, parent), group_(new QButtonGroup(this)) {
  auto* l = new QVBoxLayout(this);
  l->setSpacing(2);
  for (int i = 0; i < items.size(); ++i) {
    auto* r = new QRadioButton(items[i], this);
    group_->addButton(r, i);
    l->addWidget(r);
  }
  // idClicked fires only on user clicks. Code that changes the index through SetIndex must refresh
  // dependent controls itself.
  connect(group_, &QButtonGroup::idClicked, this, &ChoiceGroup::Changed);
}

// Returns -1 when no button is ticked, for example after SetIndex with an unknown index.
int ChoiceGroup::Index() const { return group_->checkedId(); }

// A valid index ticks that button. An index with no button clears the tick instead of leaving the
// previous one shown.
void ChoiceGroup::SetIndex(int index) {
  if (auto* b = group_->button(index)) {
    b->setChecked(true);
  } else if (auto* c = group_->checkedButton()) {
    // An item of no index: nothing ticked.
    group_->setExclusive(false);
    c->setChecked(false);
    group_->setExclusive(true);
  }
}

QAbstractButton* ChoiceGroup::Button(int index) const { return group_->button(index); }

// Returns the host name cut to at most its first 15 characters, or an empty string when
// gethostname fails.
std::string ComputerNameForArchives() {
  char name[256] = {};
  // One byte less than the buffer is passed, so the zeroed last byte always terminates the name
  // even if it is truncated.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return std::string(name).substr(0, 15);
}

// The services are moved in and kept. Their drive list, computer name, autostart file and
// callbacks are read throughout, and the page builders read them too, so they must be in place
// before the pages are built.
SettingsDialog::SettingsDialog(settings::TSECURITYINI& ini, Dialogs& dialogs, SettingsServices services,
                               QWidget* parent)
    : QDialog(parent), ini_(ini), dialogs_(dialogs), services_(std::move(services)) {
  setObjectName("TfrmBackupSettings");
  setWindowTitle("Backup Settings");
  SetHelpTopic(this, 150);
  auto* column = new QVBoxLayout(this);
  auto* heading = new QLabel("General Settings", this);
  heading->setObjectName("Heading");
  heading->setStyleSheet("font-size: 14pt; font-weight: bold; color: #1f5f8b;");
  column->addWidget(heading);

  tabs_ = new QTabBar(this);
  tabs_->setObjectName("JvTabBar1");
  pages_ = new QStackedWidget(this);
  pages_->setObjectName("JvPageList1");
  // The tab positions are the page indices: 0 General, 1 Encryption, 2 Backup To, 3 Don't
  // Compress, 4 Exclude Files. SaveSettings jumps to index 1 for a password problem.
  for (auto [title, page] : {std::pair{"General", BuildGeneral()},
                             {"Encryption", BuildEncryption()},
                             {"Backup To", BuildDrives()},
                             {"Don't Compress", BuildCompress()},
                             {"Exclude Files", BuildExclude()}}) {
    tabs_->addTab(title);
    pages_->addWidget(page);
  }
  connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
  column->addWidget(tabs_);
  column->addWidget(pages_, 1);

  auto* buttons = new QHBoxLayout;
  auto* help = new QPushButton("Help", this);
  help->setObjectName("JvXPButton4");
  // Uses the same topic number, 150, as the dialog's own help topic set above.
  connect(help, &QPushButton::clicked, this, [this] { emit HelpRequested(150); });
  buttons->addWidget(help);
  buttons->addStretch();
  auto* save = new QPushButton("Save Settings", this);
  save->setObjectName("JvXPButton2");
  save->setDefault(true);
  // The dialog closes only when every check passed and the write succeeded. Otherwise it stays
  // open with the reason shown.
  connect(save, &QPushButton::clicked, this, [this] {
    if (SaveSettings()) accept();
  });
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("JvXPButton3");
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(save);
  buttons->addWidget(cancel);
  column->addLayout(buttons);

  // Load runs under the wait cursor. The tab resets that follow make every opening start on the
  // first page and the first file-type tab.
  BusyCursor busy;
  Load();
  tabs_->setCurrentIndex(0);
  compressTabs_->setCurrentIndex(0);
}

QWidget* SettingsDialog::BuildGeneral() {
  auto* page = new QWidget(this);
  page->setObjectName("pgGeneral");
  auto* grid = new QGridLayout(page);

  auto* schedule = new QGroupBox("Backup Schedule", page);
  auto* s = new QHBoxLayout(schedule);
  frequency_ = new QComboBox(schedule);
  frequency_->setObjectName("Frequency");
  frequency_->addItems({"Hourly", "Daily", "Weekly", "Manual Backup"});
  day_ = new QComboBox(schedule);
  day_->setObjectName("BackupDay");
  day_->addItems({"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"});
  at_ = new QLabel("at", schedule);
  at_->setObjectName("AtLabel");
  hour_ = new QSpinBox(schedule);
  hour_->setObjectName("BackupHour");
  hour_->setRange(0, 23);
  minute_ = new QSpinBox(schedule);
  minute_->setObjectName("BackupMinute");
  minute_->setRange(0, 59);
  minute_->setDisplayIntegerBase(10);
  for (QWidget* w : std::initializer_list<QWidget*>{frequency_, day_, at_, hour_, minute_}) s->addWidget(w);
  s->addStretch();
  // activated fires only for user picks. Load sets the index in code and calls ShowFrequency
  // itself.
  connect(frequency_, &QComboBox::activated, this, &SettingsDialog::ShowFrequency);
  grid->addWidget(schedule, 0, 0, 1, 2);

  compression_ = new ChoiceGroup(
      "Compression", {"Default Compression", "Fast -Low Compression", "Maximum Compression", "No Compression -Fastest"},
      page);
  compression_->setObjectName("rgCompressionLevel");
  grid->addWidget(compression_, 1, 0);
  backupType_ = new ChoiceGroup("Default Backup Type", {"All Files", "Incremental"}, page);
  backupType_->setObjectName("BackupType");
  grid->addWidget(backupType_, 1, 1);

  auto* name = new QGroupBox("Archive Name", page);
  auto* n = new QVBoxLayout(name);
  computerName_ = Box("ComputerName", "Use Computer Name : ", name);
  fileName_ = Field("BackupFileName", name);
  fileName_->setPlaceholderText("Your own name for the archives");
  // Ticking "Use Computer Name" disables the own-name field through ShowEnabled.
  connect(computerName_, &QCheckBox::toggled, this, &SettingsDialog::ShowEnabled);
  n->addWidget(computerName_);
  n->addWidget(fileName_);
  grid->addWidget(name, 2, 0);

  method_ = new ChoiceGroup("Path Storage",
                            {"Full Path with drive (will only restore to exact locations)",
                             "Full path (will only restore to a specified location)"},
                            page);
  method_->setObjectName("Method");
  grid->addWidget(method_, 2, 1);

  auto* options = new QVBoxLayout;
  shutdown_ = Box("ShutdownMachine", "Shut down my Computer after backup completes", page);
  tips_ = Box("tipoftheday", "Show 'Tip of the Day' ", page);
  catchUp_ =
      Box("CatchUpMissed", "Catch up a scheduled backup that was missed while Tallowick Backup! was not running", page);
  options->addWidget(shutdown_);
  options->addWidget(tips_);
  options->addWidget(catchUp_);
  // The autostart box is created only when an autostart file is configured. Load and SaveSettings
  // test it before use.
  if (!services_.autostartFile.isEmpty()) {
    autostart_ = Box("RunOnLogin", "Start Tallowick Backup! in the tray when I log in", page);
    options->addWidget(autostart_);
  }
  grid->addLayout(options, 3, 0, 1, 2);
  grid->setRowStretch(4, 1);
  return page;
}

QWidget* SettingsDialog::BuildEncryption() {
  auto* page = new QWidget(this);
  page->setObjectName("pgEncryption");
  auto* column = new QVBoxLayout(page);
  useEncryption_ = Box("Checkbox1", "Use Encryption to encrypt backups", page);
  connect(useEncryption_, &QCheckBox::toggled, this, &SettingsDialog::ShowEnabled);
  column->addWidget(useEncryption_);
  auto* form = new QFormLayout;
  // Both password fields are masked. Load puts the stored password into both, so an untouched
  // dialog passes the match check.
  password_ = Field("Edit1", page, true);
  confirm_ = Field("Edit2", page, true);
  form->addRow("Enter your password", password_);
  form->addRow("Confirm your password", confirm_);
  column->addLayout(form);
  encryptionType_ = new ChoiceGroup(
      "Encryption", {"Rijndael 128 bit encryption", "Rijndael 256 bit encryption", "Blowfish 448 bit encryption"},
      page);
  encryptionType_->setObjectName("EncryptionType");
  column->addWidget(encryptionType_);
  auto* note = new QLabel(
      "Keep your password safe: an encrypted archive cannot be restored without it, and nobody can recover it for "
      "you.",
      page);
  note->setWordWrap(true);
  column->addWidget(note);
  column->addStretch();
  return page;
}

QWidget* SettingsDialog::BuildDrives() {
  auto* page = new QWidget(this);
  page->setObjectName("pgDrives");
  auto* column = new QVBoxLayout(page);
  // The positions are 0 CD/DVD Writer, 1 Path and 2 FTP. They match the page order in
  // destinationPages_, which ShowDestination relies on.
  backupTo_ = new ChoiceGroup("Backup To", {"CD/DVD Writer", "Path", "FTP Server"}, page);
  backupTo_->setObjectName("backupto");
  backupTo_->setFlat(true);
  // ChoiceGroup lays its radios out vertically. Here they are turned into one row.
  if (auto* l = qobject_cast<QVBoxLayout*>(backupTo_->layout())) l->setDirection(QBoxLayout::LeftToRight);
  connect(backupTo_, &ChoiceGroup::Changed, this, &SettingsDialog::ShowDestination);
  column->addWidget(backupTo_);

  destinationPages_ = new QStackedWidget(page);
  destinationPages_->setObjectName("DestinationPages");
  destinationPages_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

  auto* disc = new QWidget(destinationPages_);
  disc->setObjectName("pgDisc");
  auto* d = new QVBoxLayout(disc);
  d->setContentsMargins(0, 0, 0, 0);
  d->addWidget(new QLabel("CD/DVD Writer :", disc));
  drives_ = new QComboBox(disc);
  drives_->setObjectName("cbDrives");
  // The combo holds the drives in the order of services_.drives, so a combo index also indexes
  // that vector in SaveSettings' writability check.
  for (const auto& drive : services_.drives) drives_->addItem(Q(drive.text));
  d->addWidget(drives_);
  lockWriter_ = Box("LockWriter", "Dedicate Writer to Task (Recommended as Safest Method)", disc);
  formatCd_ = Box("FormatCD", "Auto Format CD/DVD before writing (Useful for Disk Rotation)", disc);
  verify_ = Box("VerifyAfterWrite", "Verify the disc after writing (read it back and compare)", disc);
  d->addWidget(lockWriter_);
  d->addWidget(formatCd_);
  d->addWidget(verify_);
  d->addStretch();
  destinationPages_->addWidget(disc);

  auto* path = new QWidget(destinationPages_);
  path->setObjectName("pgPath");
  auto* p = new QVBoxLayout(path);
  p->setContentsMargins(0, 0, 0, 0);
  p->addWidget(new QLabel("Backup Folder :", path));
  auto* row = new QHBoxLayout;
  backupPath_ = Field("BackupPath", path);
  auto* browse = new QToolButton(path);
  browse->setObjectName("BackupPathBrowse");
  browse->setText("...");
  connect(browse, &QToolButton::clicked, this, [this] {
    const QString folder = dialogs_.ChooseFolder(this, backupPath_->text());
    if (!folder.isEmpty()) backupPath_->setText(folder);
  });
  row->addWidget(backupPath_);
  row->addWidget(browse);
  p->addLayout(row);
  p->addStretch();
  destinationPages_->addWidget(path);

  auto* ftp = new QWidget(destinationPages_);
  ftp->setObjectName("pgFTP");
  auto* f = new QGridLayout(ftp);
  f->setContentsMargins(0, 0, 0, 0);
  ftpServer_ = Field("FTPServer", ftp);
  ftpPort_ = Field("FTPPort", ftp);
  ftpPort_->setMaximumWidth(70);
  ftpUser_ = Field("FTPUser", ftp);
  ftpPassword_ = Field("FTPPassword", ftp, true);
  ftpPath_ = Field("FTPPath", ftp);
  f->addWidget(new QLabel("FTP Server :", ftp), 0, 0);
  f->addWidget(ftpServer_, 0, 1);
  f->addWidget(new QLabel("Port :", ftp), 0, 2);
  f->addWidget(ftpPort_, 0, 3);
  f->addWidget(new QLabel("User Name :", ftp), 1, 0);
  f->addWidget(ftpUser_, 1, 1);
  f->addWidget(new QLabel("Password :", ftp), 2, 0);
  f->addWidget(ftpPassword_, 2, 1);
  f->addWidget(new QLabel("Server Folder :", ftp), 3, 0);
  f->addWidget(ftpPath_, 3, 1);
  ftpProxy_ = Box("FTPProxy", "Use a Proxy", ftp);
  // The proxy panel lies outside the FTP page, so its visibility is recomputed with the
  // destination.
  connect(ftpProxy_, &QCheckBox::toggled, this, &SettingsDialog::ShowDestination);
  f->addWidget(ftpProxy_, 4, 0, 1, 2);
  ftpLocalCopy_ = Box("FTPLocalCopy", "Store a local copy of the Backup Archive", ftp);
  connect(ftpLocalCopy_, &QCheckBox::toggled, this, &SettingsDialog::ShowEnabled);
  f->addWidget(ftpLocalCopy_, 5, 0, 1, 2);
  auto* localRow = new QHBoxLayout;
  ftpLocalFolder_ = Field("FTPLocalFolder", ftp);
  auto* localBrowse = new QToolButton(ftp);
  localBrowse->setObjectName("FTPLocalFolderBrowse");
  localBrowse->setText("...");
  // The local-folder browse button is kept so ShowEnabled can disable it along with its field.
  ftpLocalBrowse_ = localBrowse;
  connect(localBrowse, &QToolButton::clicked, this, [this] {
    const QString folder = dialogs_.ChooseFolder(this, ftpLocalFolder_->text());
    if (!folder.isEmpty()) ftpLocalFolder_->setText(folder);
  });
  localRow->addWidget(ftpLocalFolder_);
  localRow->addWidget(localBrowse);
  f->addLayout(localRow, 6, 0, 1, 4);
  auto* test = new QPushButton("Test Connection", ftp);
  test->setObjectName("JvXPButton1");
  // The test stores the FTP and proxy fields before it runs, as TestConnection shows.
  connect(test, &QPushButton::clicked, this, &SettingsDialog::TestConnection);
  f->addWidget(test, 7, 3);
  destinationPages_->addWidget(ftp);
  column->addWidget(destinationPages_);

  // The proxy panel sits below the destination stack. ShowDestination shows it only for FTP with
  // "Use a Proxy" ticked.
  proxyPanel_ = new QGroupBox("Proxy", page);
  proxyPanel_->setObjectName("ProxyPanel");
  auto* x = new QGridLayout(proxyPanel_);
  proxyServer_ = Field("ProxyServer", proxyPanel_);
  proxyPort_ = Field("ProxyPort", proxyPanel_);
  proxyPort_->setMaximumWidth(70);
  proxyUser_ = Field("ProxyUser", proxyPanel_);
  proxyPassword_ = Field("ProxyPassword", proxyPanel_, true);
  proxyType_ = new QComboBox(proxyPanel_);
  proxyType_->setObjectName("ProxyType");
  proxyType_->addItems({"User Site", "Site", "Open", "User Pass", "Transparent"});
  x->addWidget(new QLabel("Proxy Server :", proxyPanel_), 0, 0);
  x->addWidget(proxyServer_, 0, 1);
  x->addWidget(new QLabel("Port :", proxyPanel_), 0, 2);
  x->addWidget(proxyPort_, 0, 3);
  x->addWidget(new QLabel("User Name :", proxyPanel_), 1, 0);
  x->addWidget(proxyUser_, 1, 1);
  x->addWidget(new QLabel("Password :", proxyPanel_), 2, 0);
  x->addWidget(proxyPassword_, 2, 1);
  x->addWidget(new QLabel("Proxy Type :", proxyPanel_), 3, 0);
  x->addWidget(proxyType_, 3, 1);
  column->addWidget(proxyPanel_);

  auto* sizeRow = new QHBoxLayout;
  // The archive-size row is hidden while FTP is the destination.
  archiveSizeLabel_ = new QLabel("Select default archive size :", page);
  archiveSizeLabel_->setObjectName("ArchiveSizeLabel");
  archiveSize_ = new QComboBox(page);
  archiveSize_->setObjectName("ArchiveSize");
  archiveSize_->addItems({"1.44 MB (3.5\" floppy disk)", "100  MB (IOMEGA disk)", "200  MB (MO disk)",
                          "600  MB (MO disk)", "650  MB (74 Min. compact disk)", "700  MB (80 Min. compact disk)"});
  sizeRow->addWidget(archiveSizeLabel_);
  sizeRow->addWidget(archiveSize_);
  sizeRow->addStretch();
  column->addLayout(sizeRow);
  column->addStretch();
  return page;
}

// Builds one tab per TypePages entry, six check boxes to a row. Only boxes with their own key go
// into typeBoxes_, which Load and SaveSettings walk.
QWidget* SettingsDialog::BuildCompress() {
  auto* page = new QWidget(this);
  page->setObjectName("pgCompress");
  auto* column = new QVBoxLayout(page);
  auto* text = new QLabel(
      "Certain files like audio, and image formats do not compress well, so compressing these will simply slow your "
      "backup down without gaining any extra space. Select the formats below to exclude from being compressed.",
      page);
  text->setWordWrap(true);
  column->addWidget(text);
  compressTabs_ = new QTabWidget(page);
  compressTabs_->setObjectName("CompressTabs");
  for (const auto& p : TypePages()) {
    auto* tab = new QWidget(compressTabs_);
    tab->setObjectName(p.name);
    auto* grid = new QGridLayout(tab);
    grid->setVerticalSpacing(1);
    int i = 0;
    for (const auto& t : p.boxes) {
      auto* box = new QCheckBox(QString("*.") + t.label, tab);
      // The key travels with the box as a property, so Load and SaveSettings need no parallel
      // table.
      box->setProperty("excludeKey", QString(t.key));
      if (!*t.key) {
        // No key of its own, so it can change nothing: shown as what
        // happens to such files.
        box->setEnabled(false);
        box->setToolTip("These files are always compressed.");
      } else {
        typeBoxes_.push_back(box);
        // The Images list holds TGA twice. The first box goes into slot 0 and the second into slot
        // 1.
        if (QLatin1String(t.key) == QLatin1String("TGA")) tga_[tga_[0] ? 1 : 0] = box;
      }
      // The second TGA box is named "cbTGA2", so the two object names stay distinct. For every
      // other box tga_[1] is either unset or a different box.
      box->setObjectName(QString("cb") + t.label + (box == tga_[1] ? "2" : ""));
      // Boxes fill six columns: the box at i = 13 lands in row 2, column 1.
      grid->addWidget(box, i / 6, i % 6);
      ++i;
    }
    // The stretch goes in the row after the last box. Images has 46 boxes in rows 0 to 7, so row 8
    // takes the spare height.
    grid->setRowStretch(i / 6 + 1, 1);
    compressTabs_->addTab(tab, p.title);
  }
  column->addWidget(compressTabs_, 1);
  return page;
}

QWidget* SettingsDialog::BuildExclude() {
  auto* page = new QWidget(this);
  page->setObjectName("pgExclude");
  auto* column = new QVBoxLayout(page);
  auto* text = new QLabel(
      "If you want to exclude certain file types from being backed up, you can specify them here. For example:\n\n"
      "*.txt  - exclude *.txt in the BaseDir and its sub-folders\n"
      "\\*.txt - exclude *.txt files in the BaseDir only\n"
      "/The/Full/Path/*.txt - exclude the *.txt files only in the /The/Full/Path folder.",
      page);
  text->setWordWrap(true);
  column->addWidget(text);
  excludeMemo_ = new QPlainTextEdit(page);
  excludeMemo_->setObjectName("ExcludeMemo");
  // With wrapping off, each visual line is one mask line as ExcludeLines splits it.
  excludeMemo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  column->addWidget(excludeMemo_, 1);
  return page;
}

void SettingsDialog::Load() {
  auto& ini = ini_;
  // The defaults are what each control shows when its key is missing.
  frequency_->setCurrentIndex(Position(int(ini.Read(keys::Frequency, settings::Frequency::Daily)), 4, 1));
  // The stored day is 1-based: 3 shows Wednesday at position 2, and 0 or a missing key falls back
  // to Monday.
  day_->setCurrentIndex(Position(ini.Read(keys::BackupDay, 1) - 1, 7, 0));
  hour_->setValue(ini.Read(keys::BackupHour, 0));
  minute_->setValue(ini.Read(keys::BackupMinute, 0));
  // The fallback covers only a stored number outside the four positions. The default passed to
  // Read covers a missing key.
  compression_->SetIndex(Position(int(ini.Read(keys::CompressionLevel, settings::CompressionLevel::Fastest)), 4, 0));
  backupType_->SetIndex(Position(int(ini.Read(keys::BackupType, settings::BackupType::AllFiles)), 2, 0));
  computerName_->setChecked(ini.Read(keys::UseFilename, true));
  // The label shows the name that SaveSettings stores as FileName while the box is ticked.
  computerName_->setText("Use Computer Name : " + Q(services_.computerName));
  fileName_->setText(Q(ini.Read(keys::FileName, "")));
  // There is no Position fallback here. An unknown stored method leaves both radios unticked, and
  // SaveSettings then writes no Method, so the stored value survives.
  method_->SetIndex(int(ini.Read(keys::Method, settings::Method::FullPathWithDrive)));
  shutdown_->setChecked(ini.Read(keys::ShutdownMachine, false));
  tips_->setChecked(ini.Read(keys::Tipoftheday, false));
  catchUp_->setChecked(ini.Read(keys::CatchUpMissed));
  if (autostart_) autostart_->setChecked(AutostartEnabled(services_.autostartFile));

  useEncryption_->setChecked(ini.Read(keys::UseEncryption, true));
  const QString password = Q(ini.Read(keys::Password, ""));
  password_->setText(password);
  confirm_->setText(password);
  encryptionType_->SetIndex(Position(int(ini.Read(keys::EncryptionType, settings::EncryptionType::Rijndael128)), 3, 0));

  backupTo_->SetIndex(Position(int(ini.Read(keys::Backupto, settings::Destination::Disc)), 3, 0));
  // The entry by its text first: the list's order may change between starts.
  int drive = drives_->findText(Q(ini.Read(keys::Drive, "")));
  // When the stored text is not in today's list, the stored index is used if it is within the
  // list, and otherwise the first drive.
  if (drive < 0) drive = Position(ini.Read(keys::DriveIndex, 0), drives_->count(), 0);
  // With no drives the combo shows nothing, and currentIndex stays -1 for the check in
  // SaveSettings.
  drives_->setCurrentIndex(drives_->count() ? drive : -1);
  lockWriter_->setChecked(ini.Read(keys::LockWriter, false));
  formatCd_->setChecked(ini.Read(keys::FormatCD, false));
  verify_->setChecked(ini.Read(keys::VerifyAfterWrite));
  backupPath_->setText(Q(ini.Read(keys::BackupPath, "/")));
  ftpServer_->setText(Q(ini.Read(keys::ftp::Server)));
  // The port is read as text, matching WriteText in WriteFtpFields, so whatever was typed comes
  // back unchanged.
  ftpPort_->setText(Q(ini.ReadText(keys::ftp::Port, "21")));
  ftpUser_->setText(Q(ini.Read(keys::ftp::User)));
  ftpPassword_->setText(Q(ini.Read(keys::ftp::Password)));
  ftpPath_->setText(Q(ini.Read(keys::ftp::Path)));
  ftpProxy_->setChecked(ini.Read(keys::ftp::UseProxy));
  ftpLocalCopy_->setChecked(ini.Read(keys::ftp::StoreLocalCopy));
  ftpLocalFolder_->setText(Q(ini.Read(keys::ftp::LocalCopyFolder)));
  proxyServer_->setText(Q(ini.Read(keys::proxy::Server)));
  proxyPort_->setText(Q(ini.Read(keys::proxy::Port, "")));
  proxyUser_->setText(Q(ini.Read(keys::proxy::User)));
  proxyPassword_->setText(Q(ini.Read(keys::proxy::Password)));
  proxyType_->setCurrentIndex(Position(int(ini.Read(keys::proxy::Type)), 5, 0));
  archiveSize_->setCurrentIndex(
      Position(int(ini.Read(keys::DefaultArchiveSize, settings::ArchiveSize::Size1_44MB)), 6, 0));

  // Each enabled box reads its own key in the Exclude section. Both TGA boxes read the same key,
  // so both show the same state.
  for (auto* box : typeBoxes_)
    box->setChecked(ini.Read(keys::exclude::FileType, box->property("excludeKey").toString().toStdString()));

  QStringList lines;
  const int qty = ini.Read(keys::excludefiles::Qty, 0);
  // The masks are stored under the keys "0" up to Qty - 1 and shown one per line.
  for (int i = 0; i < qty; ++i) lines << Q(ini.Read(keys::excludefiles::Mask, std::to_string(i)));
  excludeMemo_->setPlainText(lines.join('\n'));

  // The three syncs are needed because the code-driven changes above do not raise activated or
  // Changed, so visibility would stay at whatever the build left.
  ShowFrequency();
  ShowDestination();
  ShowEnabled();
}

// The indices are 0 Hourly, 1 Daily, 2 Weekly and 3 Manual. Weekly shows the day, Daily and Weekly
// show the time, and Hourly and Manual show neither.
void SettingsDialog::ShowFrequency() {
  const int f = frequency_->currentIndex();
  day_->setVisible(f == 2);
  for (QWidget* w : std::initializer_list<QWidget*>{at_, hour_, minute_}) w->setVisible(f == 1 || f == 2);
}

void SettingsDialog::ShowDestination() {
  const int to = backupTo_->Index();
  // With nothing ticked the index is -1. The page index is then left as it is and the stack is
  // hidden below.
  if (to >= 0) destinationPages_->setCurrentIndex(to);
  // The stack as tall as the page shown, not as its tallest page.
  for (int i = 0; i < destinationPages_->count(); ++i)
    destinationPages_->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                                i == to ? QSizePolicy::Preferred : QSizePolicy::Ignored);
  destinationPages_->adjustSize();
  destinationPages_->setVisible(to >= 0);
  // The archive-size choice is hidden only for FTP. It stays visible for Disc, Path and an
  // unticked group.
  archiveSizeLabel_->setVisible(to != 2);
  archiveSize_->setVisible(to != 2);
  proxyPanel_->setVisible(to == 2 && ftpProxy_->isChecked());
}

void SettingsDialog::ShowEnabled() {
  // The own-name field is editable only while the computer name is not used.
  fileName_->setEnabled(!computerName_->isChecked());
  const bool encrypt = useEncryption_->isChecked();
  password_->setEnabled(encrypt);
  confirm_->setEnabled(encrypt);
  encryptionType_->setEnabled(encrypt);
  // The local copy folder and its browse button follow the "Store a local copy" box together.
  ftpLocalFolder_->setEnabled(ftpLocalCopy_->isChecked());
  ftpLocalBrowse_->setEnabled(ftpLocalCopy_->isChecked());
}

QStringList SettingsDialog::ExcludeLines() const {
  const QString text = excludeMemo_->toPlainText();
  // An empty memo gives no lines, rather than one empty mask.
  if (text.isEmpty()) return {};
  QStringList lines = text.split('\n');
  // A last line break ends the last line; it does not start another.
  if (lines.size() > 1 && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

bool SettingsDialog::SaveSettings() {
  // The cursor is held in an optional so it can be released before each message box and still be
  // restored on the success path.
  std::optional<BusyCursor> busy(std::in_place);
  // Every check before the first write.
  if (useEncryption_->isChecked()) {
    // An empty password is reported before a mismatch. Both checks run only while encryption is
    // ticked.
    const char* problem = password_->text().isEmpty()             ? NoPassword
                          : password_->text() != confirm_->text() ? PasswordMismatch
                                                                  : nullptr;
    if (problem) {
      // The dialog jumps to the Encryption tab, index 1, so the fields at fault are in view.
      tabs_->setCurrentIndex(1);
      busy.reset();
      dialogs_.Message(this, ProgramTitle, problem);
      return false;
    }
  }
  const int drive = drives_->currentIndex();
  // A disc destination needs a selected drive that services_ marks writable. Otherwise the
  // destination is switched to Path and nothing is written.
  if (backupTo_->Index() == 0 && (drive < 0 || !services_.drives[std::size_t(drive)].canWrite)) {
    backupTo_->SetIndex(1);
    ShowDestination();
    busy.reset();
    dialogs_.Message(this, ProgramTitle, DriveCannotWrite);
    return false;
  }

  auto& ini = ini_;
  // The drive text is taken before the batch. It is stored, and after a successful save it is also
  // logged.
  const std::string driveText = drive >= 0 ? drives_->currentText().toStdString() : std::string();
  {
    // Every write below happens inside this block. The comment on the line says the batch saves
    // once, and the error check after the block relies on that.
    settings::TSECURITYINI::Batch batch(ini);  // one save for the whole dialog
    ini.Write(keys::Frequency, settings::Frequency(frequency_->currentIndex()));
    // The day is stored back 1-based: Monday at position 0 is stored as 1.
    ini.Write(keys::BackupDay, day_->currentIndex() + 1);
    ini.Write(keys::BackupHour, hour_->value());
    ini.Write(keys::BackupMinute, minute_->value());
    ini.Write(keys::CompressionLevel, settings::CompressionLevel(compression_->Index()));
    ini.Write(keys::BackupType, settings::BackupType(backupType_->Index()));
    ini.Write(keys::UseFilename, computerName_->isChecked());
    // While the box is ticked, the current computer name is stored in place of the typed name.
    ini.Write(keys::FileName, computerName_->isChecked() ? services_.computerName : fileName_->text().toStdString());
    // Method is written only when one of its two radios is ticked, which keeps an unknown stored
    // value that Load showed as unticked.
    if (method_->Index() == 0 || method_->Index() == 1) ini.Write(keys::Method, settings::Method(method_->Index()));
    ini.Write(keys::ShutdownMachine, shutdown_->isChecked());
    ini.Write(keys::Tipoftheday, tips_->isChecked());
    ini.Write(keys::CatchUpMissed, catchUp_->isChecked());

    ini.Write(keys::UseEncryption, useEncryption_->isChecked());
    // The password is stored even while encryption is off, so ticking encryption again later shows
    // it.
    ini.Write(keys::Password, password_->text().toStdString());
    ini.Write(keys::EncryptionType, settings::EncryptionType(encryptionType_->Index()));

    ini.Write(keys::Backupto, settings::Destination(backupTo_->Index()));
    ini.Write(keys::Drive, driveText);
    // With no drive, the index is stored as 0 rather than -1.
    ini.Write(keys::DriveIndex, std::max(drive, 0));
    ini.Write(keys::LockWriter, lockWriter_->isChecked());
    ini.Write(keys::FormatCD, formatCd_->isChecked());
    ini.Write(keys::VerifyAfterWrite, verify_->isChecked());
    ini.Write(keys::BackupPath, backupPath_->text().toStdString());
    // The FTP and proxy keys come from the same writer that TestConnection uses, so both store
    // identical values.
    WriteFtpFields();
    ini.Write(keys::ftp::StoreLocalCopy, ftpLocalCopy_->isChecked());
    ini.Write(keys::ftp::LocalCopyFolder, ftpLocalFolder_->text().toStdString());
    ini.Write(keys::DefaultArchiveSize, settings::ArchiveSize(archiveSize_->currentIndex()));

    // Both "*.TGA" boxes hold one key: the later box is the one stored.
    for (auto* box : typeBoxes_)
      ini.WriteBool(settings::sections::Exclude, box->property("excludeKey").toString().toStdString(),
                    box->isChecked());

    const QStringList lines = ExcludeLines();
    // The section is cleared first so masks from a longer earlier list do not remain. Going from
    // five lines to two removes keys "2" to "4".
    ini.EraseSection(settings::sections::ExcludeFiles);
    ini.Write(keys::excludefiles::Qty, int(lines.size()));
    for (int i = 0; i < lines.size(); ++i)
      ini.WriteString(settings::sections::ExcludeFiles, std::to_string(i), lines[i].toStdString());
  }
  // The error is checked once the batch block has closed. On failure the dialog stays open, and no
  // log, disc-watch or autostart step runs.
  if (const std::string error = ini.LastWriteError(); !error.empty()) {
    busy.reset();
    dialogs_.Message(this, ProgramTitle, Q("The settings could not be saved: " + error));
    return false;
  }
  // Both callbacks are optional. Each is called only if services_ provides it.
  if (services_.log && !driveText.empty()) services_.log(">>> SELECTING " + driveText);
  if (services_.discStatusWatch) services_.discStatusWatch(lockWriter_->isChecked());
  // Autostart is touched only when the box differs from the current state. A failure is reported
  // but still counts as a successful save, since the settings themselves were written.
  if (autostart_ && autostart_->isChecked() != AutostartEnabled(services_.autostartFile) &&
      !SetAutostart(services_.autostartFile, autostart_->isChecked(), services_.autostartCommand)) {
    busy.reset();
    dialogs_.Message(this, ProgramTitle,
                     "The settings were saved, but the start at log-in could not be changed in " +
                         QDir::toNativeSeparators(services_.autostartFile) + ".");
  }
  // Emitted after every successful save, whether or not the schedule fields changed.
  emit ScheduleSaved();
  return true;
}

void SettingsDialog::WriteFtpFields() {
  auto& ini = ini_;
  ini.Write(keys::ftp::Server, ftpServer_->text().toStdString());
  // As typed: a port that is no number is reported by the test or the run.
  ini.WriteText(keys::ftp::Port, ftpPort_->text().toStdString());
  ini.Write(keys::ftp::User, ftpUser_->text().toStdString());
  ini.Write(keys::ftp::Password, ftpPassword_->text().toStdString());
  ini.Write(keys::ftp::Path, ftpPath_->text().toStdString());
  ini.Write(keys::ftp::UseProxy, ftpProxy_->isChecked());
  ini.Write(keys::proxy::Server, proxyServer_->text().toStdString());
  ini.Write(keys::proxy::Port, proxyPort_->text().toStdString());
  ini.Write(keys::proxy::User, proxyUser_->text().toStdString());
  ini.Write(keys::proxy::Password, proxyPassword_->text().toStdString());
  // The proxy type is stored as the combo position cast to the enum, the same position Load
  // restores.
  ini.Write(keys::proxy::Type, settings::ProxyType(proxyType_->currentIndex()));
}

// Stores the current FTP and proxy fields in their own batch, then runs the test callback if there
// is one. These writes stay even if the dialog is then cancelled.
void SettingsDialog::TestConnection() {
  {
    // The wait cursor covers only the writes. It is restored before the test callback runs.
    BusyCursor busy;
    settings::TSECURITYINI::Batch batch(ini_);
    WriteFtpFields();
  }
  if (services_.testConnection) services_.testConnection();
}

}  // namespace ui
