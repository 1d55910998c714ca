/*
 * Copies the stored backup settings into an archive engine: compression level, spanning volume
 * size, encryption, how paths are stored, exclusion masks and no-compression masks. Most settings
 * go through a switch, and a value that matches no case leaves the engine's field as it was, so
 * the outcome can depend on earlier calls. The exclusion and no-compression mask lists are rebuilt
 * from scratch on every call. SpanningThreshold maps a DefaultArchiveSize index to a byte limit,
 * and the Custom sizes reuse that table.
 */
#include "engine/ArchiveOptions.h"

#include "archive/ArchiveEngine.h"
#include "settings/KeyTable.h"
#include "settings/Keys.h"
#include "settings/SecurityIni.h"

namespace engine {

namespace keys = settings::keys;

std::optional<std::uint64_t> SpanningThreshold(int size) {
  // The 200 MB choice splits above 256,000,000 bytes, not 204,800,000: the
  // values stored settings have always been judged by.
  static constexpr std::uint64_t Thresholds[] = {1'457'664,   102'400'000, 256'000'000,   614'400'000,
                                                 665'600'000, 716'800'000, 4'489'250'000, 7'950'000'000};
  // Valid indexes are 0 to 7. For example, 2 gives 256,000,000 and 7 gives 7,950,000,000, while -1
  // or 8 gives nullopt.
  if (size < 0 || size > 7) return std::nullopt;
  return Thresholds[size];
}

void ApplyArchiveOptions(settings::TSECURITYINI& ini, archive::TArchiveEngine& a) {
  using namespace archive;
  a.NoCompressionMasks.clear();

  switch (ini.Read(keys::CompressionLevel)) {
    using enum settings::CompressionLevel;
    case Fastest:
      a.SetCompressionLevel(clFastest);
      break;
    case Maximum:
      a.SetCompressionLevel(clMax);
      break;
    case None:
      a.SetCompressionLevel(clNone);
      break;
    case Normal:
      a.SetCompressionLevel(clNormal);
      break;
    default:
      break;  // anything else leaves the level as it is
  }

  switch (const auto size = ini.Read(keys::DefaultArchiveSize)) {
    using enum settings::ArchiveSize;
    case Size1_44MB:
      a.SpanningOptions.VolumeSize = vs1_44MB;
      break;
    case Size100MB:
      a.SpanningOptions.VolumeSize = vs100MB;
      break;
    case Size200MB:
      a.SpanningOptions.VolumeSize = vs200MB;
      break;
    case Size600MB:
      a.SpanningOptions.VolumeSize = vs600MB;
      break;
    case Size650MB:
      a.SpanningOptions.VolumeSize = vs650MB;
      break;
    case Size700MB:
      a.SpanningOptions.VolumeSize = vs700MB;
      break;
    // The custom volume size is looked up by the enum's integer value, so this relies on Custom1
    // and Custom2 falling within the table's 0 to 7 range.
    case Custom1:
    case Custom2:
      a.SpanningOptions.VolumeSize = vsCustom;
      a.SpanningOptions.SetCustomVolumeSize(*SpanningThreshold(static_cast<int>(size)));
      break;
    default:
      break;
  }

  // A file without the key encrypts: the first-run defaults turn it off.
  if (ini.Read(keys::UseEncryption)) {
    a.Password = ini.Read(keys::Password);
    switch (ini.Read(keys::EncryptionType)) {
      using enum settings::EncryptionType;
      case Rijndael128:
        a.CryptoAlgorithm = caRijndael_128;
        break;
      case Rijndael256:
        a.CryptoAlgorithm = caRijndael_256;
        break;
      case Blowfish:
        a.CryptoAlgorithm = caBlowfish;
        break;
      default:
        break;
    }
  } else {
    // With encryption off, the algorithm goes back to Rijndael 128 and the password is emptied, so
    // neither carries over from an earlier call on the same engine.
    a.CryptoAlgorithm = caRijndael_128;
    a.Password.clear();
  }

  switch (ini.Read(keys::Method)) {
    using enum settings::Method;
    case FullPathWithDrive:
      a.Options.StorePath = spFullPathWithDrive;
      break;
    case FullPathWithoutDrive:
      a.Options.StorePath = spFullPath;
      break;
    default:
      break;
  }

  a.ExclusionMasks.clear();
  // Masks are read under the sub-keys "0" to qty - 1; a quantity of zero or less leaves the list
  // empty.
  const int qty = ini.Read(keys::excludefiles::Qty);
  for (int i = 0; i < qty; ++i) a.ExclusionMasks.push_back(ini.Read(keys::excludefiles::Mask, std::to_string(i)));

  a.NoCompressionMasks.clear();
  // Each enabled file type X adds the mask "*.X", which keeps files of that type uncompressed.
  for (auto type : settings::ExcludeTypes()) {
    if (ini.Read(keys::exclude::FileType, type)) a.NoCompressionMasks.push_back("*." + std::string(type));
    // TGA is looked at a second time after SCT, so its mask can appear twice.
    if (type == "SCT" && ini.Read(keys::exclude::FileType, "TGA")) a.NoCompressionMasks.push_back("*.TGA");
  }
}

}  // namespace engine
