/*
 * Puts the program's user-interface port on a terminal. Messages go to a chosen stream or to
 * standard error. Questions and passwords use /dev/tty, so they still reach the user when standard
 * input and output are redirected. A fixed --yes/--no answer settles each question before the
 * terminal is opened, and noTerminal_, set when /dev/tty cannot be opened, lets InputPassword
 * explain a missing password only once. ProgressLine redraws one throttled line on standard error
 * when it is a terminal, and StatusPort sends status, progress and per-file events to that line or
 * to its stream according to verbosity.
 */
#include "cli/TerminalPort.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <iostream>

namespace cli {
namespace {

// O_NOCTTY keeps the open from making /dev/tty the process's controlling terminal, and O_CLOEXEC
// keeps the descriptor out of child processes; each caller opens its own descriptor and closes it.
int OpenTerminal() { return open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY); }

using Clock = std::chrono::steady_clock;

// One line; nullopt at the end of input or when the deadline passed first.
std::optional<std::string> ReadLine(int fd, std::optional<Clock::time_point> deadline = std::nullopt) {
  // Reads a byte at a time, so nothing after the newline is taken from the terminal. With a
  // deadline, each byte first waits in poll for the milliseconds still left, and a deadline
  // passing mid-line drops what was typed. At end of input a partial line is still returned.
  std::string line;
  char c;
  for (;;) {
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      pollfd p{fd, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, int(left)) <= 0) return std::nullopt;
    }
    ssize_t n = read(fd, &c, 1);
    if (n <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') return line;
    line += c;
  }
}

// Loops because write may take only part of the text; a failed or zero-byte write stops with the
// rest unwritten.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(size_t(n));
  }
}

// A whole label ("cancel", "yes to all"), or y/yes and n/no for the
// agreeing and refusing choice of an OK/Cancel question too.
template <class Choices>
std::optional<platform::Answer> WordAnswer(std::string line, const Choices& choices) {
  using platform::Answer;
  // Both sides are lowered, so "CANCEL" matches "Cancel". Full labels are tried first: "yes to
  // all" gives YesToAll, while "yes" falls to the second loop and takes the first Yes or Ok
  // choice, which is Ok for OK/Cancel.
  for (auto& c : line) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& c : choices) {
    std::string label = c.label;
    for (auto& ch : label) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (line == label) return c.answer;
  }
  const bool yes = line == "y" || line == "yes", no = line == "n" || line == "no";
  for (const auto& c : choices) {
    if (yes && (c.answer == Answer::Yes || c.answer == Answer::Ok)) return c.answer;
    if (no && (c.answer == Answer::No || c.answer == Answer::Cancel)) return c.answer;
  }
  return std::nullopt;
}

}  // namespace

bool TerminalAvailable() {
  const int fd = OpenTerminal();
  if (fd < 0) return false;
  close(fd);
  return true;
}

