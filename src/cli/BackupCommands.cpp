#include "cli/BackupCommands.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>

#include "cli/TerminalPort.h"
#include "engine/BackupRun.h"
#include "engine/Catalog.h"
#include "engine/ProgramCore.h"

namespace cli {
void AddBackupCommands(CLI::App& app, std::function<int()>& run, std::ostream& out, std::ostream& err) {
  struct Args {
    bool full = false, yes = false, no = false;
  };
  auto args = std::make_shared<Args>();
  auto* backup = app.add_subcommand("backup", "Back up every monitor now, with the current settings");
  backup->add_flag("--full", args->full, "All files, whatever the backup type setting says");
  backup->add_flag("--yes", args->yes, "Answer questions with OK/Yes");
  backup->add_flag("--no", args->no, "Answer questions with Cancel/No (the default without a terminal)");
  backup->callback([&run, &out, &err, args] {
    run = [&out, &err, args] {
      std::optional<bool> fixed;
      if (args->yes) fixed = true;
      if (args->no) fixed = false;
      StatusPort port(fixed, out, &err, "Archived : ");
      engine::TProgramCore core(port, {});
      core.Start();
      int type = args->full ? 0 : core.Settings().ReadInteger("Main", "BackupType", 0);
      engine::TBackupRun backupRun(core.Settings(), core.WorkingFolder(), core.DeviceLog(), port);
      const auto before = engine::CatalogItems(core.Catalog());
      bool done = backupRun.RunBackup(type);
      const auto after = engine::CatalogItems(core.Catalog());
      core.Shutdown();
      if (!done) return 1;
      // The run's catalog summary: where the archive went, and its details.
      for (const auto& item : after) {
        if (std::find(before.begin(), before.end(), item) != before.end()) continue;
        auto d = engine::LoadRunDetails(core.Catalog(), item);
        out << d.backedUp << '\n' << d.destination << '\n' << d.filesText << '\n';
        out << "Archive : " << (d.archive ? *d.archive : std::string("(not in a folder)")) << '\n';
        for (const auto& line : d.general) out << line << '\n';
        if (!d.errors.empty() && d.errors.front() != "No Errors during backup.")
          for (const auto& line : d.errors) err << line << '\n';
      }
      return 0;
    };
  });
}

}  // namespace cli
