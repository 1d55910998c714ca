#include "engine/BackupRun.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include "archive/ArchiverModules.h"
#include "archive/StoredName.h"
#include "archive/Stream.h"
#include "disc/BurnerController.h"
#include "engine/ArchiveOptions.h"
#include "engine/Catalog.h"
#include "engine/Datamod.h"
#include "engine/DeletionRecord.h"
#include "engine/Delivery.h"
#include "engine/Operation.h"
#include "engine/ProgramCore.h"
#include "engine/RunSource.h"
#include "engine/SizeText.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "platform/PowerOff.h"
#include "platform/UserPort.h"
#include "remote/FtpStep.h"
#include "settings/FolderMonitors.h"
#include "settings/KeyTable.h"
#include "settings/SecurityIni.h"

namespace engine {
namespace {

namespace keys = settings::keys;

// Thrown inside a run when a stop was asked for.
struct RunStopped {};

// A file of the run list that the archive neither took nor reported (gone,
// or no longer a regular file, between the search and the archive) is
// named in the run's errors like any other failure.
void NameFilesNotTaken(const archive::TArchiveEngine& archiver, const std::vector<std::string>& runList,
                       const std::vector<std::string>& taken, std::vector<std::string>& failed,
                       std::vector<std::string>& errors) {
  std::unordered_set<std::string> accounted(taken.begin(), taken.end());
  accounted.insert(failed.begin(), failed.end());
  for (const auto& path : runList) {
    if (accounted.count(path) || archiver.Excludes(path)) continue;  // the exclusion masks keep some out
    errors.push_back("Error (The file was gone, or no longer a regular file, when the archive came to it) Archiving >" +
                     path);
    failed.push_back(path);
  }
}

// An archive that did not reach its destination is kept: where it was built
// when that outlives the run, else moved out of the temporary work folder
// (which the program clears) into the first of folders that takes it.
// Returns where it is.
std::string KeepUndelivered(const std::string& builtAt, const std::string& temp,
                            const std::vector<std::string>& folders) {
  if (!builtAt.starts_with(temp)) return builtAt;
  const std::string name = builtAt.substr(builtAt.find_last_of('/') + 1);
  for (const auto& folder : folders) {
    const std::string target = platform::FolderJoin(folder, name);
    if (!platform::IsFolder(folder) || platform::PathExists(target)) continue;
    std::error_code ec;
    std::filesystem::rename(builtAt, target, ec);
    if (!ec) return target;
    // Another file system: a copy, then the original goes.
    if (std::filesystem::copy_file(builtAt, target, ec) && !ec) {
      std::filesystem::remove(builtAt, ec);
      return target;
    }
    std::filesystem::remove(target, ec);
  }
  return builtAt;
}

}  // namespace

TBackupRun::TBackupRun(settings::TSECURITYINI& ini, std::string workingFolder, TDeviceLog& deviceLog,
                       platform::UserPort& port, BackupDestinations destinations)
    : ini_(ini),
      working_(std::move(workingFolder)),
      deviceLog_(deviceLog),
      port_(port),
      destinations_(std::move(destinations)) {
  if (!destinations_.ftpClient) destinations_.ftpClient = remote::MakeFtpClient;
}

std::string TBackupRun::BaseName(int number, bool incremental, const std::string& fileName, platform::TDateTime now) {
  char counter[16] = "";
  if (number < 1'000'000) std::snprintf(counter, sizeof counter, "%06d", number);  // seven digits: no counter
  auto c = platform::DecodeDateTime(now);
  return std::string("BACKUP-") + (incremental ? "INC-" : "FULL-") + counter + "-" + fileName + "-" +
         std::to_string(c.day) + "-" + std::to_string(c.month) + "-" + std::to_string(c.year) + "-" +
         std::to_string(c.hour) + "-" + std::to_string(c.minute) + "-" + std::to_string(c.second);
}

constexpr const char* PartialSuffix = ".partial.HKN";

std::string PartialArchiveName(const std::string& archive) {
  constexpr std::string_view ext = ".HKN";
  const bool hkn = archive.size() >= ext.size() && archive.compare(archive.size() - ext.size(), ext.size(), ext) == 0;
  // Still ".HKN" at the end, so the restore and repair pages take it.
  return (hkn ? archive.substr(0, archive.size() - ext.size()) : archive) + PartialSuffix;
}

std::vector<std::string> PartialArchives(const std::string& folder) {
  std::vector<std::string> found;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string_view name = e->d_name;
      if (name.size() > std::strlen(PartialSuffix) && name.ends_with(PartialSuffix))
        found.push_back(platform::FolderJoin(folder, std::string(name)));
    }
    closedir(d);
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool TBackupRun::RunBackup(int runType, std::stop_token stop) {
  Operation operation(Operation::Backup);
  if (!operation.Held()) {
    // A second start while one runs would share its lists and archive.
    port_.ShowMessage({}, operation.RefusalText());
    return false;
  }
  const std::string backupPath = ini_.Read(keys::BackupPath);
  if (!platform::IsFolder(backupPath)) {
    port_.ShowMessage({}, NoBackupPath);
    return false;
  }
  running_ = true;
  stopped_ = false;
  failedFiles_ = 0;
  deliveryFailure_.clear();
  summary_ = {};
  stop_ = std::move(stop);
  ini_.Write(keys::Backingup, true);
  // The scheduler and the commands that start work stay off while it runs.
  port_.SetTimers(false);
  port_.SetTrayAnimated(true);
  port_.SetActivityLight(true);
  bool done = false;
  try {
    done = Run(runType);
  } catch (const RunStopped&) {
    // Left as an interrupted run leaves it: Backingup set, nothing
    // catalogued, earlier archives untouched.
    stopped_ = true;
    deviceLog_.Append("Backup stopped before it was complete : nothing was catalogued");
    port_.SetStatus("Backup stopped.");
    port_.ShowMessage({}, StoppedText);
  } catch (const std::exception& e) {
    // The run ends with the error; Backingup stays set, so the next start
    // asks, but the scheduler and the commands come back.
    deviceLog_.Append(std::string("Backup failed : ") + e.what());
    port_.ShowMessage({}, e.what());
  }
  // Back also after a run that ended with an error or a stop.
  port_.SetActivityLight(false);
  port_.SetTrayAnimated(false);
  port_.SetTimers(true);
  running_ = false;
  return done;
}

namespace {

// The catalog index line of the run, with where its archive goes.
IndexLine MakeIndexLine(settings::TSECURITYINI& ini, const std::string& archiveName, const FinalRunList& final,
                        std::uint64_t bytesFound) {
  // A run takes a file without Backupto for a disc (the start takes it for a folder).
  const Destination destination = ini.Read(keys::Backupto, Destination::Disc);
  IndexLine index;
  index.stamp = platform::DateTimeStamp();
  index.destination = std::to_string(static_cast<int>(destination));
  switch (destination) {
    case Destination::Disc: {
      // Set once the disc is written: where its files can be found.
      break;
    }
    case Destination::Folder:
      index.target = ini.Read(keys::BackupPath);
      break;
    case Destination::Ftp:
      index.target = "FTP";
      break;
  }
  index.archiveName = archiveName;
  index.files = final.files.Count();
  index.bytes = bytesFound;
  return index;
}

// The run's deletion record, its names stored as the files' would be.
void AddDeletionRecord(archive::TArchiveEngine& a, const std::vector<std::string>& deleted) {
  std::vector<std::string> stored;
  stored.reserve(deleted.size());
  for (const auto& path : deleted)
    stored.push_back(archive::MakeStoredName(path, a.Options.StorePath, a.BaseDir, false));
  const std::string bytes = EncodeDeletionRecord(stored);
  auto stream = std::make_shared<archive::MemoryStream>(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  a.AddFromStream(std::string(DeletionRecordName), stream, 0, 0, bytes.size(), 0);
}

// The source paths safely in the archive: taken, and not failed after.
std::vector<std::string> ArchivedSources(const std::vector<std::string>& taken, std::vector<std::string> failed) {
  std::sort(failed.begin(), failed.end());
  std::vector<std::string> archived;
  for (const auto& path : taken)
    if (!std::binary_search(failed.begin(), failed.end(), path)) archived.push_back(path);
  return archived;
}

}  // namespace

// What one run fills: the archiver's handlers write into the lists.
struct TBackupRun::RunState {
  std::string base, archiveName;
  std::vector<std::string> catalogText, processed, errors, burnList, taken, failed;
  std::vector<std::unique_ptr<RunSource>> sources;
  std::string keptAt;                // an undelivered archive, where it is kept
  std::string discLocation;          // a disc's files, where they can be found
  std::vector<std::string> deleted;  // source paths gone since the last catalogued run
  std::uint64_t bytesOut = 0;
};

bool TBackupRun::Run(int runType) {
  RunState run;
  archive::TZipMod zipMod(&port_,
                          {&run.processed, &run.errors, &run.catalogText, &run.burnList, &run.taken, &run.failed});
  // The run's own record is no file of the user's: the window does not show it.
  zipMod.Archiver.OnFileProgress = [shown = zipMod.Archiver.OnFileProgress](
                                       archive::TArchiveEngine& a, const std::string& name, double percent,
                                       archive::TArcProcessOperation operation, archive::TArcProgressPhase phase,
                                       bool& cancel) {
    if (name != DeletionRecordName && shown) shown(a, name, percent, operation, phase, cancel);
  };

  // The number, the monitors' counts and (for an empty run) the number
  // taken back are saved together when the selection is done: one write of
  // the settings instead of one per value.
  std::optional<settings::TSECURITYINI::Batch> selectionWrites(std::in_place, ini_);

  TDatamod datamod(ini_, working_, port_, stop_);
  // Changed files with no backup before them are every file: the run made
  // is a full one, and is named and restored as one.
  if (runType == RunChangedFiles && !datamod.ChangedAfter()) runType = RunAllFiles;

  // The run's number and name, taken before anything is searched.
  const int number = ini_.Read(keys::CurrentBackupVolume) + 1;
  ini_.Write(keys::CurrentBackupVolume, number);
  // Named by the run actually made, which "--full" or an alarm may choose
  // against the BackupType setting.
  run.base = BaseName(number, runType == RunChangedFiles, ini_.Read(keys::FileName), now_());
  run.archiveName = run.base + ".HKN";

  const FinalRunList final = Select(runType, datamod, run);
  run.deleted = datamod.DeletedSinceLastRun();
  IndexLine index = MakeIndexLine(ini_, run.archiveName, final, datamod.Totals().bytesFound);
  port_.SetRunTotals(datamod.Totals().filesFound, SizeText(datamod.Totals().bytesFound).value_or(""));

  if (final.files.Count() == 0) {
    deviceLog_.Append("Backup " + std::to_string(number) + " : no files to back up, no archive written");
    port_.SetStatus("No files added.");
    // Taking the number back from a file that lost it leaves 0, not -1.
    ini_.Write(keys::CurrentBackupVolume, ini_.Read(keys::CurrentBackupVolume, 1) - 1);
    selectionWrites.reset();
  } else {
    selectionWrites.reset();
    const bool archiveKept = ArchiveAndDeliver(final, datamod.Totals().bytesFound, zipMod.Archiver, zipMod, run);
    if (!run.keptAt.empty()) {
      // Catalogued where the archive is, so it can be restored from there.
      index.destination = std::to_string(static_cast<int>(Destination::Folder));
      index.target = run.keptAt.substr(0, run.keptAt.find_last_of('/'));
    } else if (index.destination == std::to_string(static_cast<int>(Destination::Disc))) {
      // Where the disc's files are found again on this machine.
      index.target = run.discLocation;
    }
    WriteRunCatalog(CatalogPaths{working_},
                    {run.base, index, run.catalogText, final.files.Paths(), run.processed, run.errors});
    datamod.KeepRunListings();
    const auto archived = ArchivedSources(run.taken, run.failed);
    summary_ = {number, runType == RunChangedFiles, archived.size(), final.byteTotal, run.bytesOut, run.archiveName};
    // The run's outcome in one line of its own, so the log tells what happened.
    deviceLog_.Append("Backup " + std::to_string(number) +
                      (runType == RunChangedFiles ? " (changed files)" : " (all files)") + " : " + run.archiveName +
                      ", " + std::to_string(archived.size()) + " files, " + std::to_string(run.failed.size()) +
                      " errors" +
                      (deliveryFailure_.empty() ? std::string()
                       : run.keptAt.empty()     ? std::string(", not delivered")
                                                : ", not delivered, kept at " + run.keptAt));
    // A server's "delete after the backup": only what is safely in a kept
    // archive, and only now that the run is catalogued.
    for (auto& source : run.sources) source->AfterCatalogued(archiveKept, archived);
  }
  FinishRun();
  return true;
}

FinalRunList TBackupRun::Select(int runType, TDatamod& datamod, RunState& run) {
  const int jobs = settings::HighestMonitor(ini_);
  for (int n = 0; n <= jobs; ++n) {
    if (stop_.stop_requested()) throw RunStopped{};
    datamod.SelectMonitor(n, runType, [&](const MonitorSearch& m) {
      for (auto& line :
           MonitorBlock("Monitor : ", platform::DateTimeStamp(), m.folder, m.folderExists, m.filesFound, m.bytesFound))
        run.catalogText.push_back(std::move(line));
    });
  }
  // The system snapshot and the network server folder.
  run.sources = RunSourcesFor(ini_, destinations_.snapshotSource);
  for (auto& source : run.sources) {
    if (stop_.stop_requested()) throw RunStopped{};
    const RunContribution brought = source->Collect(datamod.ChangedAfter(), run.catalogText, stop_);
    for (const auto& file : brought.files) datamod.AddToRun(file);
    if (brought.counted) datamod.AddToTotals(brought.files.size(), brought.bytes);
  }
  FinalRunList final = datamod.MakeFinalRunList();
  for (auto& line : TotalsBlock(final.files.Count(), final.byteTotal)) run.catalogText.push_back(std::move(line));
  return final;
}

bool TBackupRun::ArchiveAndDeliver(const FinalRunList& final, std::uint64_t bytesFound, archive::TArchiveEngine& a,
                                   archive::TZipMod& zipMod, RunState& run) {
  port_.SetStatus("Starting Backup Process.....Please be patient....");
  const std::string temp = TProgramCore::TempWorkFolder();
  platform::ForceDirectories(temp);
  bool built = false;  // a delivery may end before any archive (spanning declined)
  const ArchiveBuilder build = [&](const std::string& fileName, int spanning, std::uint64_t firstVolumeSize,
                                   bool announceSetup) {
    built = true;
    zipMod.SetArchiveSpanning(spanning);
    // A single new archive is written under its partial name; an archive
    // of the same name is added to in place (the engine rolls an update
    // back by itself), and a split set gets its last name only at its end.
    const bool partial = spanning == 0 && !platform::PathExists(fileName);
    a.FileName = partial ? PartialArchiveName(fileName) : fileName;
    ApplyArchiveOptions(ini_, a);
    if (announceSetup) port_.SetStatus("Archive Setup.....");
    a.SpanningOptions.FirstVolumeSize = firstVolumeSize;
    a.FileMasks = final.files.Paths();
    a.SetActive(true);
    a.SetArchiveComment(run.archiveName);
    port_.SetStatus("Starting Encryption and Compression Layer.....");
    a.StopToken = stop_;
    // One update for the run's record and its files, so the archive is
    // written once and a split set gets the record in its first volume.
    a.BeginUpdate();
    try {
      AddDeletionRecord(a, run.deleted);
      a.AddFiles();
    } catch (...) {
      a.CancelUpdate();
      throw;
    }
    a.EndUpdate();
    const bool stopped = a.Stopped();
    a.CloseArchive();
    if (stopped) {
      // The engine rolled the archive back; a new one then holds nothing.
      if (partial) std::remove(a.FileName.c_str());
      throw RunStopped{};
    }
    // The archive's bytes: the one file, or the volumes begun so far.
    std::error_code ec;
    run.bytesOut = 0;
    if (spanning == 0) {
      run.bytesOut = std::filesystem::file_size(a.FileName, ec);
    } else {
      for (std::size_t i = 0; i < run.burnList.size() && !ec; ++i) {
        auto size = std::filesystem::file_size(run.burnList[i], ec);
        // The last volume was begun under its number and then took the
        // archive's own name.
        if (ec && i + 1 == run.burnList.size()) size = std::filesystem::file_size(a.FileName, ec);
        if (!ec) run.bytesOut += size;
      }
    }
    if (ec) run.bytesOut = 0;
    if (partial) platform::RenameDurably(a.FileName, fileName);
  };
  DeliveryResult result;
  // Backupto missing: a disc, as in the index line.
  if (auto delivery =
          MakeDelivery(ini_.Read(keys::Backupto, Destination::Disc), {ini_, port_, deviceLog_, destinations_})) {
    DeliveryRun delivered{run.archiveName, temp, bytesFound, build, run.catalogText, run.burnList};
    result = delivery->Deliver(delivered);
  }
  run.discLocation = result.location;
  if (built) NameFilesNotTaken(a, final.files.Paths(), run.taken, run.failed, run.errors);
  failedFiles_ = run.failed.size();
  bool tempHoldsArchive = false;
  if (!result.failure.empty()) {
    // A failed delivery is never a quiet success: the archive is kept, the
    // catalog and the user are told where.
    deliveryFailure_ = result.failure;
    if (!result.builtAt.empty() && platform::IsRegularFile(result.builtAt)) {
      // Last, the user's temporary folder itself: outside the work folder,
      // which this program clears, and nearly always a rename away.
      const std::vector<std::string> folders{ini_.Read(keys::BackupPath), working_, platform::UserTempFolder()};
      run.keptAt = KeepUndelivered(result.builtAt, temp, folders);
      tempHoldsArchive = run.keptAt.starts_with(temp);
      // A set is only whole with every volume.
      for (const auto& volume : result.alsoBuilt)
        if (platform::IsRegularFile(volume) && KeepUndelivered(volume, temp, folders).starts_with(temp))
          tempHoldsArchive = true;
      result.kept = true;
      if (tempHoldsArchive) {
        // Said as it is: the next run or the end of the program clears it.
        const std::string where =
            "It could not be moved out of the temporary work folder, which is cleared when "
            "the program ends: " +
            run.keptAt;
        run.catalogText.push_back("WARNING : The archive was not delivered. " + where);
        port_.ShowMessage({}, result.failure + " " + where);
      } else {
        run.catalogText.push_back("WARNING : The archive was not delivered. It is kept at " + run.keptAt);
        port_.ShowMessage({}, result.failure + " The archive is kept at " + run.keptAt);
      }
    } else {
      run.catalogText.push_back("WARNING : " + result.failure);
      port_.ShowMessage({}, result.failure);
    }
  }
  if (!tempHoldsArchive) {
    std::error_code ec;
    std::filesystem::remove_all(temp, ec);
  }
  return result.kept;
}

void TBackupRun::FinishRun() {
  deviceLog_.Save(CatalogPaths{working_}.DeviceLog());
  {
    // The moment and the end of the run reach the file together.
    settings::TSECURITYINI::Batch endWrites(ini_);
    const platform::TDateTime end = platform::Now();
    ini_.Write(keys::LastBackupDate, end);
    ini_.Write(keys::LastBackupTime, end);
    port_.SetStatus("Last Backup on: " + platform::DateTimeStamp(end));
    port_.SetProgress(0);
    ini_.Write(keys::Backingup, false);
  }
  // The run is done either way; the user must know the next one will not
  // see it (the moment, the counter) if the settings did not reach the disk.
  if (const std::string error = ini_.LastWriteError(); !error.empty())
    port_.ShowMessage({}, "The settings could not be saved at the end of the backup: " + error);
  port_.Refresh(platform::View::Schedule);
  port_.Refresh(platform::View::Monitors);
  if (ini_.Read(keys::ShutdownMachine)) OfferPowerOff();
}

void TBackupRun::OfferPowerOff() {
  // Unanswered, the question gives way to the power-off after 30 seconds.
  const auto answer = port_.AskWithin("Warning!", PowerOffQuestion, platform::Buttons::OkCancel,
                                      std::chrono::seconds(30), platform::Answer::Ok);
  if (answer != platform::Answer::Ok) return;
  std::string error;
  if (!platform::PowerOff(&error)) deviceLog_.Append("Power off failed : " + error);
}

}  // namespace engine
