#pragma once
// Real FTP peers for the tests: the loopback FTP server (pyftpdlib) and the
// FTP proxy in front of it. Each is a child process that the test starts and
// that is stopped (and, if need be, killed) when the object goes; every wait
// on them is bounded.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

extern char** environ;

namespace testing_support {

// A child with a pipe to its standard input (closed when it should go) and
// one from its standard output.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    if (rc != 0) {
      pid_ = -1;
      throw std::runtime_error("cannot start " + argv[0]);
    }
  }
  ~ChildProcess() {
    close(stdin_);
    close(stdout_);
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The first line the child prints, waited for at most timeout.
  std::string ReadLine(std::chrono::milliseconds timeout) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{stdout_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) throw std::runtime_error("child did not answer");
      char c;
      if (read(stdout_, &c, 1) != 1) throw std::runtime_error("child ended: " + line);
      if (c == '\n') return line;
      line += c;
    }
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1;
};

// A loopback FTP server with one user whose login folder is root.
class FtpServerProcess {
 public:
  FtpServerProcess(const std::string& root, const std::string& user, const std::string& password,
                   const std::string& host = "127.0.0.1", int port = 0)
      : child_({"/usr/bin/python3", TALLOWICK_TEST_FTP_SERVER, "--root", root, "--user", user, "--password", password,
                "--host", host, "--port", std::to_string(port)}) {
    port_ = std::stoi(child_.ReadLine(std::chrono::seconds(20)));
  }
  int Port() const { return port_; }

 private:
  ChildProcess child_;
  int port_ = 0;
};

// A loopback port that is free now (the system's choice).
inline int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// Waits until something listens on the loopback port.
inline bool WaitForListener(int port, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The FTP proxy: it takes "USER name@host" and passes the login on to port
// 21 of that host.
class FtpProxyProcess {
 public:
  FtpProxyProcess() : port_(FreeLoopbackPort()) {
    std::ofstream conf(dir_ / "ftp-proxy.conf");
    conf << "[-Global-]\n"
         << "ServerType standalone\n"
         << "Listen 127.0.0.1\n"
         << "Port " << port_ << "\n"
         << "DestinationAddress 127.0.0.1\n"
         << "AllowMagicUser yes\n"
         << "ActiveMinDataPort 40000\nActiveMaxDataPort 40999\n"
         << "LogDestination " << (dir_ / "ftp-proxy.log") << "\n"
         << "PidFile " << (dir_ / "ftp-proxy.pid") << "\n";
    conf.close();
    child_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/sbin/ftp-proxy", "-d", "-n", "-f", dir_ / "ftp-proxy.conf"});
    if (!WaitForListener(port_, std::chrono::seconds(20))) throw std::runtime_error("the FTP proxy did not start");
  }
  int Port() const { return port_; }

 private:
  TempDir dir_;
  int port_;
  std::unique_ptr<ChildProcess> child_;
};

}  // namespace testing_support
