#pragma once
// One long operation at a time, for the whole program: a backup run, a
// restore, a repair, an FTP connection test, a system snapshot, a monitor
// recount, a disc erase or a disc write. A second one is refused with a
// message, never queued: two of them would share the settings, the device
// log and the archive being written. An operation's own steps on its own
// thread (a recount at the end of a run) pass the gate as part of it.

#include <string>

namespace engine {

class Operation {
 public:
  // Takes the gate for the operation named as the user would say it ("A
  // backup", "A restore"); Held() tells whether it was free.
  explicit Operation(std::string name);
  ~Operation();
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  bool Held() const { return held_; }
  // For a refused operation: what is running, as the user is told.
  std::string RefusalText() const;
  // The operation running now, or empty.
  static std::string Running();

  static constexpr const char* Backup = "A backup";
  static constexpr const char* Restore = "A restore";
  static constexpr const char* Repair = "A repair";
  static constexpr const char* FtpTest = "An FTP connection test";
  static constexpr const char* Snapshot = "A system snapshot";
  static constexpr const char* Recount = "A count of the monitors' files";
  static constexpr const char* DiscErase = "A disc erase";
  static constexpr const char* DiscWrite = "A disc write";

 private:
  std::string name_;
  std::string running_;  // what held the gate when this one was refused
  bool held_ = false;
};

}  // namespace engine