std::optional<std::string> ReadSecret(const std::string& prompt) {
  int fd = OpenTerminal();
  if (fd < 0) return std::nullopt;
  WriteAll(fd, prompt);
  // If tcgetattr fails, the line is read with echo on and nothing is restored. TCSAFLUSH also
  // discards anything typed before the prompt, and the closing newline stands in for the unechoed
  // Enter.
  termios old{};
  bool restore = tcgetattr(fd, &old) == 0;
  if (restore) {
    termios quiet = old;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  auto line = ReadLine(fd);
  if (restore) tcsetattr(fd, TCSAFLUSH, &old);
  WriteAll(fd, "\n");
  close(fd);
  return line;
}

void TerminalPort::ShowMessage(std::string_view title, std::string_view text) {
  (messages_ ? *messages_ : std::cerr) << (title.empty() ? "" : std::string(title) + ": ") << text << '\n';
}

platform::Answer TerminalPort::Ask(std::string_view title, std::string_view text, platform::Buttons buttons) {
  return AskUntil(title, text, buttons, std::nullopt, std::nullopt);
}

platform::Answer TerminalPort::AskWithin(std::string_view title, std::string_view text, platform::Buttons buttons,
                                         std::chrono::milliseconds limit, platform::Answer unanswered) {
  return AskUntil(title, text, buttons, Clock::now() + limit, unanswered);
}

platform::Answer TerminalPort::AskUntil(std::string_view title, std::string_view text, platform::Buttons buttons,
                                        std::optional<std::chrono::steady_clock::time_point> deadline,
                                        std::optional<platform::Answer> unanswered) {
  using platform::Answer;
  using platform::Buttons;
  struct Choice {
    char key;
    const char* label;
    Answer answer;
  };
  // The last listed choice is returned when there is no terminal or input ends: Ok, Cancel, No,
  // Ignore or Yes to all, by button set.
  std::vector<Choice> choices;
  switch (buttons) {
    case Buttons::Ok:
      choices = {{'o', "OK", Answer::Ok}};
      break;
    case Buttons::OkCancel:
      choices = {{'o', "OK", Answer::Ok}, {'c', "Cancel", Answer::Cancel}};
      break;
    case Buttons::YesNo:
      choices = {{'y', "Yes", Answer::Yes}, {'n', "No", Answer::No}};
      break;
    case Buttons::AbortRetryIgnore:
      choices = {{'a', "Abort", Answer::Abort}, {'r', "Retry", Answer::Retry}, {'i', "Ignore", Answer::Ignore}};
      break;
    case Buttons::YesNoNoToAllYesToAll:
      choices = {{'y', "Yes", Answer::Yes},
                 {'n', "No", Answer::No},
                 {'N', "No to all", Answer::NoToAll},
                 {'A', "Yes to all", Answer::YesToAll}};
      break;
  }
  if (fixed_) {
    // Scripts: the first choice for yes, the last refusing one for no.
    switch (buttons) {
      case Buttons::Ok:
        return Answer::Ok;
      case Buttons::OkCancel:
        return *fixed_ ? Answer::Ok : Answer::Cancel;
      case Buttons::YesNo:
        return *fixed_ ? Answer::Yes : Answer::No;
      case Buttons::AbortRetryIgnore:
        return *fixed_ ? Answer::Ignore : Answer::Abort;
      case Buttons::YesNoNoToAllYesToAll:
        return *fixed_ ? Answer::Yes : Answer::No;
    }
  }
  // With no terminal, noTerminal_ is set for NoTerminal() and InputPassword, and nothing is asked.
  int fd = OpenTerminal();
  if (fd < 0) {
    noTerminal_ = true;
    return choices.back().answer;
  }
  // Example: title "Restore", text "Replace file?", no subject and YesNo give "Restore: Replace
  // file? [y=Yes, n=No] ". A subject goes on its own line before the bracket.
  std::string question = (title.empty() ? "" : std::string(title) + ": ") + std::string(text);
  question += subject_.empty() ? " [" : "\n" + subject_ + " [";
  for (size_t i = 0; i < choices.size(); ++i)
    question += (i ? ", " : "") + std::string(1, choices[i].key) + "=" + choices[i].label;
  question += "] ";
  for (;;) {
    WriteAll(fd, question);
    auto line = ReadLine(fd, deadline);
    if (!line) {
      // The unanswered value is used only when AskWithin gave one and the deadline has really
      // passed; the newline ends the prompt line the timeout left open.
      const bool timedOut = deadline && unanswered && Clock::now() >= *deadline;
      if (timedOut) WriteAll(fd, "\n");
      close(fd);
      return timedOut ? *unanswered : choices.back().answer;
    }
    // Exact keys first, so 'N' (No to all) and 'n' (No) stay apart. The case-blind pass after it
    // lets 'Y' mean Yes and 'a' mean Yes to all. An unrecognised line reprints the question.
    for (const auto& c : choices)
      if (line->size() == 1 && (*line)[0] == c.key) {
        close(fd);
        return c.answer;
      }
    for (const auto& c : choices)
      if (line->size() == 1 && std::tolower((*line)[0]) == std::tolower(c.key)) {
        close(fd);
        return c.answer;
      }
    if (auto a = WordAnswer(*line, choices)) {
      close(fd);
      return *a;
    }
  }
}

std::optional<std::string> TerminalPort::InputPassword(std::string_view caption, std::string_view prompt) {
  // --no refuses without asking; --yes still asks, since a password cannot be fixed.
  if (fixed_ && !*fixed_) return std::nullopt;
  auto typed = ReadSecret(std::string(caption) + "\n" + std::string(prompt));
  // A failed read while a terminal can still be opened counts as end of input; only a missing
  // terminal produces the message.
  if (!typed && !noTerminal_ && !TerminalAvailable()) {
    // Said once: a script otherwise sees only that nothing was restored.
    noTerminal_ = true;
    ShowMessage({}, NoTerminalForPassword);
  }
  return typed;
}

// Decided once: if standard error is not a terminal, Show and Clear never write.
ProgressLine::ProgressLine() : tty_(isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Show(double percent, const std::string& name) {
  if (!tty_) return;
  long long now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  // At most one redraw per 100 ms, but 100 percent is always drawn. An 80-character name shows as
  // "..." plus its last 57 characters, 60 in all. The escape returns to column one and erases the
  // line.
  if (drawn_ && now - lastDraw_ < 100 && percent < 100) return;
  lastDraw_ = now;
  std::string shown = name.size() > 60 ? "..." + name.substr(name.size() - 57) : name;
  std::fprintf(stderr, "\r\033[K[%3d%%] %s", int(percent), shown.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressLine::Clear() {
  if (tty_ && drawn_) {
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
  }
  drawn_ = false;
}

// File after file goes to the one progress line; the steps of the work
// are printed once each.
void StatusPort::SetCurrentFile(std::string_view name, std::string_view) {
  // The name is kept so SetProgress can redraw it with each new percentage; only Normal draws the
  // line.
  file_ = std::string(name);
  if (verbosity_ == Verbosity::Normal) progress_.Show(percent_, file_);
}

void StatusPort::FileDone(const platform::FileEvent& event) {
  if (verbosity_ != Verbosity::Verbose) return;
  using Kind = platform::FileEvent::Kind;
  // Any kind other than Archived or Restored prints as failed.
  out_ << (event.kind == Kind::Archived   ? "archived "
           : event.kind == Kind::Restored ? "restored "
                                          : "failed   ")
       << event.name << (event.reason.empty() ? "" : " (" + event.reason + ")") << '\n';
}

void StatusPort::SetStatus(std::string_view text) {
  // A repeat of the last status is dropped, and the progress line is erased first so the status
  // line does not overwrite it.
  if (verbosity_ == Verbosity::Quiet || text == last_) return;
  last_ = text;
  progress_.Clear();
  // Status lines are few (files go to the progress line), and a reader at
  // the other end of a pipe, such as a service log, wants each one as it comes.
  out_ << text << std::endl;
}

void StatusPort::SetProgress(int percent) {
  percent_ = percent;
  if (verbosity_ == Verbosity::Normal) progress_.Show(percent, file_);
}

void AddVerbosity(CLI::App* command, Verbosity& verbosity) {
  // excludes makes the parser reject -q and -v together.
  auto* quiet = command->add_flag_callback(
      "-q,--quiet", [&verbosity] { verbosity = Verbosity::Quiet; }, "Print only errors and the closing summary");
  command
      ->add_flag_callback(
          "-v,--verbose", [&verbosity] { verbosity = Verbosity::Verbose; }, "Print every file as it is done")
      ->excludes(quiet);
}

std::string ShortDuration(std::chrono::steady_clock::duration elapsed) {
  // Whole seconds, truncated: 125 s gives "2:05" and 3725 s gives "1:02:05".
  const long long s = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  return text;
}

}  // namespace cli
