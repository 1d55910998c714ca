#pragma once
// The user-interface port: the only way the core talks to the user. The
// desktop program shows real dialogs, the terminal asks on the terminal,
// tests answer from a script and record every text.

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ActivityPort.h"

namespace platform {

enum class Buttons { Ok, OkCancel, YesNo, AbortRetryIgnore, YesNoNoToAllYesToAll };
enum class Answer { Ok, Cancel, Yes, No, NoToAll, YesToAll, Abort, Retry, Ignore };

// The words: messages, questions, passwords. It is also the activity port,
// so work that talks to the user reaches the window through one object.
class UserPort : public ActivityPort {
 public:
  // A plain message box (title empty: the program's own).
  virtual void ShowMessage(std::string_view title, std::string_view text) = 0;
  // A question; the answer is one of the buttons offered.
  virtual Answer Ask(std::string_view title, std::string_view text, Buttons buttons) = 0;
  // A question that answers itself with `unanswered` once `limit` has
  // passed. Ports that cannot time a question just ask it.
  virtual Answer AskWithin(std::string_view title, std::string_view text, Buttons buttons,
                           std::chrono::milliseconds limit, Answer unanswered) {
    (void)limit;
    (void)unanswered;
    return Ask(title, text, buttons);
  }
  // An input box for a secret; nullopt when the user cancels.
  virtual std::optional<std::string> InputPassword(std::string_view caption, std::string_view prompt) = 0;
};

// Answers from a queue (falling back to a fixed answer) and records every
// text shown or asked, so a caller can check exactly what the user saw.
class ScriptedPort : public UserPort {
 public:
  struct Record {
    std::string kind;  // "message", "ask", "password", "status"
    std::string title, text;
  };

  explicit ScriptedPort(Answer fallback = Answer::Cancel) : fallback_(fallback) {}

  void QueueAnswer(Answer a) {
    std::lock_guard lock(mutex_);
    answers_.push_back(a);
  }
  void QueuePassword(std::optional<std::string> p) {
    std::lock_guard lock(mutex_);
    passwords_.push_back(std::move(p));
  }
  std::vector<Record> Records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }

  void ShowMessage(std::string_view title, std::string_view text) override { Note("message", title, text); }
  Answer Ask(std::string_view title, std::string_view text, Buttons) override {
    Note("ask", title, text);
    std::lock_guard lock(mutex_);
    if (answers_.empty()) return fallback_;
    Answer a = answers_.front();
    answers_.pop_front();
    return a;
  }
  // With no answer queued the time runs out.
  Answer AskWithin(std::string_view title, std::string_view text, Buttons buttons, std::chrono::milliseconds,
                   Answer unanswered) override {
    {
      std::lock_guard lock(mutex_);
      if (answers_.empty()) {
        answers_.push_back(unanswered);
      }
    }
    return Ask(title, text, buttons);
  }
  std::optional<std::string> InputPassword(std::string_view caption, std::string_view prompt) override {
    Note("password", caption, prompt);
    std::lock_guard lock(mutex_);
    if (passwords_.empty()) return std::nullopt;
    auto p = passwords_.front();
    passwords_.pop_front();
    return p;
  }
  void SetStatus(std::string_view text) override { Note("status", {}, text); }
  void SetProgress(int percent) override { Note("progress", {}, std::to_string(percent)); }
  // The window's state as the activity port last set it, and every file
  // event, kept apart from the texts.
  void SetBusyCursor(bool on) override { Set(&State::busy, on); }
  void SetTrayAnimated(bool on) override { Set(&State::tray, on); }
  void SetTimers(bool on) override { Set(&State::timers, on); }
  void SetRunTotals(std::uint64_t files, std::string_view size) override {
    std::lock_guard lock(mutex_);
    state_.totalFiles = files;
    state_.totalSize = std::string(size);
  }
  void FileDone(const FileEvent& e) override {
    std::lock_guard lock(mutex_);
    events_.push_back(e);
  }
  void Refresh(View v) override {
    std::lock_guard lock(mutex_);
    refreshed_.push_back(v);
  }
  std::vector<View> Refreshed() const {
    std::lock_guard lock(mutex_);
    return refreshed_;
  }
  struct State {
    bool busy = false, tray = false, timers = true;
    std::uint64_t totalFiles = 0;
    std::string totalSize;
  };
  State WindowState() const {
    std::lock_guard lock(mutex_);
    return state_;
  }
  std::vector<FileEvent> FileEvents() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  void Set(bool State::*field, bool on) {
    std::lock_guard lock(mutex_);
    state_.*field = on;
  }
  void Note(const char* kind, std::string_view title, std::string_view text) {
    std::lock_guard lock(mutex_);
    records_.push_back({kind, std::string(title), std::string(text)});
  }

  mutable std::mutex mutex_;
  Answer fallback_;
  std::deque<Answer> answers_;
  std::deque<std::optional<std::string>> passwords_;
  std::vector<Record> records_;
  State state_;
  std::vector<FileEvent> events_;
  std::vector<View> refreshed_;
};

}  // namespace platform
