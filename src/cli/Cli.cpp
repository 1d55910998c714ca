/*
 * Builds the command-line interface with CLI11 and runs the one subcommand chosen. Every
 * subcommand's callback only stores its work in the shared run function, which RunCli calls after
 * a successful parse. RunCli then turns what that work throws into a message on err and an exit
 * code. The settings subcommands live here: set goes through a started program core, while dump
 * and get open the settings file directly.
 */
#include "cli/Cli.h"

#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>
#include <system_error>

#include "archive/EArcException.h"
#include "archive/Masks.h"
#include "cli/ArchiveCommands.h"
#include "cli/BackupCommands.h"
#include "cli/CatalogCommands.h"
#include "cli/DiscCommands.h"
#include "cli/DiscImageCommands.h"
#include "cli/FtpCommands.h"
#include "cli/MonitorCommands.h"
#include "cli/NetworkCommands.h"
#include "cli/RestoreCommands.h"
#include "cli/ScriptPasswords.h"
#include "cli/SettingsCommands.h"
#include "cli/SourceCommands.h"
#include "cli/TerminalPort.h"
#include "disc/IsoFiles.h"
#include "engine/ProgramCore.h"
#include "platform/InstanceLock.h"
#include "platform/Paths.h"
#include "settings/FirstRun.h"
#include "settings/IniDocument.h"
#include "settings/SealedText.h"
#include "settings/SettingsDamage.h"

#ifndef TALLOWICK_VERSION
// A build without a given version reports "0" in --version.
#define TALLOWICK_VERSION "0"
#endif

