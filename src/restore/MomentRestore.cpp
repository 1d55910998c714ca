/*
 * Carries out a point-in-time restore over a chain of archives. ReadChain opens each archive once
 * to collect its names, deletion record and any password it took, then FilesAt decides which
 * archive gives each name. Restore reopens the archives in chain order with just their taken files
 * checked and hands each to a callback, and RestoreUnder is that callback for restoring into one
 * folder. RestoreTally sums the per-archive results, and MomentOutcomeText turns them into the
 * closing line. ReadChain must run before Restore, which relies on taken and the stored passwords.
 */
#include "restore/MomentRestore.h"

#include <cctype>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace restore {

// Adds one archive's last run to the totals; bytes counts only checked files, over the entries for
// which both a file and a size exist.
void RestoreTally::Add(const TRestorePage& page) {
  done += page.lastRun.done;
  failed += page.lastRun.failed.size();
  std::size_t checked = 0;
  for (std::size_t i = 0; i < page.files.size() && i < page.sizes.size(); ++i)
    if (page.files[i].checked) bytes += page.sizes[i], ++checked;
  // The engine also counts as passed the entries not chosen (and the run's
  // own record); only those the restore mode left alone are told.
  const std::size_t notChosen = page.paths.size() - checked + (page.hasDeletionRecord ? 1 : 0);
  passed += page.lastRun.passed > notChosen ? page.lastRun.passed - notChosen : 0;
  // Only target mode 2 records the folder; otherwise where keeps its previous value.
  if (page.targetMode == 2) where = page.edPath;
}

// When RestoreArchive stops for a password dialog, the window only notes the timer, so the flag is
// cleared and RestoreTimer is called directly; the tally grows only when one of them ran.
bool RestoreChecked(TRestorePage& page, ImmediateRestoreWindow& window, std::stop_token stop, RestoreTally& tally) {
  bool done = page.RestoreArchive(stop);
  if (!done && window.timer) {
    window.timer = false;
    done = page.RestoreTimer(stop);
  }
  if (done) tally.Add(page);
  return done;
}

TMomentRestore::TMomentRestore(Services services) : s_(std::move(services)) {}

// beforeArchive runs before every load, in ReadChain and again in Restore, so a password set for
// the command applies to each opening.
void TMomentRestore::Open(TRestorePage& page, std::size_t index) {
  if (s_.beforeArchive) s_.beforeArchive();
  const auto& archive = chain.runs[index].archive;
  if (!page.LoadArchive(archive)) throw std::runtime_error("the archive " + archive + " could not be read");
}

void TMomentRestore::ReadChain(Chain read) {
  chain = std::move(read);
  // One slot per run in held and passwords_, so their indexes match chain.runs.
  held.assign(chain.runs.size(), 0);
  passwords_.assign(chain.runs.size(), std::nullopt);
  std::vector<ArchiveContent> contents;
  for (std::size_t i = 0; i < chain.runs.size(); ++i) {
    ImmediateRestoreWindow window;
    // A fresh page for each archive, so nothing from one archive's listing carries over to the
    // next.
    TRestorePage page({s_.port, s_.ini, s_.workingFolder, s_.deviceLog, &window});
    Open(page, i);
    ArchiveContent content;
    // An archive that says it has a record but cannot give it ends the read, because without the
    // record deleted files would be restored.
    if (page.hasDeletionRecord) {
      content.deleted = page.ReadDeletionRecord();
      if (!content.deleted)
        throw std::runtime_error("the record of deleted files in " + chain.runs[i].archive +
                                 " could not be read (no password, or the archive is damaged)");
    }
    // Kept only when the page accepted a password, for reuse by Restore.
    if (page.passwordOK) passwords_[i] = page.restorePassword;
    held[i] = page.paths.size();
    content.names = std::move(page.paths);
    contents.push_back(std::move(content));
  }
  snapshot = FilesAt(contents);
  taken.assign(chain.runs.size(), {});
  // Inverts the snapshot: each name goes into the list of the archive it comes from, in the map's
  // sorted order.
  for (const auto& [name, index] : snapshot.files) taken[index].push_back(name);
}

