// Until the socket client exists every connection fails cleanly.
#include <stdexcept>

#include "remote/FtpClient.h"

namespace remote {
namespace {

class NoFtpClient final : public FtpClient {
 public:
  // Every connect throws, so FTPConnect logs a failure and, with Connected false, returns false.
  void Connect() override { throw std::runtime_error("No FTP client is available."); }
  bool Connected() override { return false; }
  void ChangeDir(const std::string&) override { throw std::runtime_error("Not connected."); }
  void Put(const std::string&, const std::string&) override { throw std::runtime_error("Not connected."); }
  // Nothing to close; FTPDisconnect never reaches it because Connected is always false here.
  void Quit() override {}
};

}  // namespace

// Each call returns a new client that refuses to connect.
std::unique_ptr<FtpClient> MakeFtpClient() { return std::make_unique<NoFtpClient>(); }

}  // namespace remote
