// The client against a scripted server: what goes over the wire, and how
// every fault ends.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "remote/FtpConnection.h"
#include "remote/FtpErrors.h"
#include "remote/ScriptedFtpServer.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace remote {
namespace {

using testing_support::ScriptedFtpServer;
using namespace std::chrono_literals;

const std::string Hello = "220 Ready.\r\n";

// Points the client at the local scripted server with fixed credentials; the 2 s limits keep each
// failure well under the 5 s bound checked later.
void Aim(FtpConnection& ftp, const ScriptedFtpServer& server) {
  ftp.Host = "127.0.0.1";
  ftp.Port = server.Port();
  ftp.Username = "backup";
  ftp.Password = "secret";
  ftp.ConnectTimeout = ftp.ReadTimeout = ftp.DataConnectTimeout = 2s;
}

// Byte i is (i * 7 + i / 251) & 0xFF, so a misplaced chunk shows; for i = 251 that is (1757 + 1) &
// 0xFF = 222.
std::string WriteFile(const testing_support::TempDir& dir, const std::string& name, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 251) & 0xFF);
  testing_support::WriteWhole(dir / name, bytes);
  return dir / name;
}

TEST(FtpConnection, LoginSequenceOfEveryProxyKind) {
  struct Case {
    const char* name;
    TFtpProxyType kind;
    bool proxyHost;  // through the proxy's address, or straight to Host
    std::string proxyUser, proxyPassword;
    std::vector<std::string> login;
  };
  // Each case lists the login commands its proxy kind must send; HOST stands for ftp.Host and is
  // filled in below.
  const Case cases[] = {
      {"none", TFtpProxyType::fpkNone, false, "pu", "pp", {"USER backup", "PASS secret"}},
      {"user site",
       TFtpProxyType::fpkUserSite,
       true,
       "pu",
       "pp",
       {"USER pu", "PASS pp", "USER backup@HOST", "PASS secret"}},
      {"site without proxy user", TFtpProxyType::fpkSite, true, "", "pp", {"SITE HOST", "USER backup", "PASS secret"}},
      {"open",
       TFtpProxyType::fpkOpen,
       true,
       "pu",
       "pp",
       {"USER pu", "PASS pp", "OPEN HOST", "USER backup", "PASS secret"}},
      {"user pass", TFtpProxyType::fpkUserPass, true, "pu", "pp", {"USER backup@pu@HOST", "PASS secret@pp"}},
      {"user pass, empty proxy password",
       TFtpProxyType::fpkUserPass,
       true,
       "pu",
       "",
       {"USER backup@pu@HOST", "PASS secret"}},
      {"transparent",
       TFtpProxyType::fpkTransparent,
       true,
       "pu",
       "pp",
       {"USER pu", "PASS pp", "USER backup", "PASS secret"}},
      // An empty proxy host: straight to Host:Port, with the kind's login.
      {"site, empty proxy host", TFtpProxyType::fpkSite, false, "", "", {"SITE HOST", "USER backup", "PASS secret"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // SITE answered with 500 must not stop the login.
    ScriptedFtpServer server(Hello, ScriptedFtpServer::Standard({{"SITE", "500 Unknown command.\r\n"}}));
    FtpConnection ftp;
    Aim(ftp, server);
    ftp.ProxyType = c.kind;
    ftp.ProxyUserName = c.proxyUser;
    ftp.ProxyPassword = c.proxyPassword;
    if (c.proxyHost) {
      // The .invalid domain never resolves, so a working login shows the client dialled ProxyHost
      // and ProxyPort instead.
      ftp.Host = "ftp.invalid";  // never resolved: the proxy is dialled
      ftp.ProxyHost = "127.0.0.1";
      ftp.ProxyPort = server.Port();
    }
    ftp.Connect();
    EXPECT_TRUE(ftp.Connected());
    ftp.Quit();
    std::vector<std::string> expected;
    for (auto line : c.login) {
      // HOST becomes ftp.invalid when a proxy is used, otherwise 127.0.0.1.
      if (auto at = line.find("HOST"); at != std::string::npos) line.replace(at, 4, ftp.Host);
      expected.push_back(line);
    }
    expected.insert(expected.end(), {"TYPE I", "SYST"});
    auto commands = server.Commands();
    // Trimmed to the expected length, so QUIT and anything later are not compared; a shorter list
    // still fails.
    commands.resize(std::min(commands.size(), expected.size()));
    EXPECT_EQ(commands, expected);
  }
}

TEST(FtpConnection, MultiLineGreetingUser230AndSyst500) {
  // Continuation lines lose their 220- prefix, and the empty line inside the greeting is dropped
  // from Greeting.text.
  ScriptedFtpServer server(
      "220-Welcome\r\n\r\n220-to the backup server\r\n220 Ready.\r\n",
      ScriptedFtpServer::Standard({{"USER", "230 No password needed.\r\n"}, {"SYST", "500 SYST not understood.\r\n"}}));
  FtpConnection ftp;
  Aim(ftp, server);
  ftp.Connect();
  EXPECT_EQ(ftp.Greeting.code, 220);
  EXPECT_EQ(ftp.Greeting.text, (std::vector<std::string>{"Welcome", "to the backup server", "Ready."}));
  EXPECT_EQ(ftp.LoginMessage.code, 230);
  EXPECT_EQ(ftp.SystemDescription, "Unknown");
  EXPECT_TRUE(ftp.Connected());
  ftp.ChangeDir("archives");
  ftp.Quit();
  EXPECT_FALSE(ftp.Connected());
  EXPECT_EQ(server.CommandsWhenDone(),
            (std::vector<std::string>{"USER backup", "TYPE I", "SYST", "CWD archives", "QUIT"}));
}

TEST(FtpConnection, ConnectWhileConnectedFailsAndDisconnects) {
  ScriptedFtpServer server(Hello, ScriptedFtpServer::Standard());
  FtpConnection ftp;
  Aim(ftp, server);
  ftp.Connect();
  // The system description is the text of the Standard server's SYST reply.
  EXPECT_EQ(ftp.SystemDescription, "UNIX Type: L8");
  try {
    // A second Connect throws and also closes the first connection.
    ftp.Connect();
    FAIL();
  } catch (const EFtpError& e) {
    EXPECT_STREQ(e.what(), "Already connected.");
  }
  EXPECT_FALSE(ftp.Connected());
}

TEST(FtpConnection, PutSendsTheFileOverTheAddressOfPort) {
  testing_support::TempDir dir;
  const std::string path = WriteFile(dir, "BACKUP-FULL-000001.HKN", 100'000);
  // An aborted-transfer reply followed by 226 is no error.
  ScriptedFtpServer server(Hello, ScriptedFtpServer::Standard({{"STOR-END", "426 Aborted.\r\n226 Closed.\r\n"}}));
  FtpConnection ftp;
  Aim(ftp, server);
  std::vector<std::string> events;
  // The callbacks record progress so the exact sequence of sizes can be checked.
  ftp.OnWorkBegin = [&](std::int64_t n) { events.push_back("begin " + std::to_string(n)); };
  ftp.OnWork = [&](std::int64_t n) { events.push_back("work " + std::to_string(n)); };
  ftp.OnWorkEnd = [&] { events.push_back("end"); };
  ftp.Connect();
  ftp.Put(path, "BACKUP-FULL-000001.HKN");
  EXPECT_TRUE(ftp.Connected());
  ftp.Quit();

  auto commands = server.CommandsWhenDone();
  EXPECT_EQ(server.Received(), testing_support::ReadWhole(path));
  // USER, PASS, TYPE I, SYST, PORT, STOR and QUIT, so PORT is at index 4 and STOR at 5.
  ASSERT_EQ(commands.size(), 7u);
  // Active mode: PORT carries the client's address 127,0,0,1 followed by the two port bytes.
  EXPECT_EQ(commands[4].rfind("PORT 127,0,0,1,", 0), 0u) << commands[4];
  EXPECT_EQ(commands[5], "STOR BACKUP-FULL-000001.HKN");
  // The 426 was passed over and the 226 after it became the last reply.
  EXPECT_EQ(ftp.LastReply.code, 226);
  // Chunks of 32768 bytes: 32768, 65536, 98304, 100000.
  EXPECT_EQ(events,
            (std::vector<std::string>{"begin 100000", "work 32768", "work 65536", "work 98304", "work 100000", "end"}));
}

TEST(FtpConnection, ADataConnectionFromAnotherAddressGetsNothing) {
  testing_support::TempDir dir;
  const std::string path = WriteFile(dir, "a.HKN", 5000);
  ScriptedFtpServer server(Hello, [](ScriptedFtpServer& s, const std::string& line) -> std::string {
    if (line.rfind("STOR", 0) != 0) return ScriptedFtpServer::Standard()(s, line);
    s.Send("150 Go.\r\n");
    // Someone else reaches the port first: closed without a byte.
    s.ReceiveData(std::string::npos, "127.0.0.2");
    // Any bytes the other address got fail the upload with 451; then the real data connection must
    // deliver the whole file.
    if (!s.Received().empty()) return "451 The stranger got data.\r\n";
    s.ReceiveData();
    return "226 Done.\r\n";
  });
  FtpConnection ftp;
  Aim(ftp, server);
  ftp.Connect();
  ftp.Put(path, "a.HKN");
  ftp.Quit();
  EXPECT_EQ(server.Received(), testing_support::ReadWhole(path));
}

TEST(FtpConnection, RefusedCommandsRaiseTheServersReply) {
  struct Case {
    std::map<std::string, std::string> replies;
    int code;
    bool connectedAfter;
  };
  // A refused PASS ends the connection; refusals after login leave it open.
  const Case cases[] = {
      {{{"PASS", "530 Login incorrect.\r\n"}}, 530, false},
      {{{"PORT", "500 PORT not allowed.\r\n"}}, 500, true},
      {{{"CWD", "550 No such folder.\r\n"}}, 550, true},
      {{{"STOR", "553 Not allowed.\r\n"}}, 553, true},
  };
  testing_support::TempDir dir;
  const std::string path = WriteFile(dir, "a.HKN", 10);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ScriptedFtpServer server(Hello, ScriptedFtpServer::Standard(c.replies));
    FtpConnection ftp;
    Aim(ftp, server);
    try {
      ftp.Connect();
      // Each case throws at its refused step, so the calls after it never run.
      ftp.ChangeDir("archives");
      ftp.Put(path, "a.HKN");
      FAIL();
    } catch (const EFtpReplyError& e) {
      EXPECT_EQ(e.Code(), c.code);
      // The password never shows in an error text.
      EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos);
    }
    EXPECT_EQ(ftp.Connected(), c.connectedAfter);
  }
}

// Faults that must end within the time limits with the connection closed.
TEST(FtpConnection, SilentOrVanishingServersFailWithinTheLimits) {
  testing_support::TempDir dir;
  // 8 MiB, so the transfer is still running when a server stops partway.
  const std::string path = WriteFile(dir, "big.HKN", 8 << 20);
  struct Case {
    const char* name;
    std::string greeting;
    ScriptedFtpServer::Handler handler;
    bool upload;
    std::string message;  // empty: any error
  };
  const Case cases[] = {
      {"never answers", "", ScriptedFtpServer::Standard(), false, "Timed out waiting for the FTP server's reply."},
      {"stops answering after USER", Hello, ScriptedFtpServer::Standard({{"USER", ""}}), false,
       "Timed out waiting for the FTP server's reply."},
      {"closes while a reply is awaited", Hello,
       [](ScriptedFtpServer& s, const std::string& line) -> std::string {
         // The control connection drops after PASS, and the client sees the connection close while
         // awaiting the reply.
         if (line.rfind("PASS", 0) == 0) s.DropControl();
         return line.rfind("USER", 0) == 0 ? "331 Password.\r\n" : "";
       },
       false, "Connection Closed Gracefully."},
      {"never opens the data connection", Hello,
       [](ScriptedFtpServer& s, const std::string& line) -> std::string {
         // 150 is sent but the server never connects to the data port, so DataConnectTimeout ends
         // the wait.
         if (line.rfind("STOR", 0) == 0) return "150 Coming.\r\n";
         return ScriptedFtpServer::Standard()(s, line);
       },
       true, "Timed out waiting for the FTP server's data connection."},
      {"closes mid-transfer", Hello,
       [](ScriptedFtpServer& s, const std::string& line) -> std::string {
         if (line.rfind("STOR", 0) == 0) {
           s.Send("150 Go.\r\n");
           // 100000 bytes are read before control is dropped; the error text may vary, so any
           // error passes.
           s.ReceiveData(100'000);
           s.DropControl();
           return "";
         }
         return ScriptedFtpServer::Standard()(s, line);
       },
       true, ""},
      {"never answers the transfer", Hello,
       [](ScriptedFtpServer& s, const std::string& line) -> std::string {
         if (line.rfind("STOR", 0) == 0) {
           s.Send("150 Go.\r\n");
           // The whole file is received but no final reply comes, so ReadTimeout ends the wait.
           s.ReceiveData();
           return "";
         }
         return ScriptedFtpServer::Standard()(s, line);
       },
       true, "Timed out waiting for the FTP server's reply."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedFtpServer server(c.greeting, c.handler);
    FtpConnection ftp;
    Aim(ftp, server);
    auto start = std::chrono::steady_clock::now();
    try {
      ftp.Connect();
      if (c.upload) ftp.Put(path, "big.HKN");
      FAIL() << "no error";
    } catch (const std::exception& e) {
      if (!c.message.empty()) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
    }
    // With every limit at 2 s, each case must end well inside 5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(ftp.Connected());
    ftp.Quit();  // harmless on a closed connection
  }
}

TEST(FtpConnection, OverlongLineAndShrinkingFile) {
  {
    // A 20000-character greeting line is over the line limit; Connect throws and the connection is
    // closed.
    ScriptedFtpServer server("220 " + std::string(20000, 'x') + "\r\n", ScriptedFtpServer::Standard());
    FtpConnection ftp;
    Aim(ftp, server);
    try {
      ftp.Connect();
      FAIL();
    } catch (const EFtpError& e) {
      EXPECT_STREQ(e.what(), "Max line length exceeded.");
    }
    EXPECT_FALSE(ftp.Connected());
  }
  {
    testing_support::TempDir dir;
    const std::string path = WriteFile(dir, "a.HKN", 50'000);
    ScriptedFtpServer server(Hello, ScriptedFtpServer::Standard());
    FtpConnection ftp;
    Aim(ftp, server);
    // The file loses its data after its size was taken.
    ftp.OnWorkBegin = [&](std::int64_t) { ASSERT_EQ(truncate(path.c_str(), 0), 0); };
    ftp.Connect();
    try {
      ftp.Put(path, "a.HKN");
      FAIL();
    } catch (const EFtpError& e) {
      EXPECT_STREQ(e.what(), "No data to read.");
    }
    EXPECT_FALSE(ftp.Connected());
    ftp.Quit();
  }
}

TEST(FtpConnection, UnreachableServerAndMissingFile) {
  FtpConnection ftp;
  ftp.Host = "127.0.0.1";
  // The temporary server is gone at the end of this statement, so nothing listens on its port and
  // Connect throws a system error.
  ftp.Port = testing_support::ScriptedFtpServer("", {}).Port();  // closed again at once
  EXPECT_THROW(ftp.Connect(), std::system_error);
  EXPECT_FALSE(ftp.Connected());

  ScriptedFtpServer server(Hello, ScriptedFtpServer::Standard());
  // The same object that failed to connect is reused for a working connection.
  Aim(ftp, server);
  ftp.Connect();
  // A missing local file throws a system error, but the connection stays up.
  EXPECT_THROW(ftp.Put("/nonexistent/a.HKN", "a.HKN"), std::system_error);
  EXPECT_TRUE(ftp.Connected());
  ftp.Quit();
}

}  // namespace
}  // namespace remote
