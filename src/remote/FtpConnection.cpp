#include "remote/FtpConnection.h"

#include <memory>
#include <system_error>

#include "remote/FtpErrors.h"

namespace remote {

void FtpConnection::Connect() {
  try {
    if (control_.IsOpen()) throw EFtpError(AlreadyConnectedText);
    // A proxy kind with an empty proxy host still sends that kind's login,
    // straight to the server.
    const bool viaProxy = ProxyType != TFtpProxyType::fpkNone && !ProxyHost.empty();
    control_ = viaProxy ? ConnectTcp(ProxyHost, ProxyPort, ConnectTimeout) : ConnectTcp(Host, Port, ConnectTimeout);
    reader_.Clear();
    Greeting = GetResponse({220});
    Login();
    SendCmd("TYPE I", {200});
    const TFtpReply& syst = SendCmd("SYST", {200, 215, 500});
    SystemDescription = syst.code == 500 || syst.text.empty() ? "Unknown" : syst.text.front();
  } catch (...) {
    Close();
    throw;
  }
}

bool FtpConnection::Connected() {
  if (!control_.IsOpen()) return false;
  if (reader_.HasBuffered() || !PeerClosed(control_)) return true;
  Close();
  return false;
}

void FtpConnection::ChangeDir(const std::string& path) { SendCmd("CWD " + path, {200, 250}); }

void FtpConnection::Quit() {
  if (control_.IsOpen()) {
    try {
      SendLine("QUIT");
    } catch (const std::exception&) {
      // The server may already be gone; closing is all that is left to do.
    }
  }
  Close();
}

const TFtpReply& FtpConnection::SendCmd(const std::string& command, std::initializer_list<int> accepted) {
  SendLine(command);
  return GetResponse(accepted);
}

void FtpConnection::SendLine(const std::string& line) {
  if (!control_.IsOpen()) throw EFtpError("Not connected.");
  const std::string wire = line + "\r\n";
  try {
    SendAll(control_, wire.data(), wire.size(), ReadTimeout);
  } catch (...) {
    // A control connection that cannot take a command is of no further use.
    Close();
    throw;
  }
}

const TFtpReply& FtpConnection::GetResponse(std::initializer_list<int> accepted) {
  try {
    LastReply = ReadReply([this] { return reader_.ReadLine(control_, ReadTimeout, MaxLineLength); });
  } catch (...) {
    // Time-out, closed or broken stream: the replies are out of step now.
    Close();
    throw;
  }
  CheckReply(LastReply, accepted);
  return LastReply;
}

void FtpConnection::Close() {
  control_.Close();
  reader_.Clear();
}

std::string PortArgument(const std::string& address, int port) {
  std::string arg = address;
  for (char& c : arg)
    if (c == '.') c = ',';
  return arg + ',' + std::to_string(port / 256) + ',' + std::to_string(port % 256);
}

std::unique_ptr<FtpClient> MakeFtpClient() { return std::make_unique<FtpConnection>(); }

}  // namespace remote
