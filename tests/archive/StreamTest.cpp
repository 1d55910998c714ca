// A file stream that holds writes back must read, size, cut and finally
// leave on disk exactly what writing through would.

#include <gtest/gtest.h>

#include <random>

#include "archive/Stream.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

using archive::FileStream;
using archive::MemoryStream;
using Bytes = std::vector<std::uint8_t>;

// Random writes (appended, patched back into what is held, before it, past
// the end, larger than the hold), reads, cuts and size checks, mirrored on
// a stream in memory. A small hold makes every edge of it frequent.
TEST(FileStream, HeldWritesEndAsTheSameBytesAsWritingThrough) {
  testing_support::TempDir dir;
  for (std::size_t hold : {std::size_t(64), std::size_t(1000)}) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE("hold " + std::to_string(hold) + ", seed " + std::to_string(seed));
      const std::string path = dir / ("f" + std::to_string(hold) + "-" + std::to_string(seed));
      std::mt19937 random(seed);
      MemoryStream model;
      {
        FileStream file(path, FileStream::Mode::Create);
        file.HoldWrites(hold);
        for (int step = 0; step < 3000; ++step) {
          const std::uint64_t size = model.Size();
          switch (random() % 8) {
            case 0:
            case 1:
            case 2: {  // at the end, mostly small
              const std::size_t n = random() % 4 == 0 ? random() % (3 * hold) : random() % 40;
              Bytes bytes(n);
              for (auto& b : bytes) b = std::uint8_t(random());
              file.Seek(size);
              model.Seek(size);
              file.Write(bytes.data(), n);
              model.Write(bytes.data(), n);
              break;
            }
            case 3: {  // anywhere, a few bytes past the end included
              const std::uint64_t at = random() % (size + 20);
              const std::size_t n = 1 + random() % 50;  // an empty write extends nothing on disk
              Bytes bytes(n, std::uint8_t(random()));
              file.Seek(at);
              model.Seek(at);
              file.Write(bytes.data(), n);
              model.Write(bytes.data(), n);
              break;
            }
            case 4: {
              const std::uint64_t at = random() % (size + 10);
              const std::size_t n = random() % (2 * hold);
              Bytes got(n), want(n);
              file.Seek(at);
              model.Seek(at);
              ASSERT_EQ(file.Read(got.data(), n), model.Read(want.data(), n)) << "step " << step;
              ASSERT_EQ(got, want) << "step " << step;
              ASSERT_EQ(file.Position(), model.Position());
              break;
            }
            case 5:
              if (random() % 4 == 0) {
                const std::uint64_t at = random() % (size + 10);
                file.Truncate(at);
                model.Truncate(at);
              }
              break;
            case 6:
              ASSERT_EQ(file.Size(), model.Size()) << "step " << step;
              break;
            default:
              if (random() % 8 == 0) file.WriteOut();
              break;
          }
        }
        ASSERT_EQ(file.Size(), model.Size());
        // Closed with bytes still held: they reach the file.
      }
      EXPECT_EQ(testing_support::ReadBytes(path), model.Data());
    }
  }
}

}  // namespace
