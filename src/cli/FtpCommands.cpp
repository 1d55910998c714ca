/*
 * Registers "ftp test", which stores any given FTP and proxy fields in the program's settings and
 * then tests a connection with them. The run closure starts a TProgramCore, writes each supplied
 * field, flushes the settings file and builds an FtpUpload whose log lines go to the core's device
 * log. It then takes the FtpTest operation before testing. The exit code is 0 only when
 * TestConnection succeeds, and the core is shut down on both paths after Start.
 */
#include "cli/FtpCommands.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/TerminalPort.h"
#include "engine/Operation.h"
#include "engine/ProgramCore.h"
#include "remote/FtpClient.h"
#include "remote/FtpStep.h"
#include "settings/Keys.h"

namespace cli {
namespace {

// The FTP page's fields; a field not given keeps what the settings hold, as
// the page shows it.
struct Fields {
  // An empty optional means the option was absent, which differs from an explicitly empty value
  // such as --path "".
  std::optional<std::string> server, port, user, path, proxyServer, proxyPort, proxyUser;
  std::optional<bool> useProxy;
  std::optional<int> proxyType;
  // Passwords come on standard input, never in the arguments, where any
  // user of the machine could read them.
  bool passwordStdin = false, proxyPasswordStdin = false;
};

// A trailing carriage return is dropped. With both password flags, the FTP password comes from the
// first line and the proxy password from the next, following the order of the writes below.
std::string ReadPasswordLine() {
  std::string line;
  std::getline(std::cin, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

void AddFtpCommands(CLI::App& app, std::function<int()>& run, std::ostream& out) {
  auto f = std::make_shared<Fields>();
  auto* group = app.add_subcommand("ftp", "The FTP server backups go to");
  group->require_subcommand(1);
  auto* test = group->add_subcommand(
      "test", "Test Connection: store the given FTP and proxy fields, then connect, log in and change folder");
  test->add_option("--server", f->server, "FTP server");
  test->add_option("--port", f->port, "FTP port");
  test->add_option("--user", f->user, "FTP user");
  test->add_flag("--password-stdin", f->passwordStdin, "Read the FTP password from the first line of standard input");
  test->add_option("--path", f->path, "Folder on the server (empty: the login folder)");
  test->add_flag("--proxy,!--no-proxy", f->useProxy, "Go through the FTP proxy, or not");
  test->add_option("--proxy-server", f->proxyServer, "Proxy host");
  test->add_option("--proxy-port", f->proxyPort, "Proxy port");
  test->add_option("--proxy-user", f->proxyUser, "Proxy user");
  test->add_flag("--proxy-password-stdin", f->proxyPasswordStdin,
                 "Read the proxy password from the next line of standard input");
  // Values outside 0..4 are refused at parse time, before anything is stored.
  test->add_option("--proxy-type", f->proxyType, "0 User Site, 1 Site, 2 Open, 3 User Pass, 4 Tansparent")
      ->check(CLI::Range(0, 4));
  test->callback([&run, &out, f] {
    run = [&out, f] {
      TerminalPort port(false, &out);
      engine::TProgramCore core(port, {});
      core.Start();
      auto& ini = core.Settings();
      namespace keys = settings::keys;
      // Stored as typed, as the page stores its fields; the port included.
      auto write = [&](const auto& key, const std::optional<std::string>& value) {
        if (value) ini.WriteText(key, *value);
      };
      write(keys::ftp::Server, f->server);
      write(keys::ftp::Port, f->port);
      write(keys::ftp::User, f->user);
      if (f->passwordStdin) ini.Write(keys::ftp::Password, ReadPasswordLine());
      write(keys::ftp::Path, f->path);
      if (f->useProxy) ini.Write(keys::ftp::UseProxy, *f->useProxy);
      write(keys::proxy::Server, f->proxyServer);
      write(keys::proxy::Port, f->proxyPort);
      write(keys::proxy::User, f->proxyUser);
      if (f->proxyPasswordStdin) ini.Write(keys::proxy::Password, ReadPasswordLine());
      if (f->proxyType) ini.Write(keys::proxy::Type, static_cast<settings::ProxyType>(*f->proxyType));
      // The settings are saved before the test, so the fields stay stored even when the test fails
      // or is refused.
      ini.UpdateFile();

      auto client = remote::MakeFtpClient();
      remote::FtpUpload ftp(ini, *client, port, [&core](const std::string& line) { core.DeviceLog().Append(line); });
      engine::Operation operation(engine::Operation::FtpTest);
      // When the operation is not held, its refusal text is shown and no connection is tried,
      // though the settings are already written.
      if (!operation.Held()) {
        port.ShowMessage({}, operation.RefusalText());
        core.Shutdown();
        return 1;
      }
      const bool ok = ftp.TestConnection();
      core.Shutdown();
      return ok ? 0 : 1;
    };
  });
}

}  // namespace cli
