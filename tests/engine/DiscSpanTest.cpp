// A backup larger than one disc, through the real burner controller and
// the virtual writer: one volume per disc, the user changing discs between.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "archive/ArchiveEngine.h"
#include "disc/BurnerModule.h"
#include "disc/DriveSources.h"
#include "disc/IsoFiles.h"
#include "disc/ToolRun.h"
#include "disc/VirtualWriter.h"
#include "engine/BackupRun.h"
#include "engine/ProgramCore.h"
#include "platform/UserPort.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/Transcript.h"

namespace {

namespace fs = std::filesystem;

// The controller, with a user who puts a new blank disc in while the tray
// is open.
class SwappingBurner : public disc::BurnerController {
 public:
  SwappingBurner(disc::TBurnerModule& m, disc::VirtualWriter& w, std::uint32_t capacity)
      : m_(m), w_(w), capacity_(capacity) {}
  bool WriterAvailable() override { return m_.WriterAvailable(); }
  disc::DiscFigures Figures() override { return m_.Figures(); }
  void ClearImage() override { m_.ClearImage(); }
  bool InsertFile(const std::string& f, const std::string& p) override { return m_.InsertFile(f, p); }
  void PrepareDiscWrite(bool finalize) override { m_.PrepareDiscWrite(finalize); }
  bool StartAutoQuickFormat() override { return m_.StartAutoQuickFormat(); }
  bool BurnImage() override { return m_.BurnImage(); }
  void WaitForWrite() override { m_.WaitForWrite(); }
  std::string WriteFailure() override { return m_.WriteFailure(); }
  std::string DiscLocation() override { return w_.ImagePath(); }
  void EjectTray() override {
    m_.EjectTray();
    ++discs;
    w_.NewBlankDisc(disc::VirtualMedium::CdR, capacity_);
  }
  void CloseTray() override { m_.CloseTray(); }
  int discs = 1;

 private:
  disc::TBurnerModule& m_;
  disc::VirtualWriter& w_;
  std::uint32_t capacity_;
};

// Answers OK to every question, and changes discs first where asked to.
class DiscChangingPort : public platform::ScriptedPort {
 public:
  explicit DiscChangingPort(std::function<void(std::string_view)> change)
      : ScriptedPort(platform::Answer::Ok), change_(std::move(change)) {}
  platform::Answer Ask(std::string_view title, std::string_view text, platform::Buttons buttons) override {
    change_(text);
    return ScriptedPort::Ask(title, text, buttons);
  }

 private:
  std::function<void(std::string_view)> change_;
};

TEST(DiscSpan, ABackupLargerThanADiscTakesOneDiscPerVolume) {
  testing_support::TempHome home;
  platform::ScriptedPort port;
  engine::TProgramCore core{port, {}};
  core.Start();
  const std::string data = home.path() + "/data";
  std::mt19937 random(7);
  std::string noise(12 << 20, '\0');
  for (auto& c : noise) c = char(random());
  testing_support::WriteWhole(data + "/noise.bin", noise);
  auto& ini = core.Settings();
  ini.WriteString("Job0", "BackupPath", data);
  ini.WriteString("Main", "BackupPath", home.path());
  ini.WriteInteger("Main", "Backupto", 0);

  // 10 MB discs: the header of each session fits the margin the volume
  // size leaves (it is taken in MB of 1,000,000 x 2^20 / 10^6 bytes).
  constexpr std::uint32_t Capacity = 5000;
  auto writer = std::make_shared<disc::VirtualWriter>(home.path() + "/vw");
  ASSERT_TRUE(writer->NewBlankDisc(disc::VirtualMedium::CdR, Capacity));
  disc::PassThrough layer(
      std::vector<std::shared_ptr<disc::DriveSource>>{std::make_shared<disc::VirtualDriveSource>(std::vector{writer})});
  disc::TBurnerModule module(
      ini, port, [&](const std::string& l) { core.DeviceLog().Append(l); }, layer);
  ASSERT_TRUE(module.DataModuleCreate());
  ini.WriteString("Main", "Drive", module.DiscBurner().DeviceList()[0]);
  ASSERT_TRUE(module.SelectConfiguredDrive());
  SwappingBurner burner(module, *writer, Capacity);

  // Declined: nothing written, the run catalogued.
  port.QueueAnswer(platform::Answer::No);
  engine::TBackupRun run(ini, core.WorkingFolder(), core.DeviceLog(), port, {&burner, {}, {}});
  ASSERT_TRUE(run.RunBackup(0));
  EXPECT_TRUE(testing_support::SaidStarting(port, "ask", "Your Current backup will span more than one 9.77 MB Disk."));
  EXPECT_EQ(0u, writer->Describe().recorded);
  EXPECT_TRUE(run.DeliveryFailure().empty());

  port.QueueAnswer(platform::Answer::Yes);
  port.QueueAnswer(platform::Answer::Ok);
  ASSERT_TRUE(run.RunBackup(0));
  EXPECT_TRUE(run.DeliveryFailure().empty()) << run.DeliveryFailure();
  EXPECT_EQ(burner.discs, 2);
  EXPECT_TRUE(testing_support::SaidStarting(port, "ask", "Please insert the next blank disk."));
  // Each disc holds its volume, closed, and xorriso reads it.
  const std::vector<std::string> images{home.path() + "/vw/disc-1.img", writer->ImagePath()};
  for (std::size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(images[i]);
    if (!iso_test::HaveTool("xorriso")) continue;
    const auto listed = iso_test::RunTool({"xorriso", "-indev", images[i], "-find", "/", "-type", "f"});
    EXPECT_EQ(0, listed.code) << listed.output;
    EXPECT_NE(listed.output.find(i + 1 == images.size() ? ".HKN'" : "BACKUP-"), std::string::npos) << listed.output;
  }
  EXPECT_EQ(2, writer->Describe().discStatus) << "a volume's disc is finalised";

  // Read back disc by disc from the writer's disc, as it is now: each
  // request for a disc is answered by putting that disc in the writer.
  disc::UseDiscImagePaths();
  const std::string index = testing_support::ReadWhole(core.WorkingFolder() + "catalog/catalog.log");
  const auto at = index.find("BACKUP-FULL-000002-");
  ASSERT_NE(at, std::string::npos) << index;
  const std::string name = index.substr(at, index.find(".HKN", at) + 4 - at);
  DiscChangingPort reader([&](std::string_view request) {
    // Two discs: the first is kept as disc-1, and changing places with it
    // brings back whichever is asked for.
    if (request.starts_with("Please insert")) {
      EXPECT_TRUE(writer->LoadKeptDisc(1));
    }
  });
  archive::TArchiveEngine e("reader", &reader);
  e.FileName = writer->ImagePath() + "/" + name;
  e.OpenArchive(archive::fmShareDenyWrite);
  EXPECT_EQ(archive::smSpanning, e.SpanningMode());
  e.BaseDir = home.path() + "/out";
  e.FileMasks = {"*"};
  e.ExtractFiles();
  e.CloseArchive();
  std::string restored;
  for (const auto& f : fs::recursive_directory_iterator(home.path() + "/out"))
    if (f.path().filename() == "noise.bin") restored = testing_support::ReadWhole(f.path().string());
  EXPECT_TRUE(restored == noise) << "every byte back, " << restored.size() << " of " << noise.size();
  const auto asked = reader.Records();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ("Please insert the first disk", asked.front().text);
  EXPECT_TRUE(testing_support::SaidStarting(reader, "ask", "Please insert the last disk"));
}

}  // namespace
