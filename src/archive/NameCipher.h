#pragma once
// Encryption of stored names. Names of encrypted entries in a native archive
// are enciphered with Rijndael-256 under a fixed name key, so a listing of
// the archive does not show them without the program.

#include <cstdint>
#include <string>

#include "archive/ArcSignatures.h"

namespace archive {

// Names are read whole: Linux paths run far past the 260 characters older
// readers cut names to, and a cut name would restore a file under the wrong
// name. The name length field itself is the only bound.
inline constexpr std::size_t MaxCentralNameLength = 0xFFFF;
inline constexpr std::size_t MaxScannedNameLength = 0xFFFF;

// The fixed name key: nine decimal digits.
std::string NameKey();

// Whether both copies of an entry's name are stored enciphered: in a native
// archive, or for an entry written by us, when flag bit 0 is set.
// Directories never are, since their flags are exactly 0x0002.
bool NameIsEnciphered(ArcMode mode, std::uint16_t versionNeeded, std::uint16_t flags);

// In place; the length never changes.
void EncipherName(std::string& name);
void DecipherName(std::string& name);

}  // namespace archive
