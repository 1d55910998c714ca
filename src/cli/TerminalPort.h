#pragma once
// The user-interface port on a terminal: messages to standard error,
// questions and passwords asked on the controlling terminal, or answered
// by a fixed choice for scripts.

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "platform/UserPort.h"

namespace cli {

class TerminalPort : public platform::UserPort {
 public:
  // fixed: answer every question so (Yes/No style), never asking.
  explicit TerminalPort(std::optional<bool> fixed = std::nullopt, std::ostream* messages = nullptr)
      : fixed_(fixed), messages_(messages) {}

  void ShowMessage(std::string_view title, std::string_view text) override;
  platform::Answer Ask(std::string_view title, std::string_view text, platform::Buttons buttons) override;
  platform::Answer AskWithin(std::string_view title, std::string_view text, platform::Buttons buttons,
                             std::chrono::milliseconds limit, platform::Answer unanswered) override;
  std::optional<std::string> InputPassword(std::string_view caption, std::string_view prompt) override;

  // A line naming what the next questions act on, asked after their own
  // text, since the program's questions say "this Monitor" and the like.
  void SetSubject(std::string subject) { subject_ = std::move(subject); }
  static constexpr const char* NoTerminalForPassword =
      "A password is needed and there is no terminal to ask for it on: pass --password-file FILE or set "
      "TALLOWICK_PASSWORD.";
  // True once a question went unanswered because there was no terminal.
  bool NoTerminal() const { return noTerminal_; }
  // The fixed answer of --yes/--no; nullopt when the terminal is asked.
  std::optional<bool> Fixed() const { return fixed_; }

 private:
  platform::Answer AskUntil(std::string_view title, std::string_view text, platform::Buttons buttons,
                            std::optional<std::chrono::steady_clock::time_point> deadline,
                            std::optional<platform::Answer> unanswered);

  std::optional<bool> fixed_;
  std::ostream* messages_;  // where messages go; standard error when null
  std::string subject_;
  bool noTerminal_ = false;
};

// The answer --yes or --no fixes for every question; nullopt: ask.
inline std::optional<bool> FixedAnswer(bool yes, bool no) {
  if (yes) return true;
  if (no) return false;
  return std::nullopt;
}

// Whether a controlling terminal can be opened to ask on.
bool TerminalAvailable();

// Reads a line from the terminal without echo; nullopt when there is no
// terminal or input ended.
std::optional<std::string> ReadSecret(const std::string& prompt);

// One status line on a terminal, redrawn in place and throttled.
class ProgressLine {
 public:
  ProgressLine();
  ~ProgressLine();
  void Show(double percent, const std::string& name);
  void Clear();

 private:
  bool tty_;
  long long lastDraw_ = 0;
  bool drawn_ = false;
};

// How much long work tells as it goes: -q only errors and the closing
// summary, -v every file as well.
enum class Verbosity { Quiet, Normal, Verbose };

// A terminal port for long work: the current file goes to one progress line
// with the percentage; every status line is printed once.
class StatusPort : public TerminalPort {
 public:
  StatusPort(std::optional<bool> fixed, std::ostream& out, std::ostream* messages,
             Verbosity verbosity = Verbosity::Normal)
      : TerminalPort(fixed, messages), out_(out), verbosity_(verbosity) {}
  void SetStatus(std::string_view text) override;
  void SetProgress(int percent) override;
  void SetCurrentFile(std::string_view name, std::string_view statusText) override;
  void FileDone(const platform::FileEvent& event) override;
  // Takes the progress line away, so what is printed next starts clean.
  void EndProgress() { progress_.Clear(); }
  Verbosity Level() const { return verbosity_; }

 private:
  std::ostream& out_;
  Verbosity verbosity_;
  ProgressLine progress_;
  std::string last_, file_;
  int percent_ = 0;
};

// Adds -q and -v to a command that does long work.
void AddVerbosity(CLI::App* command, Verbosity& verbosity);

// "0:03", "1:02:03": a duration for the summary lines.
std::string ShortDuration(std::chrono::steady_clock::duration elapsed);

}  // namespace cli
