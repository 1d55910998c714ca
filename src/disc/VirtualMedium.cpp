#include "disc/VirtualMedium.h"

namespace disc {
namespace {

// Capacities of the common discs: an 80-minute CD, 4.7 GB DVDs.
constexpr VirtualMediumInfo Media[] = {
    {VirtualMedium::CdR, "cd-r", 0x09, 359'849, true, true, false},
    {VirtualMedium::CdRw, "cd-rw", 0x0A, 359'849, true, true, true},
    {VirtualMedium::DvdR, "dvd-r", 0x11, 2'298'496, false, true, false},
    {VirtualMedium::DvdRwSequential, "dvd-rw", 0x14, 2'297'888, false, true, true},
    {VirtualMedium::DvdRwRestricted, "dvd-rw-ro", 0x13, 2'297'888, false, false, true},
    {VirtualMedium::DvdPlusR, "dvd+r", 0x1B, 2'295'104, false, true, false},
    {VirtualMedium::DvdPlusRw, "dvd+rw", 0x1A, 2'295'104, false, false, true},
    // DVD-RAM is rewritten in place, never blanked: its disc information
    // does not call it erasable.
    {VirtualMedium::DvdRam, "dvd-ram", 0x12, 2'236'704, false, false, false},
};

}  // namespace

const VirtualMediumInfo& InfoOf(VirtualMedium medium) {
  for (const auto& m : Media)
    if (m.medium == medium) return m;
  return Media[0];
}

std::optional<VirtualMedium> VirtualMediumFromName(std::string_view name) {
  for (const auto& m : Media)
    if (m.name == name) return m.medium;
  return std::nullopt;
}

std::string VirtualMediumNames() {
  std::string names;
  for (const auto& m : Media) {
    if (!names.empty()) names += '|';
    names += m.name;
  }
  return names;
}

}  // namespace disc
