/*
 * Wraps POSIX IPv4 TCP sockets for the FTP client. Every socket is created non-blocking, so
 * connect, send, accept and recv return at once, and WaitFor's poll gives every wait its deadline.
 * ConnectTcp opens the control connection, and ListenOn with AcceptWithin takes the server's
 * active-mode data connection. SendAll writes to either connection, and LineReader turns the
 * control connection's bytes into lines. TcpSocket owns one descriptor and closes it when it is
 * destroyed or assigned over.
 */
#include "remote/FtpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "remote/FtpErrors.h"

namespace remote {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what) { throw std::system_error(errno, std::system_category(), what); }

using Clock = std::chrono::steady_clock;

// Waits until the socket is ready for events or the deadline passes;
// false on time-out.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // The time left is worked out again on each pass, so a retry after EINTR does not lengthen the
    // wait. A deadline already past is clamped to 0, and poll then only checks once. A positive
    // result also covers error and hang-up states, which the caller's next socket call reports.
    auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
    if (left < 0) left = 0;
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, static_cast<int>(left));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) ThrowErrno("poll");
  }
}

std::string AddressText(const sockaddr_in& addr) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
  return text;
}

int NewSocket() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) ThrowErrno("socket");
  return fd;
}

}  // namespace

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    // The self-move check matters: without it, Close would shut the very descriptor about to be
    // kept.
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void TcpSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

TcpSocket ConnectTcp(const std::string& host, int port, Millis timeout) {
  addrinfo hints{};
  hints.ai_family = AF_INET;  // PORT carries IPv4 addresses only
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
    throw EFtpError("Cannot resolve " + host + ": " + gai_strerror(rc));
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, freeaddrinfo);

  // One deadline covers every resolved address. A time-out on one address throws at once rather
  // than trying the next.
  const auto deadline = Clock::now() + timeout;
  // This error is reported only when the loop ends without any address having set an error of its
  // own.
  int lastError = ECONNREFUSED;
  for (addrinfo* a = found; a; a = a->ai_next) {
    TcpSocket s(NewSocket());
    // A non-blocking connect usually fails with EINPROGRESS; success or failure is learned later
    // through SO_ERROR, once the socket becomes writable.
    if (::connect(s.Fd(), a->ai_addr, a->ai_addrlen) == 0) return s;
    if (errno != EINPROGRESS) {
      lastError = errno;
      // The socket of a failed address closes when s leaves scope at the end of this pass.
      continue;
    }
    if (!WaitFor(s.Fd(), POLLOUT, deadline)) throw EFtpTimeout("Timed out connecting to " + host + ":" + service + ".");
    int error = 0;
    socklen_t len = sizeof error;
    getsockopt(s.Fd(), SOL_SOCKET, SO_ERROR, &error, &len);
    if (error == 0) return s;
    lastError = error;
  }
  throw std::system_error(lastError, std::system_category(), "connect to " + host + ":" + service);
}

void SendAll(TcpSocket& socket, const char* data, std::size_t size, Millis timeout) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of a SIGPIPE signal.
    ssize_t n = ::send(socket.Fd(), data, size, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Each stall gets the full timeout afresh, so the limit applies to every wait for room, not
      // to the whole send.
      if (!WaitFor(socket.Fd(), POLLOUT, Clock::now() + timeout))
        throw EFtpTimeout("Timed out sending to the FTP server.");
      continue;
    }
    ThrowErrno("send");
  }
}

std::string LocalAddress(const TcpSocket& socket) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (getsockname(socket.Fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) ThrowErrno("getsockname");
  return AddressText(addr);
}

std::string PeerAddress(const TcpSocket& socket) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (getpeername(socket.Fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) ThrowErrno("getpeername");
  return AddressText(addr);
}

TcpSocket ListenOn(const std::string& address, int backlog, int& port) {
  TcpSocket s(NewSocket());
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) throw EFtpError("Not an IPv4 address: " + address);
  // The port in addr is still 0, so bind lets the system choose one; getsockname below reads that
  // port back.
  if (bind(s.Fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ThrowErrno("bind");
  if (listen(s.Fd(), backlog) != 0) ThrowErrno("listen");
  socklen_t len = sizeof addr;
  if (getsockname(s.Fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) ThrowErrno("getsockname");
  port = ntohs(addr.sin_port);
  return s;
}

TcpSocket AcceptWithin(TcpSocket& listener, Millis timeout, const std::string& from) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (!WaitFor(listener.Fd(), POLLIN, deadline))
      throw EFtpTimeout("Timed out waiting for the FTP server's data connection.");
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = accept4(listener.Fd(), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      TcpSocket s(fd);
      // Addresses are compared as dotted text. A connection from any other host is closed by s's
      // destructor when the loop continues.
      if (AddressText(peer) == from) return s;
      continue;  // not the server: closed, and the wait goes on
    }
    // EAGAIN and ECONNABORTED arise when a pending connection vanishes between poll and accept.
    // The loop then waits again against the same deadline.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) ThrowErrno("accept");
  }
}

bool PeerClosed(TcpSocket& socket) {
  char c;
  for (;;) {
    // MSG_PEEK leaves the byte for LineReader, and MSG_DONTWAIT keeps the check from blocking.
    // EAGAIN means the connection is open with nothing pending, and any other error counts as
    // closed.
    ssize_t n = ::recv(socket.Fd(), &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return true;
    if (n > 0) return false;
    if (errno == EINTR) continue;
    return errno != EAGAIN && errno != EWOULDBLOCK;
  }
}

std::string LineReader::ReadLine(TcpSocket& socket, Millis timeout, std::size_t maxLength) {
  for (;;) {
    // Complete lines are served from the buffer before any new read, so bytes beyond one reply
    // stay for the next call.
    if (auto lf = buffer_.find('\n'); lf != std::string::npos) {
      std::string line = buffer_.substr(0, lf);
      buffer_.erase(0, lf + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() > maxLength) throw EFtpError(MaxLineLengthText);
      return line;
    }
    // One CR may still follow the longest line before its LF.
    if (buffer_.size() > maxLength + 1) throw EFtpError(MaxLineLengthText);
    // The timeout restarts for each chunk, so it bounds the silence between bytes, not the time
    // taken by the whole line.
    if (!WaitFor(socket.Fd(), POLLIN, Clock::now() + timeout))
      throw EFtpTimeout("Timed out waiting for the FTP server's reply.");
    char chunk[4096];
    ssize_t n = ::recv(socket.Fd(), chunk, sizeof chunk, 0);
    // A zero-byte recv after poll reported the socket readable means the server has closed its
    // side.
    if (n == 0) throw EFtpError(ClosedGracefullyText);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      ThrowErrno("recv");
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace remote
