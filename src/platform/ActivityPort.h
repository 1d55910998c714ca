#pragma once
// The activity port: what the window shows while long work runs (the
// status line, the progress bar, the activity light, the busy cursor, the
// tray animation, the scheduler's timers, the run's totals, the file being
// worked on, what became of each file, and the parts of the window to read
// again after the settings changed). The front ends implement it
// beside the user-interface port; every method may be called from the
// worker thread that runs the work, and returns at once.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A part of the main window that shows the settings and must be read again
// after a change: the schedule controls, the monitor list, the assistant's
// states, the next backup time.
enum class View { Schedule, Monitors, Assistant, NextBackup };

// What became of one file.
struct FileEvent {
  enum class Kind { Archived, Restored, Failed };
  Kind kind;
  std::string name;
  std::string reason;  // for Failed
};

class ActivityPort {
 public:
  virtual ~ActivityPort() = default;
  // The one-line status text of the main window.
  virtual void SetStatus(std::string_view) {}
  // The progress bar, 0-100.
  virtual void SetProgress(int) {}
  // The activity light of the main window.
  virtual void SetActivityLight(bool) {}
  virtual void SetBusyCursor(bool) {}
  // The tray icon's animation; off also puts back its first image.
  virtual void SetTrayAnimated(bool) {}
  // The scheduler's timers and the commands that start long work: off
  // while a run or a restore goes on.
  virtual void SetTimers(bool) {}
  // The main window's totals of the run being made: files and size text.
  virtual void SetRunTotals(std::uint64_t /*files*/, std::string_view /*sizeText*/) {}
  // The file being worked on, and the status text that names it; a window
  // shows the text, a terminal keeps the name on its progress line.
  virtual void SetCurrentFile(std::string_view /*name*/, std::string_view statusText) { SetStatus(statusText); }
  virtual void FileDone(const FileEvent&) {}
  // Read a part of the window again from the settings.
  virtual void Refresh(View) {}
};

}  // namespace platform
