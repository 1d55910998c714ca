#pragma once
// The terminal as the Restore page's window: messages and questions on the
// terminal, and a password given on the command line.

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "cli/TerminalPort.h"
#include "restore/MomentRestore.h"
#include "restore/RestorePage.h"

namespace cli {

// The password given on the command line answers the password dialog once;
// a wrong one then cancels it instead of being tried for ever.
class RestorePort : public StatusPort {
 public:
  RestorePort(std::optional<bool> fixed, std::ostream& out, std::optional<std::string> password,
              Verbosity verbosity = Verbosity::Normal)
      : StatusPort(fixed, out, &out, verbosity), given_password_(std::move(password)) {}
  std::optional<std::string> InputPassword(std::string_view caption, std::string_view prompt) override {
    if (!given_) return TerminalPort::InputPassword(caption, prompt);
    auto p = std::exchange(password_, std::nullopt);
    return p;
  }
  // A disc of a set asked for while answers are fixed: no one is there to
  // change discs, so the request is refused, saying why, rather than
  // "answered" with a disc that never comes.
  platform::Answer Ask(std::string_view title, std::string_view text, platform::Buttons buttons) override {
    if (Fixed() && IsDiscRequest(text)) {
      ShowMessage({}, std::string(text) + "\n" + NoOneToChangeDiscs);
      return platform::Answer::Cancel;
    }
    return StatusPort::Ask(title, text, buttons);
  }
  static constexpr const char* NoOneToChangeDiscs =
      "No one is there to change discs (--yes or --no): a restore from a set of discs asks for each disc on the "
      "terminal; run it without them.";
  static bool IsDiscRequest(std::string_view text) {
    return text.starts_with("Please insert the first disk") || text.starts_with("Please insert the last disk") ||
           text.starts_with("Please insert disk #") ||
           (text.starts_with("File '") && text.find("not found on inserted disk") != std::string_view::npos);
  }
  // Arms the given password for the next dialog (each archive of a chain
  // has one of its own).
  void UsePassword() {
    password_ = given_password_;
    given_ = password_.has_value();
  }

 private:
  std::optional<std::string> given_password_;
  std::optional<std::string> password_;
  bool given_ = false;
};

// Only the restore timer matters here: the terminal has no dialog to close
// first, so the restore it starts runs as soon as the dialog is done.
using TerminalWindow = restore::ImmediateRestoreWindow;

// How the command line asked for a restore to be done.
struct RestoreChoices {
  std::string to;  // --to
  bool toGiven = false;
  int mode = -1;  // --mode; -1 for the mode saved for the restore page
  bool dryRun = false;
};

struct PlanCounts;
using restore::RestoreTally;
// Restores the checked files of the listed archive as choices say, or with
// dryRun lists what it would do (adding to plan). The command's exit code.
int RestoreListed(restore::TRestorePage& page, TerminalWindow& window, const RestoreChoices& choices, std::ostream& out,
                  std::stop_token stop, RestoreTally& tally, PlanCounts* plan);

// The dry run's list: a line a file, and the counts of each action.
struct PlanCounts {
  std::size_t byAction[4] = {};
};
PlanCounts PrintPlanLines(std::ostream& out, const restore::TRestorePage& page);
void PrintPlanTotals(std::ostream& out, const PlanCounts& counts);

// What restores of one or more archives did, for the closing line.
std::string RestoreSummary(const RestoreTally& tally, std::chrono::steady_clock::duration elapsed);

}  // namespace cli
