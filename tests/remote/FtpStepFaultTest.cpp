// The run's FTP step over the socket client when the server misbehaves:
// each fault ends in the step's catalog and log lines within the limits.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "platform/UserPort.h"
#include "remote/FtpConnection.h"
#include "remote/FtpStep.h"
#include "remote/ScriptedFtpServer.h"
#include "settings/Passphrases.h"
#include "settings/SecurityIni.h"
#include "support/Lines.h"
#include "support/TempDir.h"

namespace remote {
namespace {

using namespace std::chrono_literals;
using testing_support::ScriptedFtpServer;

std::string Verb(const std::string& line) { return line.substr(0, line.find(' ')); }

TEST(FtpStepFaults, EveryFaultEndsInTheStepsLinesWithinTheLimits) {
  const std::string Hello = "220 Ready.\r\n";
  struct Case {
    const char* name;
    std::string greeting;
    ScriptedFtpServer::Handler handler;
    std::string warning;  // the catalog line's start
    // Whether FTPDisconnect still found a connection to end; unset where
    // that depends on which of the server's two closes the client sees first.
    std::optional<bool> disconnectLogged;
  };
  // This start comes from faults before a working session (no greeting, rejected login). The next
  // start comes from faults after login succeeded.
  const std::string noConnection = "WARNING : Archive A.HKN upload failed - no FTP connection:";
  const std::string failed = "WARNING : Archive upload failed :";
  const Case cases[] = {
      {"never answers", "", ScriptedFtpServer::Standard(), noConnection, false},
      {"wrong password", Hello, ScriptedFtpServer::Standard({{"PASS", "530 Login incorrect.\r\n"}}), noConnection,
       false},
      {"refuses PORT", Hello, ScriptedFtpServer::Standard({{"PORT", "500 Not allowed.\r\n"}}), failed, true},
      {"closes mid-transfer", Hello,
       [](ScriptedFtpServer& s, const std::string& line) -> std::string {
         // Only STOR differs from the standard script, so login and PORT succeed and the fault
         // strikes during the transfer itself.
         if (Verb(line) != "STOR") return ScriptedFtpServer::Standard()(s, line);
         s.Send("150 Go.\r\n");
         // This reads only 100,000 of the 8 MiB file before dropping the data connection and then
         // the control connection. Which close the client notices first decides whether a
         // disconnect is still logged.
         s.ReceiveData(100'000);
         s.DropControl();
         return "";
       },
       failed, std::nullopt},
      {"never opens the data connection", Hello,
       [](ScriptedFtpServer& s, const std::string& line) -> std::string {
         // This answers 150 but never connects to the client's PORT address, so the client can
         // only give up when DataConnectTimeout (2 s) runs out.
         if (Verb(line) == "STOR") return "150 Coming.\r\n";
         return ScriptedFtpServer::Standard()(s, line);
       },
       failed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    settings::TSECURITYINI ini{dir / "settings.ini", settings::ProgramPassphrases};
    ScriptedFtpServer server(c.greeting, c.handler);
    ini.WriteString("FTP", "Server", "127.0.0.1");
    ini.WriteString("FTP", "Port", std::to_string(server.Port()));
    ini.WriteString("FTP", "User", "backup");
    ini.WriteString("FTP", "Password", "secret");
    FtpConnection client;
    // The 2 s limits keep every case inside the 8 s bound checked below. The scripted server waits
    // up to ten seconds, so timing out is left to the client.
    client.ConnectTimeout = client.ReadTimeout = client.DataConnectTimeout = 2s;
    platform::ScriptedPort port;
    std::vector<std::string> log, text;
    FtpUpload ftp(ini, client, port, [&](const std::string& l) { log.push_back(l); });

    const auto start = std::chrono::steady_clock::now();
    ftp.RunStep(text, "A.HKN", dir.path() + "/",
                [](const std::string& path) { std::ofstream(path, std::ios::binary) << std::string(8 << 20, 'a'); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
    ASSERT_EQ(text.size(), 8u);
    // `rfind` from position 0 returns 0 only when the line starts with the given text.
    EXPECT_EQ(text[6].rfind(c.warning, 0), 0u) << text[6];
    if (c.disconnectLogged) {
      EXPECT_EQ(bool(testing_support::HasLineStarting(log, "FTP disconnected : ")), *c.disconnectLogged);
    }
    // Whatever the fault, the step must leave the client with no open connection.
    EXPECT_FALSE(client.Connected());
  }
}

}  // namespace
}  // namespace remote
