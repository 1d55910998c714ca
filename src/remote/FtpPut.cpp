// The upload: an active-mode data connection that the server opens to us.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "remote/FtpConnection.h"
#include "remote/FtpErrors.h"

namespace remote {
namespace {

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) throw std::system_error(errno, std::system_category(), path);
  }
  ~ReadOnlyFile() { ::close(fd_); }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  std::int64_t Size() const {
    struct stat st {};
    if (fstat(fd_, &st) != 0) throw std::system_error(errno, std::system_category(), "fstat");
    return st.st_size;
  }
  std::size_t Read(char* buffer, std::size_t size) {
    for (;;) {
      ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw std::system_error(errno, std::system_category(), "read");
    }
  }

 private:
  int fd_;
};

}  // namespace

void FtpConnection::Put(const std::string& localPath, const std::string& remoteName) {
  ReadOnlyFile file(localPath);
  if (!control_.IsOpen()) throw EFtpError("Not connected.");

  int port = 0;
  TcpSocket listener = ListenOn(LocalAddress(control_), 15, port);
  SendCmd("PORT " + PortArgument(LocalAddress(control_), port), {200});
  SendCmd("STOR " + remoteName, {125, 150});
  TcpSocket data;
  try {
    data = AcceptWithin(listener, DataConnectTimeout, PeerAddress(control_));
  } catch (const EFtpTimeout&) {
    // The server may still connect or answer later; nothing on this
    // connection can be trusted any more.
    Close();
    throw;
  }
  listener.Close();

  const std::int64_t total = file.Size();
  if (OnWorkBegin) OnWorkBegin(total);
  try {
    std::vector<char> chunk(SendBufferSize);
    std::int64_t sent = 0;
    while (sent < total) {
      std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(total - sent, std::int64_t(chunk.size())));
      std::size_t got = file.Read(chunk.data(), want);
      if (got == 0) throw EFtpError(NoDataToReadText);
      SendAll(data, chunk.data(), got, ReadTimeout);
      sent += static_cast<std::int64_t>(got);
      if (OnWork) OnWork(sent);
    }
  } catch (...) {
    // A transfer broken off leaves the STOR reply unread and the server in
    // an unknown state, so the control connection goes too: a later command
    // would otherwise read this transfer's reply as its own.
    Close();
    if (OnWorkEnd) OnWorkEnd();
    throw;
  }
  if (OnWorkEnd) OnWorkEnd();
  data.Close();

  // 426 and 450 report an aborted transfer; the final reply follows.
  if (int code = GetResponse({225, 226, 250, 426, 450}).code; code == 426 || code == 450) GetResponse({226, 225});
}

}  // namespace remote
