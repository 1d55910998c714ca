#pragma once
// The archiver's options for a backup, built from the settings in a fixed
// order before each archive is written.

#include <cstdint>
#include <optional>

namespace archive {
class TArchiveEngine;
}
namespace settings {
class TSECURITYINI;
}

namespace engine {

void ApplyArchiveOptions(settings::TSECURITYINI& ini, archive::TArchiveEngine& archiver);

// The run's total above which a folder backup is split into volumes, for a
// DefaultArchiveSize value; nullopt for a value outside the table.
std::optional<std::uint64_t> SpanningThreshold(int defaultArchiveSize);
// A folder backup of `bytes` found is split into volumes.
inline bool SpanningNeeded(int defaultArchiveSize, std::uint64_t bytes) {
  auto limit = SpanningThreshold(defaultArchiveSize);
  return limit && bytes > *limit;
}

}  // namespace engine
