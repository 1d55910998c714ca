#pragma once
// The media the virtual writer takes: their names on the command line,
// profiles, capacities and how they are recorded.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace disc {

enum class VirtualMedium { CdR, CdRw, DvdR, DvdRwSequential, DvdRwRestricted, DvdPlusR, DvdPlusRw, DvdRam };

struct VirtualMediumInfo {
  VirtualMedium medium;
  std::string_view name;  // "cd-r", ... as the command line and the state file write it
  std::uint16_t profile;
  std::uint32_t capacity;  // 2048-byte blocks of a new disc
  bool cd;                 // CD family: ATIP, session gaps
  bool sequential;         // written at the next writable address only
  bool erasable;           // rewritable: the disc information says so
};

const VirtualMediumInfo& InfoOf(VirtualMedium medium);
// nullopt for a name no medium has.
std::optional<VirtualMedium> VirtualMediumFromName(std::string_view name);
// "cd-r|cd-rw|..." for messages.
std::string VirtualMediumNames();

}  // namespace disc
