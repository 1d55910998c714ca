#include "cli/RestoreCommands.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "cli/InterruptStop.h"
#include "cli/ScriptPasswords.h"
#include "cli/TerminalPort.h"
#include "engine/ProgramCore.h"
#include "restore/RepairForm.h"
#include "restore/RestorePage.h"

namespace cli {
namespace {

// The password given on the command line answers the password dialog once;
// a wrong one then cancels it instead of being tried for ever.
class RestorePort : public StatusPort {
 public:
  RestorePort(std::optional<bool> fixed, std::ostream& out, std::optional<std::string> password)
      : StatusPort(fixed, out, &out), password_(std::move(password)) {}
  std::optional<std::string> InputPassword(std::string_view caption, std::string_view prompt) override {
    if (!given_) return TerminalPort::InputPassword(caption, prompt);
    auto p = std::exchange(password_, std::nullopt);
    return p;
  }
  void UsePassword() { given_ = password_.has_value(); }

 private:
  std::optional<std::string> password_;
  bool given_ = false;
};

// Only the restore timer matters here: the terminal has no dialog to close
// first, so the restore it starts runs as soon as the dialog is done.
class TerminalWindow : public restore::RestoreWindow {
 public:
  void StartRestoreTimer() override { timer = true; }
  bool timer = false;
};

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The dry run's list: one line a file, then the counts.
void PrintPlan(std::ostream& out, const restore::TRestorePage& page) {
  using Action = restore::TRestorePage::PlannedFile::Action;
  std::size_t counts[4] = {};
  for (const auto& file : page.PlanRestore()) {
    ++counts[int(file.action)];
    const char* word = file.action == Action::Write     ? "new     "
                       : file.action == Action::Replace ? "replace "
                       : file.action == Action::Skip    ? "skip    "
                                                        : "ask     ";
    out << word << file.target << '\n';
  }
  out << "Dry run: " << counts[int(Action::Write)] << " new, " << counts[int(Action::Replace)] << " replaced, "
      << counts[int(Action::Skip)] << " skipped";
  if (counts[int(Action::Ask)]) out << ", " << counts[int(Action::Ask)] << " to be asked";
  out << "; nothing was written.\n";
}

}  // namespace

void AddRestoreCommands(CLI::App& app, std::function<int()>& run, std::ostream& out, std::ostream&) {
  struct Args {
    std::string archive, to;
    bool toGiven = false;
    int mode = -1;
    std::vector<std::string> only;
    std::optional<std::string> password;
    std::string passwordFile;
    bool yes = false, no = false, dryRun = false;
  };
  auto args = std::make_shared<Args>();

  auto* restoreCmd = app.add_subcommand("restore", "Restore files from an archive");
  restoreCmd->add_option("archive", args->archive, "The archive (its first file, ending in .HKN)")->required();
  restoreCmd->add_option("--to", args->to, "The folder to restore into (archives stored without full paths)");
  restoreCmd
      ->add_option("--mode", args->mode,
                   "0 all files, 1 only missing, 2 missing or newer, 3 only existing, 4 ask; for this restore only "
                   "(without it, the mode last chosen on the restore page)")
      ->check(CLI::Range(0, 4));
  restoreCmd->add_flag("--dry-run", args->dryRun, "List what the restore would write, replace and skip; write nothing");
  restoreCmd->add_option("--only", args->only, "Restore only these stored names");
  AddPasswordFile(restoreCmd,
                  restoreCmd->add_option("--password", args->password, "The archive password, when not the one saved"),
                  args->passwordFile);
  restoreCmd->add_flag("--yes", args->yes, "Answer questions with OK/Yes")
      ->excludes(
          restoreCmd->add_flag("--no", args->no, "Answer questions with Cancel/No (the default without a terminal)"));
  restoreCmd->callback([&run, &out, args, restoreCmd] {
    args->toGiven = restoreCmd->count("--to") > 0;
    run = [&out, args] {
      args->password = ScriptPassword(args->password, args->passwordFile);
      RestorePort port(FixedAnswer(args->yes, args->no), out, args->password);
      port.UsePassword();
      engine::TProgramCore core(port, {});
      core.Start();
      TerminalWindow window;
      restore::TRestorePage page({port, core.Settings(), core.WorkingFolder(),
                                  [&core](const std::string& line) { core.DeviceLog().Append(line); }, &window});
      int code = 1;
      try {
        if (page.LoadArchive(args->archive)) {
          if (!page.title.empty()) out << "Archive : " << page.title << '\n';
          out << "Files : " << page.totalFiles << ", " << page.totalBytes << '\n';
          if (page.targetMode == 1)
            out << "This Archive was backed up using the full path method, and can only be restored to the "
                   "original locations.\n";
          if (args->toGiven)
            page.edPath = args->to;
          else if (page.targetMode == 2)
            page.edPath.clear();
          // A one-off choice: the mode saved for the restore page stays.
          if (args->mode >= 0) page.restoreMode = args->mode;
          if (!args->only.empty()) {
            page.DeselectAll();
            for (const auto& name : args->only) {
              auto at = std::find(page.paths.begin(), page.paths.end(), name);
              if (at == page.paths.end()) throw Failure("the archive holds no file " + name);
              page.SetChecked(std::size_t(at - page.paths.begin()), true);
            }
          }
          if (args->dryRun) {
            // Refused as the restore itself would be.
            if (page.targetMode == 2 && page.edPath.find_first_not_of(" \t") == std::string::npos) {
              out << restore::TRestorePage::NoTargetPath << '\n';
            } else {
              PrintPlan(out, page);
              code = 0;
            }
            core.Shutdown();
            return code;
          }
          InterruptStop interrupt;
          bool done = page.RestoreArchive(interrupt.Token());
          if (!done && window.timer) done = page.RestoreTimer(interrupt.Token());
          code = !done                             ? 1
                 : page.restoreStopped             ? StoppedExitCode
                 : page.RestoreComplete()          ? 0
                 : !page.lastRun.stoppedBy.empty() ? 1
                                                   : 3;
        }
      } catch (...) {
        core.Shutdown();
        throw;
      }
      core.Shutdown();
      return code;
    };
  });

  auto* repairCmd = app.add_subcommand("repair", "Rebuild a damaged archive in place");
  repairCmd->add_option("archive", args->archive, "The archive (ending in .HKN)")->required();
  AddPasswordFile(repairCmd,
                  repairCmd->add_option("--password", args->password, "The archive password, when not the one saved"),
                  args->passwordFile);
  repairCmd->callback([&run, &out, args] {
    run = [&out, args] {
      args->password = ScriptPassword(args->password, args->passwordFile);
      RestorePort port(false, out, args->password);
      port.UsePassword();
      engine::TProgramCore core(port, {});
      core.Start();
      restore::TRepairForm form(port, core.Settings(),
                                [&core](const std::string& line) { core.DeviceLog().Append(line); });
      int code = 1;
      InterruptStop interrupt;
      try {
        // Entries damaged or lost are named above; the exit code says so too.
        if (form.ChooseArchive(args->archive) && form.Repair(interrupt.Token())) code = form.lastReport.Clean() ? 0 : 3;
      } catch (...) {
        core.Shutdown();
        if (!interrupt.Requested()) throw;
        out << "The repair was stopped. The archive was not changed.\n";
        return StoppedExitCode;
      }
      core.Shutdown();
      return code;
    };
  });
}

}  // namespace cli
