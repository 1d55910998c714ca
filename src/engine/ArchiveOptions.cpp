#include "engine/ArchiveOptions.h"

#include "archive/ArchiveEngine.h"
#include "settings/KeyTable.h"
#include "settings/SecurityIni.h"

namespace engine {

using settings::sections::Main;

std::optional<std::uint64_t> SpanningThreshold(int size) {
  // The 200 MB choice splits above 256,000,000 bytes, not 204,800,000: the
  // values stored settings have always been judged by.
  static constexpr std::uint64_t Thresholds[] = {1'457'664,   102'400'000, 256'000'000,   614'400'000,
                                                 665'600'000, 716'800'000, 4'489'250'000, 7'950'000'000};
  if (size < 0 || size > 7) return std::nullopt;
  return Thresholds[size];
}

void ApplyArchiveOptions(settings::TSECURITYINI& ini, archive::TArchiveEngine& a) {
  using namespace archive;
  a.NoCompressionMasks.clear();

  switch (ini.ReadInteger(Main, "CompressionLevel", 0)) {
    case 0:
      a.SetCompressionLevel(clFastest);
      break;
    case 1:
      a.SetCompressionLevel(clMax);
      break;
    case 2:
      a.SetCompressionLevel(clNone);
      break;
    case 3:
      a.SetCompressionLevel(clNormal);
      break;
    default:
      break;  // anything else leaves the level as it is
  }

  switch (int size = ini.ReadInteger(Main, "DefaultArchiveSize", 0)) {
    case 0:
      a.SpanningOptions.VolumeSize = vs1_44MB;
      break;
    case 1:
      a.SpanningOptions.VolumeSize = vs100MB;
      break;
    case 2:
      a.SpanningOptions.VolumeSize = vs200MB;
      break;
    case 3:
      a.SpanningOptions.VolumeSize = vs600MB;
      break;
    case 4:
      a.SpanningOptions.VolumeSize = vs650MB;
      break;
    case 5:
      a.SpanningOptions.VolumeSize = vs700MB;
      break;
    case 6:
    case 7:
      a.SpanningOptions.VolumeSize = vsCustom;
      a.SpanningOptions.SetCustomVolumeSize(*SpanningThreshold(size));
      break;
    default:
      break;
  }

  // A file without the key encrypts: the first-run defaults turn it off.
  if (ini.ReadBool(Main, "UseEncryption", true)) {
    a.Password = ini.ReadString(Main, "Password", "");
    switch (ini.ReadInteger(Main, "EncryptionType", 0)) {
      case 0:
        a.CryptoAlgorithm = caRijndael_128;
        break;
      case 1:
        a.CryptoAlgorithm = caRijndael_256;
        break;
      case 2:
        a.CryptoAlgorithm = caBlowfish;
        break;
      default:
        break;
    }
  } else {
    a.CryptoAlgorithm = caRijndael_128;
    a.Password.clear();
  }

  switch (ini.ReadInteger(Main, "Method", 0)) {
    case 0:
      a.Options.StorePath = spFullPathWithDrive;
      break;
    case 1:
      a.Options.StorePath = spFullPath;
      break;
    default:
      break;
  }

  a.ExclusionMasks.clear();
  const int qty = ini.ReadInteger(settings::sections::ExcludeFiles, "qty", 0);
  for (int i = 0; i < qty; ++i)
    a.ExclusionMasks.push_back(ini.ReadString(settings::sections::ExcludeFiles, std::to_string(i), ""));

  a.NoCompressionMasks.clear();
  for (auto type : settings::ExcludeTypes()) {
    if (ini.ReadBool(settings::sections::Exclude, type, true)) a.NoCompressionMasks.push_back("*." + std::string(type));
    // TGA is looked at a second time after SCT, so its mask can appear twice.
    if (type == "SCT" && ini.ReadBool(settings::sections::Exclude, "TGA", true))
      a.NoCompressionMasks.push_back("*.TGA");
  }
}

}  // namespace engine
