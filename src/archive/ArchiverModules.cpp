/*
 * Wires the archive engine's callbacks for backup and restore runs. Both modules apply the same
 * engine set-up first, then install handlers that pass file and overall progress to the
 * user-interface port. The backup module adds lines to lists owned by its caller. It also keeps a
 * map from source path to stored name, so that a later failure can take that file's "Archived >"
 * line back out. Each failure handler answers aaIgnore. The handlers capture this, so a module
 * must outlive every run of its engine.
 */
#include "archive/ArchiverModules.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/UserPort.h"

namespace archive {
namespace {

// Both modules start from the same archiver set-up.
void Configure(TArchiveEngine& a) {
  a.SetCompressionLevel(clFastest);
  a.SetCompressionMode(1);
  a.CompressionAlgorithm = caZLIB;
  a.CryptoAlgorithm = caRijndael_128;
  a.SetSpanningMode(smNone);
  a.SpanningOptions.AdvancedNaming = true;
  a.SpanningOptions.VolumeSize = vsAutoDetect;
  a.Options.StorePath = spFullPath;
  a.Options.FlushBuffers = true;
  a.Options.OEMFileNames = true;
  a.ExtractCorruptedFiles = false;
}

// A null list is skipped, so any member of Lists may be left null and that record is simply not
// kept.
void Append(std::vector<std::string>* list, std::string line) {
  if (list) list->push_back(std::move(line));
}

}  // namespace

// Only bytes of the form 10xxxxxx are UTF-8 continuation bytes, so each other byte starts a
// character. cut is set at the first byte of the 81st character. Example: a 90-character ASCII
// name gives cut 80 and is shown as its first 80 characters plus "...", while an 85-character name
// is shown whole.
std::string ArchivedStatusText(const std::string& fileName) {
  // Names are UTF-8: the limits count characters, and a cut never falls
  // inside one.
  std::size_t characters = 0, cut = fileName.size();
  for (std::size_t i = 0; i < fileName.size(); ++i) {
    if ((static_cast<unsigned char>(fileName[i]) & 0xC0) == 0x80) continue;
    if (characters == 80) cut = i;
    ++characters;
  }
  if (characters < 86) return "Archived : " + fileName;
  return "Archived : " + fileName.substr(0, cut) + "...";
}

// Copying is deleted, so the this pointer captured by each handler keeps pointing at the module
// that owns Archiver.
TZipMod::TZipMod(platform::UserPort* port, Lists lists) : Archiver("Archiver", port), port_(port), lists_(lists) {
  Configure(Archiver);
  Archiver.OnFileProgress = [this](TArchiveEngine&, const std::string& fileName, double, TArcProcessOperation,
                                   TArcProgressPhase phase, bool&) {
    if (!port_) return;
    port_->SetCurrentFile(fileName, ArchivedStatusText(fileName));
    port_->SetActivityLight(false);
    // FileDone is sent only in the ppEnd phase; earlier phases only update the current file and
    // the activity light.
    if (phase == ppEnd) port_->FileDone({platform::FileEvent::Kind::Archived, fileName, {}});
  };
  Archiver.OnOverallProgress = [this](TArchiveEngine&, double progress, TArcProcessOperation, TArcProgressPhase,
                                      bool&) {
    // std::lround rounds halves away from zero, so 42.5 percent shows as 43.
    if (port_) port_->SetProgress(int(std::lround(progress)));
  };
  Archiver.OnStoreFile = [this](TArchiveEngine&, std::string& fileName, std::uint32_t&, std::string&,
                                const std::string& source) {
    Append(lists_.processedFiles, "Archived >" + fileName);
    Append(lists_.takenSources, source);
    // Remembered so that a failure reported for this source can find and remove the line just
    // added to processedFiles.
    storedBySource_[source] = fileName;
  };
  Archiver.OnProcessFileFailure = [this](TArchiveEngine&, const std::string& fileName, TArcProcessOperation, int, int,
                                         const std::string& message, TArcAction& action) {
    Append(lists_.errors, "Error (" + message + ") Archiving >" + fileName);
    Append(lists_.failedSources, fileName);
    if (port_) port_->FileDone({platform::FileEvent::Kind::Failed, fileName, message});
    // The failing name is looked up among the recorded sources; a name with no entry, or no
    // processed list, leaves the lists as they are apart from the error and failed-source lines.
    if (auto stored = storedBySource_.find(fileName); stored != storedBySource_.end() && lists_.processedFiles) {
      auto& processed = *lists_.processedFiles;
      // Failures are few and come soon after their file was listed.
      auto line = std::find(processed.rbegin(), processed.rend(), "Archived >" + stored->second);
      // The reverse search finds the newest matching line. std::next(line).base() is the forward
      // iterator to that same element, which is what erase needs.
      if (line != processed.rend()) processed.erase(std::next(line).base());
      storedBySource_.erase(stored);
    }
    action = aaIgnore;  // one bad file never ends the backup
  };
  // Each blank volume the engine asks for is listed twice: by plain file name for burning, and
  // with a " - " prefix for the catalog.
  Archiver.OnRequestBlankVolume = [this](TArchiveEngine&, int, std::string& volumeFileName, bool&) {
    Append(lists_.burnList, volumeFileName);
    Append(lists_.catalogText, " - " + volumeFileName);
  };
  // Copying an entry into volumes and opening need nothing from us: the
  // window stays alive on its own thread.
  Archiver.OnCopyTempFileProgress = [](TArchiveEngine&, double, TArcProgressPhase, bool&) {};
  Archiver.AfterOpen = [](TArchiveEngine&) {};
}

bool TZipMod::SetArchiveSpanning(int kind) {
  switch (kind) {
    case 0:
      Archiver.SetSpanningMode(smNone);
      break;
    case 1:
      Archiver.SetSpanningMode(smSpanning);
      break;
    case 2:
      Archiver.SetSpanningMode(smSplitting);
      break;
    default:
      break;
  }
  return true;
}

// Same engine set-up as TZipMod. Failures go to the device log rather than to lists, and deviceLog
// may be empty.
TRestoreMod::TRestoreMod(platform::UserPort* port, std::function<void(const std::string&)> deviceLog)
    : Archiver("Archiver", port), port_(port), deviceLog_(std::move(deviceLog)) {
  Configure(Archiver);
  Archiver.OnFileProgress = [this](TArchiveEngine&, const std::string& fileName, double, TArcProcessOperation,
                                   TArcProgressPhase phase, bool&) {
    if (!port_) return;
    port_->SetCurrentFile(fileName, "Restored : " + fileName);
    port_->SetActivityLight(false);
    if (phase == ppEnd) port_->FileDone({platform::FileEvent::Kind::Restored, fileName, {}});
  };
  Archiver.OnOverallProgress = [this](TArchiveEngine&, double progress, TArcProcessOperation, TArcProgressPhase,
                                      bool&) {
    if (port_) port_->SetProgress(int(std::lround(progress)));
  };
  Archiver.OnProcessFileFailure = [this](TArchiveEngine&, const std::string& fileName, TArcProcessOperation, int, int,
                                         const std::string& message, TArcAction& action) {
    // An empty std::function is checked first, because calling one would throw
    // std::bad_function_call.
    if (deviceLog_) deviceLog_("Error (" + message + ") Restoring " + fileName);
    if (port_) port_->FileDone({platform::FileEvent::Kind::Failed, fileName, message});
    action = aaIgnore;
  };
}

}  // namespace archive
