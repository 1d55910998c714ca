#pragma once
// Small archives made record by record, and streams that stand in for a
// very large file or a volume set, for the archive format tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/CentralDirectory.h"
#include "archive/DirItem.h"
#include "archive/EArcException.h"
#include "archive/EndRecordLocator.h"
#include "archive/LocalHeaderWriter.h"
#include "archive/Stream.h"
#include "archive/VolumeAccess.h"

namespace archive_test {

using namespace archive;

struct SyntheticEntry {
  std::string name;
  std::string data;  // stands in for the data area; the directory code never looks into it
  bool directory = false;
  bool encrypted = false;
};

inline std::uint32_t FakeCrc(const std::string& data) {
  std::uint32_t h = 0x811C9DC5;
  for (unsigned char c : data) h = (h ^ c) * 0x01000193;
  return h;
}

// Writes each entry the way the engine does (local header, name, data, the
// header rewritten), then the directory. Returns the directory as written.
inline TArcDirArray WriteEntries(ArchiveStream& out, const std::vector<SyntheticEntry>& entries,
                                 ArcMode mode = ArcMode::Native) {
  TArcDirArray items;
  std::uint16_t tick = 0;
  for (const auto& e : entries) {
    TDirItem& item = items.emplace_back();
    item.name = e.name;
    item.modTime = std::uint16_t(0x6000 + tick);
    item.modDate = std::uint16_t(0x5A21 + tick++);
    if (e.directory) {
      item.externalAttributes = AttrDirectory;
      WriteDirectoryLocalHeader(out, item, mode);
      continue;
    }
    item.method = method::NativeZlib;
    item.flags = e.encrypted ? FlagEncrypted : 0;
    LocalHeaderSlot slot = BeginLocalHeader(out, item, e.data.size() * 3, mode);
    out.Write(e.data.data(), e.data.size());
    FinishLocalHeader(out, item, slot, FakeCrc(e.data), e.data.size());
  }
  return items;
}

inline TArcDirArray WriteArchive(ArchiveStream& out, const std::vector<SyntheticEntry>& entries,
                                 const std::string& comment = "", ArcMode mode = ArcMode::Native) {
  TArcDirArray items = WriteEntries(out, entries, mode);
  WriteCentralDirectory(out, items, comment, mode);
  return items;
}

inline std::vector<SyntheticEntry> SampleEntries() {
  return {{"home/ann/docs/", "", true, false},
          {"home/ann/docs/letter.txt", std::string(120, 'L'), false, false},
          {"home/ann/docs/secret.txt", std::string(70, 'S'), false, true},
          {"home/ann/empty.txt", "", false, false}};
}

// Replaces the end record of a small archive by Zip64 end records and an end
// record of markers, as a large archive would have them.
inline void RewriteWithZip64EndRecords(MemoryStream& stream) {
  auto end = FindEndRecord(stream);
  ASSERT_TRUE(end);
  const DirectoryFigures f = end->Figures();
  stream.Truncate(end->position);
  stream.Seek(end->position);
  stream.Write(MakeZip64EndRecord(f).Serialize().data(), TArcZip64EndRecord::Size);
  stream.Write(MakeZip64Locator(f, end->position).Serialize().data(), TArcZip64Locator::Size);
  TArcEndRecord e = MakeEndRecord(f, end->record.commentLength, end->mode);
  e.totalEntries = e.entriesThisVolume = Marker16;
  e.directorySize = e.directoryOffset = Marker32;
  stream.Write(e.Serialize().data(), TArcEndRecord::Size);
  stream.Write(end->comment.data(), end->comment.size());
}

inline std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The native error a call fails with; -1 when it does not fail.
int NativeError(auto&& call) {
  try {
    call();
  } catch (const EArcException& e) {
    return e.NativeError();
  }
  return -1;
}

inline bool Contains(const std::vector<std::uint8_t>& data, const std::string& text) {
  return std::search(data.begin(), data.end(), text.begin(), text.end()) != data.end();
}

// The central record fields and what follows them; engine state aside.
inline void ExpectSameRecord(const TDirItem& got, const TDirItem& want) {
  EXPECT_EQ(got.name, want.name);
  EXPECT_EQ(got.versionMadeBy, want.versionMadeBy) << want.name;
  EXPECT_EQ(got.versionNeeded, want.versionNeeded) << want.name;
  EXPECT_EQ(got.flags, want.flags) << want.name;
  EXPECT_EQ(got.method, want.method) << want.name;
  EXPECT_EQ(got.modTime, want.modTime) << want.name;
  EXPECT_EQ(got.modDate, want.modDate) << want.name;
  EXPECT_EQ(got.crc32, want.crc32) << want.name;
  EXPECT_EQ(got.compressedSize, want.compressedSize) << want.name;
  EXPECT_EQ(got.uncompressedSize, want.uncompressedSize) << want.name;
  EXPECT_EQ(got.diskNumberStart, want.diskNumberStart) << want.name;
  EXPECT_EQ(got.internalAttributes, want.internalAttributes) << want.name;
  EXPECT_EQ(got.externalAttributes, want.externalAttributes) << want.name;
  EXPECT_EQ(got.localHeaderOffset, want.localHeaderOffset) << want.name;
  EXPECT_EQ(got.comment, want.comment) << want.name;
  EXPECT_EQ(got.extraBlocks, want.extraBlocks) << want.name;
}

// A stream whose first `base` bytes are zeros that take no memory, so a
// test can write at positions beyond 4 GiB.
class ShiftedStream : public ArchiveStream {
 public:
  explicit ShiftedStream(std::uint64_t base) : base_(base), position_(base) {}

