/*
 * Runs the log and catalog commands in a fresh TempHome. It clears the device log with and without
 * confirmation, then lists and shows a run whose catalog the test writes itself through
 * engine::WriteRunCatalog.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "engine/Catalog.h"
#include "platform/TextFile.h"
#include "support/CliRunner.h"
#include "support/TempDir.h"

namespace {

const auto Cli = testing_support::RunCli;

TEST(CliCatalog, LogClearAsksRunsAsTheProgramAndKeepsItsLines) {
  testing_support::TempHome home;
  // Declining with --no exits 1 but still leaves the lines of that start in the log.
  EXPECT_EQ(Cli({"log", "clear", "--no"}).code, 1);
  auto before = platform::ReadTextLines(home.WorkingFolder() + "catalog/devicelog.log");
  ASSERT_GE(before.size(), 4u);  // re-initialised, asterisks, then the start and shutdown of that run
  EXPECT_EQ(Cli({"log", "clear", "--yes"}).code, 0);
  auto lines = platform::ReadTextLines(home.WorkingFolder() + "catalog/devicelog.log");
  // After --yes the log holds only the four lines of the clearing run.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("Tallowick Backup! Log Re-Initialised at : ", 0), 0u);
  EXPECT_EQ(lines[3].rfind("Tallowick Backup Shutdown at : ", 0), 0u);
  // 42 is the length of the header text, so the shown log must begin with it.
  EXPECT_EQ(Cli({"log", "show"}).out.substr(0, 42), "Tallowick Backup! Log Re-Initialised at : ");
}

TEST(CliCatalog, ListAndShowARun) {
  testing_support::TempHome home;
  ASSERT_EQ(Cli({"log", "clear", "--no"}).code, 1);  // a first start lays the catalog down
  engine::CatalogPaths paths{home.WorkingFolder()};
  engine::RunRecord run;
  run.base = "BACKUP-FULL-000001-T";
  run.index = {"13/12/2026 10:00:00", "2", "FTP", run.base + ".HKN", 1, 10};
  run.catalogText = {"Monitor : "};
  run.processed = {"Archived >a"};
  engine::WriteRunCatalog(paths, run);
  // The catalog file is named after run.base with .CAT added.
  EXPECT_EQ(Cli({"catalog", "list", "--names"}).out, "BACKUP-FULL-000001-T.CAT\n");
  // The table: when, kind, files, size, the run's name and where its archive is.
  EXPECT_EQ(Cli({"catalog", "list"}).out,
            "Backed up            Kind       Files       Size  Run / Where\n"
            "13/12/2026 10:00:00  full           1       10 B  BACKUP-FULL-000001-T\n"
            "                                                  FTP server\n");
  EXPECT_EQ(Cli({"catalog", "show", "BACKUP-FULL-000001-T"}).code, 0);
  auto shown = Cli({"catalog", "show", "BACKUP-FULL-000001-T.CAT"}).out;
  EXPECT_NE(shown.find("Backed Up: 13/12/2026 10:00:00\nUploaded to FTP server\nFiles in archive : 1\n"),
            std::string::npos);
  // A run recorded as uploaded to FTP shows its archive as not available to restore.
  EXPECT_NE(shown.find("Archive : (not available to restore)"), std::string::npos);
  EXPECT_NE(shown.find("== Errors\nNo Errors during backup.\n"), std::string::npos);
}

}  // namespace
