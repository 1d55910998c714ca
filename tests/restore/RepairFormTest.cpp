// The repair dialog's logic: choosing, the password, and the result told by
// the archive's size.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "archive/ArchiverModules.h"
#include "archive/Stream.h"
#include "engine/ProgramCore.h"
#include "platform/UserPort.h"
#include "restore/RepairForm.h"
#include "restore/RestorePage.h"
#include "support/TempDir.h"
#include "support/Transcript.h"

namespace fs = std::filesystem;
using restore::TRepairForm;

namespace {

// Each test starts the core first, so the settings and working folder exist before a form reads
// them.
class RepairFormTest : public ::testing::Test {
 protected:
  void SetUp() override { core.Start(); }

  // An archive as a backup writes it: compression mode 1, relative names,
  // a title.
  void MakeArchive(const std::string& password = {}) {
    // A null owner and default options are enough for this module to write archives directly.
    // Three entries of 20000, 20001 and 20002 bytes are stored under relative names.
    archive::TZipMod mod(nullptr, {});
    auto& a = mod.Archiver;
    a.FileName = file;
    a.Password = password;
    a.OpenArchive();
    a.BeginUpdate();
    for (int i = 0; i < 3; ++i) {
      std::string text(20000 + i, char('a' + i));
      a.AddFromStream("home/u/f" + std::to_string(i) + ".txt",
                      std::make_shared<archive::MemoryStream>(std::vector<std::uint8_t>(text.begin(), text.end())), 0,
                      0x20, text.size(), 0);
    }
    a.EndUpdate();
    a.SetArchiveComment("T.HKN");
    a.CloseArchive();
  }

  std::vector<std::string> Messages() const { return testing_support::TextsOf(port, "message"); }

  testing_support::TempHome home;
  platform::ScriptedPort port;
  engine::TProgramCore core{port, {}};
  std::string file = home.path() + "/T.HKN";
};

TEST_F(RepairFormTest, UndamagedAndDamagedArchives) {
  TRepairForm form(port, core.Settings());
  // No archive has been written yet, so the lower-case name points at nothing. The choice is
  // refused and repair stays disabled.
  EXPECT_FALSE(form.ChooseArchive(home.path() + "/t.hkn"));
  EXPECT_FALSE(form.repairEnabled);
  EXPECT_EQ(Messages().back(), restore::TRestorePage::NotAnArchive);

  MakeArchive();
  ASSERT_TRUE(form.ChooseArchive(file));
  EXPECT_TRUE(form.repairEnabled);
  EXPECT_EQ(form.foldernameEdit, file);
  ASSERT_TRUE(form.Repair());
  // The port keeps every message since the start, so the earlier refusal leads the list.
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{restore::TRestorePage::NotAnArchive, "home/u/f0.txt", TRepairForm::NoErrors}));

  // Cut short in the last entry: the rest survives.
  {
    archive::TArchiveEngine a("Archiver");
    a.FileName = file;
    a.OpenArchive(archive::fmShareDenyWrite);
    // Truncating 40 bytes past the last entry's local header leaves that entry's data and the
    // central directory cut off.
    const auto last = a.Items().back().localHeaderOffset;
    a.CloseArchive();
    fs::resize_file(file, last + 40);
  }
  ASSERT_TRUE(form.Repair());
  EXPECT_THAT(Messages().back(), ::testing::StartsWith(std::string(TRepairForm::Repaired) + "\n\n"));
  EXPECT_THAT(Messages().back(), ::testing::HasSubstr("directory was missing"));
  EXPECT_TRUE(form.lastReport.directoryRebuilt);
  archive::TArchiveEngine a("Archiver");
  a.FileName = file;
  a.OpenArchive(archive::fmShareDenyWrite);
  // Only the two entries before the cut survive a rebuilt directory.
  EXPECT_EQ(a.FileCount(), 2u);
}

// The saved password "saved" does not open this archive, so Repair must ask. With nothing queued
// the question counts as cancelled, and the file keeps its size.
TEST_F(RepairFormTest, AnAcceptedPasswordIsUsedAtOnce) {
  core.Settings().WriteString("Main", "Password", "saved");
  MakeArchive("other");
  const auto before = fs::file_size(file);
  TRepairForm form(port, core.Settings());
  ASSERT_TRUE(form.ChooseArchive(file));

  EXPECT_FALSE(form.Repair()) << "cancelled";
  EXPECT_EQ(fs::file_size(file), before);

  // "wrong" is refused and asked again, and "other" is then used for the repair at once. Entry f2
  // afterwards still opens with it and holds its 20002 bytes.
  port.QueuePassword("wrong");
  port.QueuePassword("other");
  ASSERT_TRUE(form.Repair());
  EXPECT_EQ(Messages().back(), TRepairForm::NoErrors);
  archive::TArchiveEngine a("Archiver");
  a.FileName = file;
  a.OpenArchive(archive::fmShareDenyWrite);
  EXPECT_TRUE(a.IsFilePasswordValid("home/u/f2.txt", "other"));
  archive::MemoryStream out;
  a.Password = "other";
  a.ExtractToStream("home/u/f2.txt", out);
  EXPECT_EQ(out.Data().size(), 20002u);
}

}  // namespace
