#pragma once
// Facts about the disks files live on.

#include <string>

namespace platform {

// Sets the volume label of the disk holding path. Linux file systems have
// no label a program can set this way without privileges and their own
// tools, so this does nothing and says so by returning false; callers
// ignore the result, as they do for a disk that refuses a label.
inline bool SetVolumeLabel(const std::string& /*path*/, const std::string& /*label*/) { return false; }

}  // namespace platform
