/*
 * Checks that ApplyArchiveOptions maps settings values onto an archive engine: compression, volume
 * size, encryption, stored paths and file masks. It also checks the spanning threshold helpers.
 * Each test gets a fresh settings file in a temporary folder and a fresh engine.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "archive/ArchiveEngine.h"
#include "engine/ArchiveOptions.h"
#include "settings/FirstRun.h"
#include "settings/SecurityIni.h"
#include "support/TempDir.h"

using namespace archive;

namespace {

class ArchiveOptionsTest : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  settings::TSECURITYINI ini{dir / "s.ini", settings::ProgramPassphrases};
  TArchiveEngine a{"Archiver"};
};

TEST_F(ArchiveOptionsTest, FirstRunDefaultsGiveAnUnencryptedFastArchive) {
  settings::WriteFirstRunDefaults(ini, {dir.path() + "/", dir.path() + "/b/", "/usr/share/fonts"});
  // The defaults must clear a password left on the engine from before.
  a.Password = "left over";
  engine::ApplyArchiveOptions(ini, a);
  EXPECT_EQ(a.CompressionLevel(), clFastest);
  EXPECT_EQ(a.SpanningOptions.VolumeSize, vs700MB);
  EXPECT_TRUE(a.Password.empty());
  EXPECT_EQ(a.CryptoAlgorithm, caRijndael_128);
  EXPECT_EQ(a.Options.StorePath, spFullPath);
  EXPECT_EQ(a.ExclusionMasks, (std::vector<std::string>{"*.sys"}));
  // The order matters: BMP comes first and SCT is followed by TGA.
  ASSERT_EQ(a.NoCompressionMasks.size(), 94u);  // 93 types, TGA twice
  EXPECT_EQ(a.NoCompressionMasks.front(), "*.BMP");
  EXPECT_EQ(std::count(a.NoCompressionMasks.begin(), a.NoCompressionMasks.end(), "*.TGA"), 2);
  auto sct = std::find(a.NoCompressionMasks.begin(), a.NoCompressionMasks.end(), "*.SCT");
  EXPECT_EQ(*(sct + 1), "*.TGA");
}

TEST_F(ArchiveOptionsTest, TheTablesAndTheirEdges) {
  // Without UseEncryption the archive is encrypted.
  ini.WriteString("Main", "Password", "pw");
  ini.WriteInteger("Main", "EncryptionType", 2);
  // Maps to clNone, which the assertion below checks.
  ini.WriteInteger("Main", "CompressionLevel", 2);  // "none", though the dialog calls it maximum
  // Setting 7 selects a custom volume of 7,950,000,000 bytes.
  ini.WriteInteger("Main", "DefaultArchiveSize", 7);
  // Method 0 maps to spFullPathWithDrive.
  ini.WriteInteger("Main", "Method", 0);
  ini.WriteInteger("ExcludeFiles", "qty", 1);
  ini.WriteString("ExcludeFiles", "0", "*.tmp");
  ini.WriteString("ExcludeFiles", "1", "*.left-over");  // beyond qty: not used
  // Turning BMP off removes it from the no-compression masks, which makes CEL the first.
  ini.WriteInteger("Exclude", "BMP", 0);
  engine::ApplyArchiveOptions(ini, a);
  EXPECT_EQ(a.Password, "pw");
  EXPECT_EQ(a.CryptoAlgorithm, caBlowfish);
  EXPECT_EQ(a.CompressionLevel(), clNone);
  EXPECT_EQ(a.SpanningOptions.VolumeSize, vsCustom);
  EXPECT_EQ(a.SpanningOptions.CustomVolumeSize(), 7'950'000'000u);
  EXPECT_EQ(a.Options.StorePath, spFullPathWithDrive);
  EXPECT_EQ(a.ExclusionMasks, (std::vector<std::string>{"*.tmp"}));
  EXPECT_EQ(a.NoCompressionMasks.front(), "*.CEL");

  // Values outside the tables leave what was there.
  ini.WriteInteger("Main", "CompressionLevel", 9);
  ini.WriteInteger("Main", "DefaultArchiveSize", 8);
  ini.WriteInteger("Main", "EncryptionType", 5);
  ini.WriteInteger("Main", "Method", 4);
  engine::ApplyArchiveOptions(ini, a);
  EXPECT_EQ(a.CompressionLevel(), clNone);
  EXPECT_EQ(a.SpanningOptions.VolumeSize, vsCustom);
  EXPECT_EQ(a.CryptoAlgorithm, caBlowfish);
  EXPECT_EQ(a.Options.StorePath, spFullPathWithDrive);

  // 5 gives 716,800,000 (700 × 1,024,000). Size 8 has no threshold, so spanning is never needed.
  // SpanningNeeded is true only when the total is strictly greater than the threshold.
  EXPECT_EQ(engine::SpanningThreshold(2), 256'000'000u);
  EXPECT_EQ(engine::SpanningThreshold(5), 716'800'000u);
  EXPECT_FALSE(engine::SpanningThreshold(8));
  EXPECT_FALSE(engine::SpanningNeeded(5, 716'800'000));
  EXPECT_TRUE(engine::SpanningNeeded(5, 716'800'001));
  EXPECT_FALSE(engine::SpanningNeeded(8, 1'000'000'000'000));
}

}  // namespace
