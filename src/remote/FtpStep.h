#pragma once
// Sending a finished archive to the FTP server: the four operations over
// the client (load settings, connect, upload, disconnect) with their log
// lines, the backup run's FTP step and the settings dialog's connection
// test.

#include <functional>
#include <string>
#include <vector>

#include "remote/FtpClient.h"

namespace platform {
class UserPort;
}
namespace settings {
class TSECURITYINI;
}

namespace remote {

class FtpUpload {
 public:
  using LogFn = std::function<void(const std::string&)>;

  // The client lives as long as this object; log appends a device log line.
  FtpUpload(settings::TSECURITYINI& ini, FtpClient& client, platform::UserPort& port, LogFn log);

  // Throws std::invalid_argument when a port is not a whole number.
  void FTPLoadSettings();
  bool FTPConnect();
  bool FTPUpload(const std::string& localPath);
  bool FTPDisconnect();

  // The run's FTP step: catalog lines, the archive built by `build` at the
  // path chosen here, the upload. The archive stays only as a local copy.
  struct StepResult {
    std::string path;       // where the archive was built
    bool connected = false;  // logged in, in the folder asked for
    bool uploaded = false;   // the transfer completed
    bool keptLocally = false;
  };
  StepResult RunStep(std::vector<std::string>& catalogText, const std::string& archiveFileName,
                     const std::string& tempWorkFolder, const std::function<void(const std::string&)>& build);

  // "Test Connection" with the fields already written to the settings.
  // True when the connection worked.
  bool TestConnection();

  static constexpr const char* FolderInvalid = "FTP Folder path is not valid. please correct and retry";
  static constexpr const char* TestSucceeded = "FTP Connection Test Successful";
  static constexpr const char* TestFailed =
      "FTP Connection Test Failed. Please check your connection, and your FTP Server (and proxy, if you use one) "
      "settings.";

 private:
  settings::TSECURITYINI& ini_;
  FtpClient& client_;
  platform::UserPort& port_;
  LogFn log_;
  std::string archiveFileName_;
};

}  // namespace remote
