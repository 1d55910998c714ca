#pragma once
// What the directory reader and writer need to know of a volume set. A
// single archive file needs neither: these are for the multi-volume stream,
// which implements them next to ArchiveStream.

#include <cstdint>

namespace archive {

class ArchiveStream;

// Writing: the stream's Position() is the position within the volume being
// written, and records that must not be cut between volumes ask for room
// first.
class VolumePlacement {
 public:
  virtual ~VolumePlacement() = default;
  virtual std::uint32_t VolumeIndex() const = 0;
  // Finishes the current volume first when length bytes do not fit into the
  // room left on it.
  virtual void KeepTogether(std::uint64_t length) = 0;
};

// Reading: the volumes of the set by index. Throws EArcException (44 or 45)
// when a volume cannot be had.
class VolumeSource {
 public:
  virtual ~VolumeSource() = default;
  virtual ArchiveStream& Volume(std::uint32_t index) = 0;
};

}  // namespace archive
