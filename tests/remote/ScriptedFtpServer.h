#pragma once
// An FTP server in the test's own process that answers from a script: it
// takes one control connection on a loopback port, records every command
// line and sends the reply the handler gives for it. Every wait is bounded,
// so a client that misbehaves fails the test instead of hanging it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class ScriptedFtpServer {
 public:
  // Returns the reply text to send for one command line (CR LF line ends,
  // as many lines as it likes; empty sends nothing).
  using Handler = std::function<std::string(ScriptedFtpServer& server, const std::string& line)>;

  // greeting empty: the server accepts and then never says a word.
  ScriptedFtpServer(std::string greeting, Handler handler)
      : greeting_(std::move(greeting)), handler_(std::move(handler)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener_, 4);
    socklen_t len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedFtpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (control_ >= 0) close(control_);
    close(listener_);
  }
  ScriptedFtpServer(const ScriptedFtpServer&) = delete;
  ScriptedFtpServer& operator=(const ScriptedFtpServer&) = delete;

  int Port() const { return port_; }
  std::vector<std::string> Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  // The commands once the session is over (the client quit or went away);
  // waits for that at most ten seconds.
  std::vector<std::string> CommandsWhenDone() {
    if (thread_.joinable()) thread_.join();
    return Commands();
  }
  std::string Received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  std::string PortArgument() const {
    std::lock_guard lock(mutex_);
    return portArgument_;
  }

  // For handlers, on the server's thread: send now, connect to the client's
  // PORT address and read what it sends (at most limit bytes, then the data
  // connection is dropped), or drop the control connection.
  void Send(const std::string& text) { ::send(control_, text.data(), text.size(), MSG_NOSIGNAL); }
  // from: the local address to connect from (empty: any).
  bool ReceiveData(std::size_t limit = std::string::npos, const std::string& from = {}) {
    unsigned a, b, c, d, p1, p2;
    if (std::sscanf(PortArgument().c_str(), "%u,%u,%u,%u,%u,%u", &a, &b, &c, &d, &p1, &p2) != 6) return false;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (!from.empty()) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      inet_pton(AF_INET, from.c_str(), &local.sin_addr);
      bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl((a << 24) | (b << 16) | (c << 8) | d);
    addr.sin_port = htons(static_cast<uint16_t>(p1 * 256 + p2));
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd);
      return false;
    }
    char buf[65536];
    for (;;) {
      if (!WaitReadable(fd)) break;
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      std::lock_guard lock(mutex_);
      received_.append(buf, std::size_t(n));
      if (received_.size() >= limit) break;
    }
    close(fd);
    return true;
  }
  void DropControl() {
    close(control_);
    control_ = -1;
  }

  // The usual answers of a server that takes everything: USER 331, PASS 230,
  // PORT 200, STOR 150 then the data then 226, QUIT ends the session, and
  // 200 for anything else. A reply given for a verb (the command's first
  // word) replaces the usual one; "STOR" replies "150" and then the data are
  // read and "STOR-END" (default "226 Done.") is sent.
  static Handler Standard(std::map<std::string, std::string> replies = {}) {
    return [replies](ScriptedFtpServer& s, const std::string& line) -> std::string {
      std::string verb = line.substr(0, line.find(' '));
      auto given = [&](const std::string& key, std::string fallback) {
        auto it = replies.find(key);
        return it == replies.end() ? fallback : it->second;
      };
      if (verb == "PORT") {
        std::lock_guard lock(s.mutex_);
        s.portArgument_ = line.substr(5);
      }
      if (verb == "STOR") {
        std::string start = given("STOR", "150 Opening data connection.\r\n");
        if (start.rfind("150", 0) != 0) return start;
        s.Send(start);
        s.ReceiveData();
        return given("STOR-END", "226 Done.\r\n");
      }
      if (verb == "QUIT") {
        s.DropControl();
        return "";
      }
      std::string usual = verb == "USER"   ? "331 Password required.\r\n"
                          : verb == "PASS" ? "230 Logged in.\r\n"
                          : verb == "SYST" ? "215 UNIX Type: L8\r\n"
                          : verb == "CWD"  ? "250 Folder changed.\r\n"
                                           : "200 OK.\r\n";
      return given(verb, usual);
    };
  }

 private:
  bool WaitReadable(int fd) {
    for (int waited = 0; waited < 10000 && !stop_; waited += 50) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) return true;
    }
    return false;
  }

  void Serve() {
    if (!WaitReadable(listener_)) return;
    control_ = accept(listener_, nullptr, nullptr);
    if (greeting_.empty()) {
      while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return;
    }
    Send(greeting_);
    std::string pending;
    while (control_ >= 0 && !stop_) {
      if (!WaitReadable(control_)) return;
      char buf[4096];
      ssize_t n = recv(control_, buf, sizeof buf, 0);
      if (n <= 0) return;
      pending.append(buf, std::size_t(n));
      for (auto lf = pending.find("\r\n"); lf != std::string::npos && control_ >= 0; lf = pending.find("\r\n")) {
        std::string line = pending.substr(0, lf);
        pending.erase(0, lf + 2);
        {
          std::lock_guard lock(mutex_);
          commands_.push_back(line);
        }
        std::string reply = handler_(*this, line);
        if (!reply.empty() && control_ >= 0) Send(reply);
      }
    }
  }

  std::string greeting_;
  Handler handler_;
  int listener_ = -1, control_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> commands_;
  std::string received_, portArgument_;
};

}  // namespace testing_support