  std::size_t Read(void* buffer, std::size_t size) override {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < size && position_ < Size()) {
      std::size_t n;
      if (position_ < base_) {
        n = std::size_t(std::min<std::uint64_t>(size - done, base_ - position_));
        std::memset(out + done, 0, n);
      } else {
        std::uint64_t at = position_ - base_;
        n = std::size_t(std::min<std::uint64_t>(size - done, data_.size() - at));
        std::memcpy(out + done, data_.data() + at, n);
      }
      done += n;
      position_ += n;
    }
    return done;
  }
  void Write(const void* buffer, std::size_t size) override {
    if (position_ < base_) throw std::logic_error("write below the shifted base");
    std::uint64_t at = position_ - base_;
    if (at + size > data_.size()) data_.resize(std::size_t(at + size));
    std::memcpy(data_.data() + at, buffer, size);
    position_ += size;
  }
  void Seek(std::uint64_t position) override { position_ = position; }
  std::uint64_t Position() const override { return position_; }
  std::uint64_t Size() const override { return base_ + data_.size(); }
  void Truncate(std::uint64_t size) override {
    if (size < base_) throw std::logic_error("cut below the shifted base");
    data_.resize(std::size_t(size - base_));
    position_ = std::min(position_, size);
  }
  void Flush() override {}

 private:
  std::uint64_t base_;
  std::uint64_t position_;
  std::vector<std::uint8_t> data_;
};

// A volume set in memory: writes go to the last volume, which is finished
// when a record that must stay whole does not fit under the limit.
class MemoryVolumeSet : public ArchiveStream, public VolumePlacement, public VolumeSource {
 public:
  explicit MemoryVolumeSet(std::uint64_t limit) : limit_(limit) { volumes_.emplace_back(); }

  std::size_t Read(void* b, std::size_t n) override { return Current().Read(b, n); }
  void Write(const void* b, std::size_t n) override { Current().Write(b, n); }
  void Seek(std::uint64_t p) override { Current().Seek(p); }
  std::uint64_t Position() const override { return volumes_.back().Position(); }
  std::uint64_t Size() const override { return volumes_.back().Size(); }
  void Truncate(std::uint64_t s) override { Current().Truncate(s); }
  void Flush() override {}

  std::uint32_t VolumeIndex() const override { return std::uint32_t(volumes_.size() - 1); }
  void KeepTogether(std::uint64_t length) override {
    if (Position() > 0 && Position() + length > limit_) volumes_.emplace_back();
  }
  ArchiveStream& Volume(std::uint32_t index) override {
    ++requests;
    return volumes_.at(index);
  }

  std::deque<MemoryStream>& Volumes() { return volumes_; }
  int requests = 0;

 private:
  MemoryStream& Current() { return volumes_.back(); }
  std::uint64_t limit_;
  std::deque<MemoryStream> volumes_;
};

}  // namespace archive_test
