#pragma once
// Archives cut into volumes: the naming of volume files, and the two
// streams that write and read a volume set as if it were one archive.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/ArcTypes.h"
#include "archive/Stream.h"
#include "archive/VolumeAccess.h"

namespace archive {

enum TArcVolumeSize { vsAutoDetect, vsCustom, vs1_44MB, vs100MB, vs200MB, vs250MB, vs600MB, vs650MB, vs700MB };

class TArcSpanningOptions {
 public:
  bool AdvancedNaming = true;
  std::uint64_t FirstVolumeSize = 0;  // 0: the first volume is sized like the others
  TArcVolumeSize VolumeSize = vsAutoDetect;

  std::uint64_t CustomVolumeSize() const { return custom_; }
  // Anything below 65,536 is stored as 65,536.
  void SetCustomVolumeSize(std::uint64_t value) { custom_ = value < MinimumVolume ? MinimumVolume : value; }

  // The limit of volume index k in bytes; 0 for none (fill the disk).
  std::uint64_t LimitOf(std::uint32_t index) const;
  static std::uint64_t SizeOf(TArcVolumeSize size, std::uint64_t custom);

  static constexpr std::uint64_t MinimumVolume = 65536;

 private:
  std::uint64_t custom_ = 0;
};

// The name of volume n (index + 1) of the archive fileName while it is
// being written, by the naming table: "_001" style when advanced, ".F01"
// style otherwise (splitting), or fileName itself (spanning, not advanced).
std::string VolumeFileName(const std::string& fileName, std::uint32_t number, bool advancedNaming,
                           TArcSpanningMode mode);

// Free space of the file system holding path (its folder when it does not
// exist yet); replaceable so tests can stand for a small disk.
using FreeSpaceProbe = std::function<std::uint64_t(const std::string& path)>;
std::uint64_t FreeSpaceOf(const std::string& path);

// Writes a volume set. Position() is the position within the volume being
// written; writes run on into new volumes as the room rule allows, and
// KeepTogether finishes a volume early so a record is never cut.
class VolumeWriter : public ArchiveStream, public VolumePlacement {
 public:
  struct Events {
    // Before each new volume: the computed name may be replaced; true cancels.
    std::function<bool(std::uint32_t number, std::string& fileName)> requestBlankVolume;
    // The disk of a new volume has too little room; true cancels, false retries.
    std::function<bool(std::uint32_t number, const std::string& fileName, std::uint64_t required,
                       std::uint64_t available)>
        diskFull;
    FreeSpaceProbe freeSpace = FreeSpaceOf;
    // After each volume file was created.
    std::function<void(std::uint32_t number, const std::string& fileName)> volumeCreated;
  };

  // Creates the first volume. Throws EArcException 44 when a request is
  // cancelled.
  VolumeWriter(std::string fileName, TArcSpanningMode mode, TArcSpanningOptions options, Events events,
               std::string component = {});
  ~VolumeWriter() override;

  std::size_t Read(void* buffer, std::size_t size) override;
  void Write(const void* buffer, std::size_t size) override;
  void Seek(std::uint64_t position) override;
  std::uint64_t Position() const override { return position_; }
  std::uint64_t Size() const override { return position_; }
  void Truncate(std::uint64_t size) override;
  void Flush() override;

  std::uint32_t VolumeIndex() const override { return index_; }
  void KeepTogether(std::uint64_t length) override;
  // Room left on the current volume.
  std::uint64_t Room() const;

  // Closes the last volume and gives it the archive's name.
  void Finish();
  // Removes every volume written so far (a failed or cancelled run).
  void Abandon();
  bool Abandoned() const { return abandoned_; }
  const std::vector<std::string>& Volumes() const { return names_; }

 private:
  void StartVolume();
  void NextVolume();

  std::string fileName_;
  TArcSpanningMode mode_;
  TArcSpanningOptions options_;
  Events events_;
  std::string component_;
  std::unique_ptr<FileStream> current_;
  std::vector<std::string> names_;
  std::uint32_t index_ = 0;
  std::uint64_t position_ = 0;
  bool finished_ = false;
  bool abandoned_ = false;
};

// Reads a volume set: the last volume is the archive file; the others are
// found beside it under either naming (the one that exists is adopted), or
// asked for through the request. Reads run on into the next volume.
class VolumeReader : public ArchiveStream, public VolumeSource {
 public:
  struct Events {
    // Asked when volume index is needed and its file is missing (the name
    // arrives as computed); false cancels.
    std::function<bool(std::uint32_t index, std::uint32_t lastIndex, std::string& fileName)> requestVolume;
  };

  VolumeReader(std::string fileName, std::uint32_t lastIndex, bool advancedNaming, TArcSpanningMode mode,
               Events events = {}, std::string component = {});

  // Opens volume index and positions at its start. Throws EArcException 45
  // when it cannot be had.
  ArchiveStream& Volume(std::uint32_t index) override;
  // Positions the stream at offset within volume index.
  void SeekVolume(std::uint32_t index, std::uint64_t offset);

  std::size_t Read(void* buffer, std::size_t size) override;
  void Write(const void*, std::size_t) override;
  void Seek(std::uint64_t position) override;
  std::uint64_t Position() const override;
  std::uint64_t Size() const override;
  void Truncate(std::uint64_t) override;
  void Flush() override {}

  bool AdvancedNaming() const { return advancedNaming_; }
  // Whether volume index exists under the current or the other naming;
  // adopts the other naming when only that one does.
  bool FindVolume(std::uint32_t index);
  std::string NameOf(std::uint32_t index) const;

 private:
  ArchiveStream& Open(std::uint32_t index);

  std::string fileName_;
  std::uint32_t lastIndex_;
  bool advancedNaming_;
  TArcSpanningMode mode_;
  Events events_;
  std::string component_;
  std::uint32_t index_ = 0;
  std::unique_ptr<ArchiveStream> current_;
  std::uint32_t currentIndex_ = UINT32_MAX;
};

}  // namespace archive
