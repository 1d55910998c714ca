#pragma once
// The FTP client: one control connection, a login that may pass through an
// FTP proxy, image type, a folder change, the upload of one local file over
// an active-mode data connection, and QUIT. Every operation blocks the
// calling thread until the server has answered, within the time limits of
// FtpTimeouts.h; a time-out raises EFtpTimeout and closes the connection.

#include <cstdint>
#include <functional>
#include <string>

#include "remote/FtpClient.h"
#include "remote/FtpReply.h"
#include "remote/FtpSocket.h"
#include "remote/FtpTimeouts.h"

namespace remote {

class FtpConnection final : public FtpClient {
 public:
  FtpConnection() = default;
  FtpConnection(const FtpConnection&) = delete;
  FtpConnection& operator=(const FtpConnection&) = delete;

  // Opens the control connection, logs in, sets image type and asks for
  // the system. Raises "Already connected." when connected; on any failure
  // the connection is closed (without QUIT) and the error passed on.
  void Connect() override;
  // True while the control connection is open; a connection that the server
  // has closed is closed here and reported as false.
  bool Connected() override;
  // "CWD " + path; accepts 200 and 250.
  void ChangeDir(const std::string& path) override;
  // Uploads the whole local file as remoteName with STOR over an
  // active-mode data connection.
  void Put(const std::string& localPath, const std::string& remoteName) override;
  // Sends QUIT without waiting for its reply and closes the connection.
  // Never throws: the connection is closed whatever the network says.
  void Quit() override;

  // Limits (each positive; ReadTimeout bounds every reply line and every
  // chunk sent) and chunk sizes.
  Millis ConnectTimeout = FtpConnectTimeout;
  Millis ReadTimeout = FtpReplyTimeout;
  Millis DataConnectTimeout = FtpDataConnectTimeout;
  std::size_t MaxLineLength = 16384;
  std::size_t SendBufferSize = 32768;

  // What the server said.
  TFtpReply Greeting, LastReply, LoginMessage;
  std::string SystemDescription;

  // Progress of Put after OnWorkBegin: bytes sent after each chunk, and
  // the end of the data.
  std::function<void(std::int64_t sent)> OnWork;
  std::function<void()> OnWorkEnd;

 private:
  void Login();
  void UserCommand(const std::string& name, const std::string& password);
  void ProxyLogin();
  // Sends one command and reads its reply; an empty list accepts any code.
  const TFtpReply& SendCmd(const std::string& command, std::initializer_list<int> accepted);
  const TFtpReply& GetResponse(std::initializer_list<int> accepted);
  void SendLine(const std::string& line);
  void Close();

  TcpSocket control_;
  LineReader reader_;
};

// The argument of PORT for a listening address and port:
// "192.168.1.20", 5001 gives "192,168,1,20,19,137".
std::string PortArgument(const std::string& address, int port);

}  // namespace remote
