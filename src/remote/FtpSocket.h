#pragma once
// The POSIX sockets under the FTP client. Every socket is non-blocking and
// every wait goes through poll with a time limit, so no call can hang on a
// silent peer: a limit that runs out raises EFtpTimeout.

#include <chrono>
#include <cstddef>
#include <string>

namespace remote {

using Millis = std::chrono::milliseconds;

class TcpSocket {
 public:
  TcpSocket() = default;
  explicit TcpSocket(int fd) : fd_(fd) {}
  ~TcpSocket() { Close(); }
  TcpSocket(TcpSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  void Close();

 private:
  int fd_ = -1;
};

// Resolves host (a name or a dotted IPv4 address) and connects to its port.
// Throws EFtpError when the name does not resolve, std::system_error when
// the connection is refused, EFtpTimeout when it takes longer than timeout.
TcpSocket ConnectTcp(const std::string& host, int port, Millis timeout);

// Sends every byte; each wait for room in the send buffer is bounded.
void SendAll(TcpSocket& socket, const char* data, std::size_t size, Millis timeout);

// The local and the remote IPv4 address of a connected socket as dotted
// text.
std::string LocalAddress(const TcpSocket& socket);
std::string PeerAddress(const TcpSocket& socket);

// A listening socket on the address and a port that the system chooses,
// which is returned in port.
TcpSocket ListenOn(const std::string& address, int backlog, int& port);

// The first connection made to a listening socket from the address from,
// waited for at most timeout. Connections from elsewhere are closed at once:
// whoever reaches the port first must not receive the upload.
TcpSocket AcceptWithin(TcpSocket& listener, Millis timeout, const std::string& from);

// Whether the peer has closed the connection: readable with nothing to read.
bool PeerClosed(TcpSocket& socket);

// Lines of the control connection, buffered. A line ends at LF; one CR
// before it is dropped.
class LineReader {
 public:
  // Throws EFtpError "Max line length exceeded." for a longer line,
  // "Connection Closed Gracefully." when the peer closes first, EFtpTimeout
  // when no byte comes for timeout.
  std::string ReadLine(TcpSocket& socket, Millis timeout, std::size_t maxLength);
  bool HasBuffered() const { return !buffer_.empty(); }
  void Clear() { buffer_.clear(); }

 private:
  std::string buffer_;
};

}  // namespace remote
