#pragma once
// What the upload operations need of an FTP client: the connection fields
// they fill from the settings and the five calls they make. The socket
// client implements it; tests and machines without a client use others.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace remote {

enum class TFtpProxyType { fpkNone, fpkUserSite, fpkSite, fpkOpen, fpkUserPass, fpkTransparent };

class FtpClient {
 public:
  virtual ~FtpClient() = default;

  std::string Host;
  int Port = 21;
  std::string Username, Password;
  TFtpProxyType ProxyType = TFtpProxyType::fpkNone;
  std::string ProxyHost;
  int ProxyPort = 0;
  std::string ProxyUserName, ProxyPassword;
  // Raised once when the data transfer of a Put begins (total bytes).
  std::function<void(std::int64_t total)> OnWorkBegin;

  // Each throws on failure; Connect closes the connection when it fails.
  virtual void Connect() = 0;
  virtual bool Connected() = 0;
  virtual void ChangeDir(const std::string& path) = 0;
  virtual void Put(const std::string& localPath, const std::string& remoteName) = 0;
  virtual void Quit() = 0;
};

// The client the program uses unless told otherwise.
std::unique_ptr<FtpClient> MakeFtpClient();

}  // namespace remote
