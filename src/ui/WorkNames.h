#pragma once
// What the window's worker runs besides the core's operations, named as the
// user is told when something else has to wait for it.

namespace ui::work {

inline constexpr const char* NewMonitors = "A count of the new monitors' files";
inline constexpr const char* ArchiveListing = "Opening an archive";
inline constexpr const char* DiscInformation = "Reading the disc's information";
inline constexpr const char* DiscErase = "An erase of the disc";

}  // namespace ui::work
