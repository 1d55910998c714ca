#pragma once
// Signatures, version values and the flag and marker constants of the
// archive records. We write our own signature set; a reader takes the
// PK set too, and the end record it finds decides the mode of the archive.

#include <cstdint>

namespace archive {

// Native: our own signatures and name encryption. Zip: the PK set.
enum class ArcMode { Native, Zip };

namespace sig {
inline constexpr std::uint32_t LocalNative = 0x05045C61;
inline constexpr std::uint32_t LocalZip = 0x04034B50;
inline constexpr std::uint32_t CentralNative = 0x03025C61;
inline constexpr std::uint32_t CentralZip = 0x02014B50;
inline constexpr std::uint32_t EndNative = 0x06054141;
inline constexpr std::uint32_t EndZip = 0x06054B50;
// The same in both modes.
inline constexpr std::uint32_t Zip64End = 0x06064B50;
inline constexpr std::uint32_t Zip64Locator = 0x07064B50;
inline constexpr std::uint32_t DataDescriptor = 0x08074B50;
}  // namespace sig

struct SignatureSet {
  std::uint32_t local;
  std::uint32_t central;
  std::uint32_t end;
};

constexpr SignatureSet SignaturesOf(ArcMode mode) {
  return mode == ArcMode::Native ? SignatureSet{sig::LocalNative, sig::CentralNative, sig::EndNative}
                                 : SignatureSet{sig::LocalZip, sig::CentralZip, sig::EndZip};
}

// Version needed (and made by) of the entries we write.
inline constexpr std::uint16_t VersionNative = 0x4114;
inline constexpr std::uint16_t VersionNativeZip64 = 0x412D;
// What a ZIP-mode writer puts there (OEM names on) and for Zip64.
inline constexpr std::uint16_t VersionZip = 20;
inline constexpr std::uint16_t VersionZipZip64 = 45;
// Below this an entry with a method of ours cannot be decoded.
inline constexpr std::uint16_t VersionNativeMinimum = 11;

constexpr std::uint16_t VersionFor(ArcMode mode, bool zip64) {
  if (mode == ArcMode::Native) return zip64 ? VersionNativeZip64 : VersionNative;
  return zip64 ? VersionZipZip64 : VersionZip;
}

// General-purpose flags.
inline constexpr std::uint16_t FlagEncrypted = 0x0001;
inline constexpr std::uint16_t FlagDataDescriptor = 0x0008;
// A directory entry carries exactly this.
inline constexpr std::uint16_t DirectoryFlags = 0x0002;

// External attributes the engine sets itself.
inline constexpr std::uint32_t AttrDirectory = 0x10;
inline constexpr std::uint32_t AttrArchive = 0x20;

// "See the Zip64 values" markers of the fixed fields.
inline constexpr std::uint16_t Marker16 = 0xFFFF;
inline constexpr std::uint32_t Marker32 = 0xFFFFFFFF;

// CRC of an entry whose local header is not final yet.
inline constexpr std::uint32_t PendingCrc = 0xFFFFFFFF;

inline constexpr std::uint16_t Zip64Tag = 0x0001;

}  // namespace archive
