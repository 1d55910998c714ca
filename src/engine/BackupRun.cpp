#include "engine/BackupRun.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "archive/ArchiverModules.h"
#include "engine/ArchiveOptions.h"
#include "engine/Catalog.h"
#include "engine/Datamod.h"
#include "engine/ProgramCore.h"
#include "engine/SizeText.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "platform/UserPort.h"
#include "settings/FolderMonitors.h"
#include "settings/KeyTable.h"
#include "settings/SecurityIni.h"

namespace engine {
namespace {

using settings::sections::Main;

void Call(const std::function<void()>& f) {
  if (f) f();
}

}  // namespace

TBackupRun::TBackupRun(settings::TSECURITYINI& ini, std::string workingFolder, TDeviceLog& deviceLog,
                       platform::UserPort& port, Hooks hooks)
    : ini_(ini), working_(std::move(workingFolder)), deviceLog_(deviceLog), port_(port), hooks_(std::move(hooks)) {}

std::string TBackupRun::BaseName(int number, bool incremental, const std::string& fileName, platform::TDateTime now) {
  char counter[16] = "";
  if (number < 1'000'000) std::snprintf(counter, sizeof counter, "%06d", number);  // seven digits: no counter
  auto c = platform::DecodeDateTime(now);
  return std::string("BACKUP-") + (incremental ? "INC-" : "FULL-") + counter + "-" + fileName + "-" +
         std::to_string(c.day) + "-" + std::to_string(c.month) + "-" + std::to_string(c.year) + "-" +
         std::to_string(c.hour) + "-" + std::to_string(c.minute) + "-" + std::to_string(c.second);
}

bool TBackupRun::RunBackup(int runType) {
  if (running_) {
    // A second start while one runs would share its lists and archive.
    port_.ShowMessage({}, "A backup is already running. Please wait until it has finished.");
    return false;
  }
  const std::string backupPath = ini_.ReadString(Main, "BackupPath", "");
  if (!platform::IsFolder(backupPath)) {
    port_.ShowMessage({}, NoBackupPath);
    return false;
  }
  running_ = true;
  ini_.WriteBool(Main, "Backingup", true);
  Call(hooks_.pause);
  bool done = false;
  try {
    done = Run(runType);
  } catch (const std::exception& e) {
    // The run ends with the error; Backingup stays set, so the next start
    // asks, but the scheduler and the commands come back.
    port_.ShowMessage({}, e.what());
  }
  Call(hooks_.resume);
  running_ = false;
  return done;
}

bool TBackupRun::Run(int runType) {
  const std::string backupPath = ini_.ReadString(Main, "BackupPath", "");
  CatalogPaths paths{working_};
  std::vector<std::string> catalogText, processed, errors;
  archive::TZipMod zipMod(&port_, {&processed, &errors, &catalogText, nullptr});

  // The run's number and name, taken before anything is searched.
  const int number = ini_.ReadInteger(Main, "CurrentBackupVolume", 0) + 1;
  ini_.WriteInteger(Main, "CurrentBackupVolume", number);
  const std::string base = BaseName(number, ini_.ReadInteger(Main, "BackupType", 0) != 0,
                                    ini_.ReadString(Main, "FileName", "TallowickBackup"), platform::Now());
  const std::string archiveName = base + ".HKN";

  TDatamod datamod(ini_, working_, port_);
  const int jobs = settings::HighestMonitor(ini_);
  for (int n = 0; n <= jobs; ++n) {
    datamod.SelectMonitor(n, runType, [&](const MonitorSearch& m) {
      for (auto& line :
           MonitorBlock("Monitor : ", platform::DateTimeStamp(), m.folder, m.folderExists, m.filesFound, m.bytesFound))
        catalogText.push_back(std::move(line));
    });
  }
  FinalRunList final = datamod.MakeFinalRunList();
  for (auto& line : TotalsBlock(final.files.Count(), final.byteTotal)) catalogText.push_back(std::move(line));

  const int destination = ini_.ReadInteger(Main, "Backupto", 0);
  IndexLine index;
  index.stamp = platform::DateTimeStamp();
  index.destination = std::to_string(destination);
  if (destination == 0) {
    std::string drive = ini_.ReadString(Main, "Drive", "");
    index.target = drive.size() >= 7 ? drive.substr(6, 1) + ":\\" : std::string();
  } else if (destination == 1) {
    index.target = backupPath;
  } else if (destination == 2) {
    index.target = "FTP";
  }
  index.archiveName = archiveName;
  index.files = final.files.Count();
  index.bytes = datamod.Totals().bytesFound;
  const auto threshold = SpanningThreshold(ini_.ReadInteger(Main, "DefaultArchiveSize", 0));
  const bool spanningNeeded = threshold && datamod.Totals().bytesFound > *threshold;

  if (final.files.Count() == 0) {
    port_.SetStatus("No files added.");
    ini_.WriteInteger(Main, "CurrentBackupVolume", ini_.ReadInteger(Main, "CurrentBackupVolume", 1) - 1);
  } else {
    port_.SetStatus("Starting Backup Process.....Please be patient....");
    const std::string temp = TProgramCore::TempWorkFolder();
    platform::ForceDirectories(temp);
    auto& a = zipMod.Archiver;
    const std::string dashed = DashedLine;
    auto build = [&](const std::string& fileName, int spanning) {
      zipMod.SetArchiveSpanning(spanning);
      a.FileName = fileName;
      ApplyArchiveOptions(ini_, a);
      a.SpanningOptions.FirstVolumeSize = 0;
      a.FileMasks = final.files.Paths();
      a.SetActive(true);
      a.SetArchiveComment(archiveName);
      port_.SetStatus("Starting Encryption and Compression Layer.....");
      a.AddFiles();
      a.CloseArchive();
    };
    if (destination == 1 && spanningNeeded) {
      catalogText.push_back("This is a Multiple Archive fileset written to Path");
      catalogText.push_back("The Archives on the disks are named as follows");
      catalogText.push_back(dashed);
      build(platform::FolderJoin(backupPath, archiveName), 2);
      catalogText.push_back(dashed);
    } else if (destination == 1) {
      const std::string target = platform::FolderJoin(backupPath, archiveName);
      catalogText.push_back("Single Archive file written to Path");
      catalogText.push_back(dashed);
      catalogText.push_back(" - " + target);
      catalogText.push_back(dashed);
      port_.SetStatus("Setting up the Archive.....");
      build(target, 0);
      port_.SetStatus("Finished Backup.....");
    } else if (destination == 0) {
      // No disc writer can be driven yet: the archive is made where the
      // disc delivery takes it from, and the device log says why no disc.
      deviceLog_.Append(">>> NO WRITER AVAILABLE - THE ARCHIVE WAS NOT WRITTEN TO DISC.");
      build(temp + archiveName, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(temp, ec);
    WriteRunCatalog(paths, {base, index, catalogText, final.files.Paths(), processed, errors});
  }

  deviceLog_.Save(paths.DeviceLog());
  const platform::TDateTime end = platform::Now();
  ini_.WriteDate(Main, "lastbackupdate", end);
  ini_.WriteTime(Main, "lastbackuptime", end);
  port_.SetStatus("Last Backup on: " + platform::DateTimeStamp(end));
  Call(hooks_.refreshSchedule);
  Call(hooks_.rebuildMonitors);
  port_.SetProgress(0);
  ini_.WriteBool(Main, "Backingup", false);
  if (ini_.ReadBool(Main, "ShutdownMachine", false) &&
      port_.Ask("Warning!", "Archive is complete. Windows is about to shutdown. Press Cancel to stop the shutdown",
                platform::Buttons::OkCancel) == platform::Answer::Ok)
    Call(hooks_.powerOff);
  return true;
}

}  // namespace engine
