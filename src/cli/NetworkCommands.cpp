/*
 * Registers "network setup", which starts a TProgramCore and fills a remote::TNetworkForm from its
 * settings. It changes only the fields given on the command line, then presses Done. Done's text
 * is printed, and the exit code comes from CheckSettingsSaved, whose messages also go to the
 * output stream.
 */
#include "cli/NetworkCommands.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "cli/SavedSettings.h"
#include "cli/TerminalPort.h"
#include "engine/ProgramCore.h"
#include "remote/NetworkServer.h"

namespace cli {

void AddNetworkCommands(CLI::App& app, std::function<int()>& run, std::ostream& out) {
  // An empty optional leaves the value loaded from the settings untouched.
  struct Fields {
    std::optional<bool> enabled;
    std::optional<int> type;
    std::optional<std::string> path;
  };
  auto f = std::make_shared<Fields>();
  auto* group = app.add_subcommand("network", "This computer as the backup server of the network");
  group->require_subcommand(1);
  auto* setup =
      group->add_subcommand("setup", "Network Server Setup: the fields not given keep their values, then \"Done\"");
  setup->add_flag("--enable,!--disable", f->enabled, "Enable This Computer to act as the Backup Server");
  setup
      ->add_option("--type", f->type,
                   "0: Only backup files created today; 1: Backup all files, and delete them after the backup")
      ->check(CLI::Range(0, 1));
  setup->add_option("--path", f->path, "Network Backup Path");
  setup->callback([&run, &out, f] {
    run = [&out, f] {
      TerminalPort port(false, &out);
      engine::TProgramCore core(port, {});
      core.Start();
      remote::TNetworkForm form(core.Settings());
      if (f->enabled) form.IsNetworkServer = *f->enabled;
      if (f->type) form.RadioGroup1 = *f->type;
      // The path is handed over through FolderChosen, as a folder picked in the form would be,
      // rather than assigned directly.
      if (f->path) form.FolderChosen(*f->path);
      out << form.Done(port).text << '\n';
      const int code = CheckSettingsSaved(core.Settings(), out, 0);
      core.Shutdown();
      return code;
    };
  });
}

}  // namespace cli
