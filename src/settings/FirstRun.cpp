#include "settings/FirstRun.h"

#include <sys/stat.h>

#include "platform/Paths.h"
#include "settings/KeyTable.h"
#include "settings/Keys.h"
#include "settings/SettingsDamage.h"

namespace settings {
namespace {

std::string Expand(std::string_view value, const FirstRunContext& c) {
  if (value == "${WorkingFolder}") return c.workingFolder;
  if (value == "${BackupFolder}") return c.backupFolder;
  return std::string(value);
}

}  // namespace

FirstRunContext MakeFirstRunContext(const std::string& workingFolder) {
  FirstRunContext c;
  c.workingFolder = platform::IncludeTrailingDelimiter(workingFolder);
  c.backupFolder = c.workingFolder + "Backups/";
  platform::ForceDirectories(c.backupFolder);
  // The system's fonts, as the demonstration always showed; the user's own
  // fonts folder where the system has none.
  c.fontsFolder = platform::IsFolder("/usr/share/fonts") ? "/usr/share/fonts"
                                                         : platform::FolderJoin(platform::DataHomeFolder(), "fonts");
  return c;
}

void WriteFirstRunDefaults(TSECURITYINI& ini, const FirstRunContext& context) {
  {
    TSECURITYINI::Batch batch(ini);
    for (const auto& k : KeyTable())
      if (k.firstStart && k.section != "Job#") ini.WriteString(k.section, k.key, Expand(*k.firstStart, context));

    const std::string job0 = sections::Job(0);
    ini.Write(job0, keys::job::Description, "Fonts -Demo Backup");
    ini.Write(job0, keys::job::JobType, 1);
    ini.Write(job0, keys::job::DefaultFolderIndex, -1);
    ini.Write(job0, keys::job::BackupPath, context.fontsFolder);
    ini.Write(job0, keys::job::IncludeSubdirectories, 1);
    ini.Write(job0, keys::job::Active, 1);
  }
  ini.UpdateFile();
}

OpenedSettings OpenProgramSettings(const std::string& workingFolder) {
  OpenedSettings opened;
  std::string fileName = platform::IncludeTrailingDelimiter(workingFolder) + SettingsFileBaseName;
  struct stat st {};
  opened.firstRun = lstat(fileName.c_str(), &st) != 0 && errno == ENOENT;
  // Only a missing file is a first start: an empty or damaged one is never
  // read as empty, nor written over with the defaults.
  if (!opened.firstRun)
    if (auto damage = CheckSettingsFile(fileName)) throw ESettingsDamaged(std::move(*damage));
  opened.ini = std::make_unique<TSECURITYINI>(fileName, ProgramPassphrases);
  if (opened.firstRun) WriteFirstRunDefaults(*opened.ini, MakeFirstRunContext(workingFolder));
  return opened;
}

}  // namespace settings