namespace cli {
namespace {

constexpr const char* Program = "tallowick-cli";

// Thrown for a request that could not be carried out; RunCli prints it and exits 1.
struct Failure {
  std::string message;
};

// A request the command line should not have made: exit 2, nothing changed.
struct UsageFailure {
  std::string message;
};

// Opens the settings of the working folder, laying down the folder and the
// first-run defaults when this is the first start.
settings::OpenedSettings OpenSettings(std::string& fileName) {
  std::string working = platform::EnsureWorkingFolder();
  fileName = working + settings::SettingsFileBaseName;
  return settings::OpenProgramSettings(working);
}

// args holds section, key and value in that order, as the callbacks pass them; only set reads the
// value.
int Run(const std::string& sub, const std::vector<std::string>& args, std::ostream& out, bool reveal, bool describe) {
  std::string fileName;
  try {
    if (sub == "set") {
      std::string newValue = args[2];
      // "-" for a password: read it from standard input, so it shows in no
      // process listing or shell history.
      if (newValue == "-" && settings::SameText(args[1], "Password")) {
        auto typed = ReadSecretFromStandardInput("Password: ");
        if (!typed) throw Failure{"no password on standard input; " + args[0] + " " + args[1] + " was left as it is"};
        newValue = *typed;
      }
      // A setting CheckSetting refuses is a failure (exit 1); a value CheckAllowedValue refuses is
      // a usage error (exit 2).
      std::string why = CheckSetting(args[0], args[1], newValue);
      if (!why.empty()) throw Failure{"cannot set " + args[0] + " " + args[1] + ": " + why};
      why = CheckAllowedValue(args[0], args[1], newValue);
      if (!why.empty()) throw UsageFailure{"cannot set " + args[0] + " " + args[1] + ": " + why};
      // Changing settings acts as the program: its start and shutdown, its
      // lock on the working folder, its lines in the device log.
      TerminalPort port(false);
      engine::TProgramCore core(port, {});
      // Set before Start, so a damaged file met while starting is reported with its path.
      fileName = platform::WorkingFolder() + settings::SettingsFileBaseName;
      try {
        core.Start();
      } catch (const std::runtime_error& e) {
        // These three kinds pass on unchanged: the outer handlers add the file name to a Base64
        // error, and RunCli gives ESettingsDamaged its advice; any other startup error becomes a
        // plain failure.
        if (dynamic_cast<const settings::EBase64Error*>(&e) || dynamic_cast<const std::system_error*>(&e) ||
            dynamic_cast<const settings::ESettingsDamaged*>(&e))
          throw;
        throw Failure{e.what()};
      }
      auto& ini = core.Settings();
      ini.WriteString(args[0], args[1], newValue);
      ini.UpdateFile();
      // A write error is read back after UpdateFile; on one, the command fails before Shutdown is
      // reached.
      if (auto e = ini.LastWriteError(); !e.empty()) throw Failure{"the setting was not saved: " + e};
      core.Shutdown();
      return 0;
    }
    // dump and get open the settings without a program core, so they take no part in its start and
    // shutdown.
    auto opened = OpenSettings(fileName);
    auto& ini = *opened.ini;
    if (sub == "dump") {
      DumpSettings(ini, out, describe);
    } else if (sub == "get") {
      // Checked first, because ReadString would return the empty default for an absent key and
      // print it as if it were set.
      if (!ini.ValueExists(args[0], args[1])) throw Failure{"no value for " + args[0] + " " + args[1]};
      std::string value = ini.ReadString(args[0], args[1], "");
      out << (reveal ? value : ShownValue(args[1], value)) << '\n';
    }
    return 0;
  } catch (const settings::EBase64Error& e) {
    throw Failure{"the settings file " + fileName + " is damaged (" + e.what() + ")"};
  } catch (const std::system_error& e) {
    throw Failure{e.what()};
  }
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  // "IMAGE.iso/PATH.HKN" names an archive inside a disc image, for every command.
  disc::UseDiscImagePaths();
  CLI::App app{"Tallowick Backup: back up folders into archives, and restore them.", Program};
  app.set_version_flag("--version", std::string(Program) + " (Tallowick Backup) " + TALLOWICK_VERSION);
  app.require_subcommand(1);
  app.footer(
      "Exit codes: 0 done; 1 failed; 2 usage error (unknown command or option, a value out of range); 3 done, but "
      "some files failed (named above); 130 stopped (Ctrl+C).\nPasswords for scripts: --password-file FILE or the "
      "TALLOWICK_PASSWORD environment variable.");

  auto* settingsCmd = app.add_subcommand("settings", "Show or change the settings");
  settingsCmd->require_subcommand(1);
  bool reveal = false;
  auto* dump = settingsCmd->add_subcommand("dump", "Every section and key in plain text (passwords masked)");
  bool describe = false;
  dump->add_flag("--describe", describe, "Add each key's meaning and the values it may take");
  auto* get = settingsCmd->add_subcommand("get", "One value");
  // section, key and value serve both get and set; one parse selects one subcommand, so they never
  // hold two commands' values.
  std::string section, key, value;
  get->add_option("section", section, "Section name")->required();
  get->add_option("key", key, "Key name")->required();
  get->add_flag("--reveal", reveal, "Show a password instead of masking it");
  auto* set = settingsCmd->add_subcommand("set", "Change one value");
  set->add_option("section", section, "Section name")->required();
  set->add_option("key", key, "Key name")->required();
  set->add_option("value", value, "The new value")->required();
  bool yes = false, no = false;
  auto* restoreBackup = settingsCmd->add_subcommand(
      "restore-backup", "Put the copy of the last settings that read well in place of a damaged settings file");
  restoreBackup->add_flag("--yes", yes, "Answer the question with Yes")
      ->excludes(restoreBackup->add_flag("--no", no, "Answer the question with No (the default without a terminal)"));
  // Set by the callback of the subcommand the parse selects and called once below; the stored
  // lambdas capture RunCli's locals by reference, which stay alive because run is called before
  // RunCli returns.
  std::function<int()> run;
  restoreBackup->callback([&run, &out, &yes, &no] {
    run = [&out, &yes, &no] { return RestoreSettingsBackup(FixedAnswer(yes, no), out); };
  });
  for (auto* c : {dump, get, set})
    c->callback([&run, &out, &reveal, &describe, &section, &key, &value, c] {
      // The name is copied now so the stored closure can tell dump, get and set apart.
      std::string chosen = c->get_name();
      run = [&, chosen] { return Run(chosen, {section, key, value}, out, reveal, describe); };
    });
  AddArchiveCommands(app, run, out, err);
  AddCatalogCommands(app, run, out, err);
  AddMonitorCommands(app, run, out, err);
  AddBackupCommands(app, run, out, err);
  AddRestoreCommands(app, run, out, err);
  AddFtpCommands(app, run, out);
  AddNetworkCommands(app, run, out);
  AddDiscCommands(app, run, out, err);
  AddDiscImageCommands(app, run, out, err);
  AddSourceCommands(app, run, out, err);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version end well; anything else the command line got
    // wrong is a usage error.
    return app.exit(e, out, err) == 0 ? 0 : 2;
  }
  try {
    // An empty run means no callback stored any work, which counts as a usage error.
    return run ? run() : 2;
  } catch (const Failure& f) {
    err << Program << ": " << f.message << '\n';
    return 1;
  } catch (const UsageFailure& f) {
    err << Program << ": " << f.message << '\n';
    return 2;
  } catch (const settings::ESettingsDamaged& e) {
    err << Program << ": " << e.what() << '\n' << DamageAdvice(e.Damage()) << '\n';
    return 1;
  } catch (const archive::EArcException& e) {
    err << Program << ": " << e.what() << '\n';
    return 1;
  } catch (const archive::EMaskException& e) {
    err << Program << ": " << e.what() << '\n';
    return 2;
  } catch (const std::exception& e) {
    err << Program << ": " << e.what() << '\n';
    return 1;
  }
}

}  // namespace cli