void TMomentRestore::Restore(const RestoreOne& restoreOne) {
  for (std::size_t i = 0; i < chain.runs.size() && i < taken.size(); ++i) {
    // Archives that give no file to this moment are not opened again.
    if (taken[i].empty()) continue;
    ImmediateRestoreWindow window;
    TRestorePage page({s_.port, s_.ini, s_.workingFolder, s_.deviceLog, &window});
    Open(page, i);
    // A password accepted while reading is handed back, so the user is not asked a second time.
    if (!page.passwordOK && passwords_[i]) {
      page.passwordOK = true;
      page.restorePassword = *passwords_[i];
    }
    // The keys are views into page.paths, valid while page lives in this iteration; a duplicate
    // path keeps its first index.
    std::unordered_map<std::string_view, std::size_t> line;
    line.reserve(page.paths.size());
    for (std::size_t n = 0; n < page.paths.size(); ++n) line.emplace(page.paths[n], n);
    // Clears the default selection so only the taken names are restored.
    page.DeselectAll();
    // Checked line by line without a recount after each: a home folder's
    // archive holds tens of thousands.
    for (const auto& name : taken[i])
      if (auto at = line.find(name); at != line.end()) page.files[at->second].checked = true;
    // A false return skips every remaining archive.
    if (!restoreOne(page, window, i)) break;
  }
}

// Every archive restores into folder; the first refusal, stop request or full-disk stop ends the
// loop, with a flag recording why.
TMomentRestore::Outcome TMomentRestore::RestoreUnder(const std::string& folder, std::stop_token stop) {
  Outcome outcome;
  Restore([&](TRestorePage& page, ImmediateRestoreWindow& window, std::size_t) {
    page.edPath = folder;
    if (!RestoreChecked(page, window, stop, outcome.tally)) {
      outcome.refused = true;
      outcome.complete = false;
      return false;
    }
    if (page.restoreStopped || stop.stop_requested()) {
      outcome.stopped = true;
      outcome.complete = false;
      return false;
    }
    // An archive that ran but left files unrestored only marks the outcome incomplete; the next
    // archive still runs.
    if (!page.RestoreComplete()) outcome.complete = false;
    // A full disk ends the whole restore, not only this archive's part.
    return page.lastRun.stoppedBy.empty();
  });
  return outcome;
}

std::string NoDeletionRecordText(const std::string& runName) {
  return runName +
         " has no record of deleted files (it was made by an earlier version): files deleted before it may come back.";
}

// A run with no archive path is reported first; otherwise the chain's own problem gets a capital
// letter and a full stop, and no problem gives an empty string.
std::string ChainProblemText(const Chain& chain) {
  for (const auto& run : chain.runs)
    if (run.archive.empty())
      return "The archive " + run.name +
             " is not in a folder on this computer (it went to a disc or an FTP server, or was deleted). Copy it "
             "into the backup folder to restore this moment.";
  if (chain.problem.empty()) return {};
  std::string text = chain.problem + ".";
  text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// E.g. done 1, passed 0, failed 2 and where "/" give "Restored 1 file to their places. 2 files
// were NOT restored.", then at most one closing sentence, stopped taking precedence over refused
// and refused over complete.
std::string MomentOutcomeText(const TMomentRestore::Outcome& outcome) {
  const auto& t = outcome.tally;
  std::string text = "Restored " + std::to_string(t.done) + (t.done == 1 ? " file" : " files") + " " +
                     (t.where.empty() || t.where == "/" ? std::string("to their places") : "to " + t.where) + ".";
  // Appended piece by piece: GCC 12 warns falsely on " " + a temporary.
  if (t.passed) text.append(" ").append(std::to_string(t.passed)).append(" left as they were (restore mode).");
  if (t.failed)
    text.append(" ").append(std::to_string(t.failed)).append(t.failed == 1 ? " file was" : " files were").append(
        " NOT restored.");
  if (outcome.stopped) text += " The restore was stopped before its end.";
  else if (outcome.refused) text += " The restore did not run to its end.";
  else if (outcome.complete) text += " The moment was restored completely.";
  return text;
}

}  // namespace restore
