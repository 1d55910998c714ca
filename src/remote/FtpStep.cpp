/*
 * Drives an FTP client from the security settings. FTPLoadSettings copies the server, login and
 * proxy into the client, FTPConnect opens the session and enters the configured folder, FTPUpload
 * sends one file under its bare name, and FTPDisconnect quits. RunStep chains these after building
 * the archive and writes catalog lines for each outcome. TestConnection runs the same load and
 * connect for the settings dialog and reports through message boxes. The archive name is kept as
 * shared state so the client's transfer-start callback can put it in the status line; every log
 * line ends with a date-time stamp.
 */
#include "remote/FtpStep.h"

#include <charconv>
#include <exception>
#include <stdexcept>

#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "platform/UserPort.h"
#include "settings/Keys.h"
#include "settings/SecurityIni.h"

namespace remote {
namespace {

namespace ftp = settings::keys::ftp;
namespace proxy = settings::keys::proxy;
// The catalog's section rule, written before and after the FTP lines of a run.
const std::string Dashes(54, '-');

// Accepts only text that is entirely a base-ten int: "21" gives 21, while "", "21 " or "abc" throw
// std::invalid_argument quoting the text, which TestConnection shows as it is.
int WholeNumber(const std::string& text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw std::invalid_argument("'" + text + "' is not a valid integer value");
  return value;
}

// The part after the last '/', or the whole path when it has none: "/tmp/a/B.HKN" gives "B.HKN",
// the name the file is stored under on the server.
std::string FileNamePart(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

FtpUpload::FtpUpload(settings::TSECURITYINI& ini, FtpClient& client, platform::UserPort& port, LogFn log)
    : ini_(ini), client_(client), port_(port), log_(std::move(log)) {
  // Runs when the client starts a transfer and ignores the byte count it receives;
  // archiveFileName_ must already be set, which RunStep does first.
  client_.OnWorkBegin = [this](std::int64_t) {
    port_.SetStatus("Uploading " + archiveFileName_ + " to FTP Server : " + ini_.Read(ftp::Server));
  };
}

void FtpUpload::FTPLoadSettings() {
  client_.Host = ini_.Read(ftp::Server);
  // The port as typed: anything but a whole number fails the connection.
  client_.Port = WholeNumber(ini_.ReadText(ftp::Port));
  client_.Username = ini_.Read(ftp::User);
  client_.Password = ini_.Read(ftp::Password);
  // With the proxy off only the type is reset; the proxy host, port and login keep any earlier
  // values.
  if (!ini_.Read(ftp::UseProxy)) {
    client_.ProxyType = TFtpProxyType::fpkNone;
    return;
  }
  client_.ProxyHost = ini_.Read(proxy::Server);
  client_.ProxyPort = WholeNumber(ini_.Read(proxy::Port));
  client_.ProxyUserName = ini_.Read(proxy::User);
  client_.ProxyPassword = ini_.Read(proxy::Password);
  switch (ini_.Read(proxy::Type)) {
    using enum settings::ProxyType;
    case UserSite:
      client_.ProxyType = TFtpProxyType::fpkUserSite;
      break;
    case Site:
      client_.ProxyType = TFtpProxyType::fpkSite;
      break;
    case Open:
      client_.ProxyType = TFtpProxyType::fpkOpen;
      break;
    case UserPass:
      client_.ProxyType = TFtpProxyType::fpkUserPass;
      break;
    case Transparent:
      client_.ProxyType = TFtpProxyType::fpkTransparent;
      break;
    default:
      break;  // another number leaves the client's proxy type as it is
  }
}

// True only when the client reports a connection and, if a folder is set, entering it worked. A
// failed Connect is logged and then judged by Connected(), so a client that throws yet stays
// connected still counts.
bool FtpUpload::FTPConnect() {
  try {
    client_.Connect();
  } catch (const std::exception&) {
    log_("FTP Session Failed to Connect : " + platform::DateTimeStamp());
  }
  if (!client_.Connected()) return false;
  const std::string path = ini_.Read(ftp::Path);
  if (path.empty()) {
    log_("FTP Session Connected : " + platform::DateTimeStamp());
    return true;
  }
  try {
    client_.ChangeDir(path);
    return true;
  } catch (const std::exception&) {
    // The connection stays open in the login folder, but it is not the
    // folder the user asked for: not ready for an upload.
    log_("FTP Session Connected : " + platform::DateTimeStamp());
    port_.ShowMessage({}, FolderInvalid);
    client_.Quit();
    return false;
  }
}

// Any exception from Put is reported only as false, with no log line; the caller writes the
// warning into the catalog.
bool FtpUpload::FTPUpload(const std::string& localPath) {
  try {
    client_.Put(localPath, FileNamePart(localPath));
  } catch (const std::exception&) {
    return false;
  }
  log_(localPath + " Upload via FTP completed : " + platform::DateTimeStamp());
  return true;
}

// False with no log line when there is no session, so it can be called after a failed connect.
bool FtpUpload::FTPDisconnect() {
  if (!client_.Connected()) return false;
  log_("FTP disconnected : " + platform::DateTimeStamp());
  client_.Quit();
  return true;
}

FtpUpload::StepResult FtpUpload::RunStep(std::vector<std::string>& catalogText, const std::string& archiveFileName,
                                         const std::string& tempWorkFolder,
                                         const std::function<void(const std::string&)>& build) {
  // Stored before anything else so the status shown when the transfer begins names this archive.
  archiveFileName_ = archiveFileName;
  const std::string server = ini_.Read(ftp::Server);
  catalogText.push_back("Single Archive file written uploaded to FTP");
  catalogText.push_back(Dashes);
  catalogText.push_back("FTP Server : " + server);
  catalogText.push_back("FTP Server port: " + ini_.ReadText(ftp::Port));
  catalogText.push_back("FTP Server Path: " + ini_.Read(ftp::Path));
  catalogText.push_back("Filename : " + archiveFileName);

  // When a local copy is kept, the archive is built straight in the copy folder, so no second file
  // is written.
  const bool keepCopy = ini_.Read(ftp::StoreLocalCopy);
  // A missing folder is "" here; joined with the name it comes to the table's "/".
  const std::string path = keepCopy ? platform::FolderJoin(ini_.Read(ftp::LocalCopyFolder, ""), archiveFileName)
                                    : tempWorkFolder + archiveFileName;
  // Built before connecting, so the archive exists on disk even when the connection or upload
  // fails; the temp folder is joined by plain concatenation and needs its trailing separator.
  build(path);

  port_.SetStatus("Connecting to FTP Server : " + server);
  bool connected = false;
  // FTPLoadSettings throws on a non-numeric port before any connect; connected stays false, so the
  // run records a failed connection instead of ending.
  try {
    FTPLoadSettings();
    connected = FTPConnect();
  } catch (const std::exception&) {
    // A port that is not a number: in a run it is a connection that failed.
    log_("FTP Session Failed to Connect : " + platform::DateTimeStamp());
  }
  bool uploaded = false;
  if (connected) {
    port_.SetStatus("Connected to FTP Server : " + server);
    uploaded = FTPUpload(path);
    if (uploaded)
      catalogText.push_back("Archive successfully uploaded  :" + platform::DateTimeStamp());
    else
      catalogText.push_back("WARNING : Archive upload failed :" + platform::DateTimeStamp());
    // Disconnects whether or not the upload succeeded.
    FTPDisconnect();
    port_.SetStatus("Disconnected from FTP Server : " + server);
  } else {
    port_.SetStatus("Connection to FTP Server " + server + " failed");
    catalogText.push_back("WARNING : Archive " + archiveFileName +
                          " upload failed - no FTP connection:" + platform::DateTimeStamp());
  }
  if (keepCopy) catalogText.push_back("Archive Copy stored at " + path);
  catalogText.push_back(Dashes);
  // path tells the caller where the built archive is, whether or not a copy is kept.
  return {path, connected, uploaded, keepCopy};
}

// Unlike RunStep, a bad port is shown to the user with the exception text, e.g. "'abc' is not a
// valid integer value", and nothing is logged for it.
bool FtpUpload::TestConnection() {
  try {
    FTPLoadSettings();
  } catch (const std::exception& e) {
    port_.ShowMessage({}, e.what());
    return false;
  }
  // A successful test closes the session at once; a failed one needs no disconnect, since
  // FTPConnect either quit after the folder failed or never connected.
  if (FTPConnect()) {
    port_.ShowMessage({}, TestSucceeded);
    FTPDisconnect();
    return true;
  }
  port_.ShowMessage({}, TestFailed);
  return false;
}

}  // namespace remote
