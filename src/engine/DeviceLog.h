#pragma once
// The device log: one running list of text lines for the whole program,
// held in memory from start-up to shutdown and written back as
// "catalog/devicelog.log". Any thread may append.

#include <mutex>
#include <string>
#include <vector>

namespace platform {
class UserPort;
}

namespace engine {

class TDeviceLog {
 public:
  void Append(std::string line);
  std::vector<std::string> Lines() const;
  std::size_t Count() const;

  // Replaces the lines with the file's; false (lines untouched) when it
  // cannot be read.
  bool Load(const std::string& fileName);
  // Writes every line (CR LF) by atomic replace; throws std::system_error.
  void Save(const std::string& fileName) const;

  // Empties the list and starts it again with the re-initialisation line
  // and a row of asterisks.
  void Reinitialise();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

inline const std::string LogReinitialisedPrefix = "Tallowick Backup! Log Re-Initialised at : ";

// "Clear Log": asks first; on OK starts the log again and saves it. True
// when it was cleared.
bool ClearDeviceLog(TDeviceLog& log, const std::string& fileName, platform::UserPort& port);

}  // namespace engine
