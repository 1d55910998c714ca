// Builds the disc image of a folder the way the program does, and times
// what the image costs beyond reading the files' metadata:
// bench/iso_image_bench.sh runs it.
//
//   iso_image_bench FOLDER
//
// The folder is walked once (not timed); then every file's status is read
// alone (the metadata the image cannot do without), then the tree is built
// with InsertFile (which reads the same status), laid out and rendered.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "disc/IsoImage.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Item {
  std::string folder, path;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path root = fs::path(argv[1]).lexically_normal();
  std::vector<std::string> folders;
  std::vector<Item> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = "/" + fs::relative(it->path(), root).string();
    if (it->is_directory())
      folders.push_back(rel);
    else if (it->is_regular_file())
      files.push_back({fs::path(rel).parent_path().string(), it->path().string()});
  }
  std::sort(folders.begin(), folders.end());

  const auto t0 = Clock::now();
  std::uint64_t bytes = 0;
  for (const auto& f : files) {
    struct stat st {};
    if (::stat(f.path.c_str(), &st) == 0) bytes += std::uint64_t(st.st_size);
  }
  const auto t1 = Clock::now();

  disc::IsoImage image;
  image.WritePostGap = false;
  const auto* stream = image.HeaderStream().data();
  const auto t2 = Clock::now();
  for (const auto& f : folders) image.ForceFolder(f);
  int declined = 0;
  for (const auto& f : files)
    if (image.InsertFile(f.folder, f.path) != 1 || image.LastOutcome() != disc::InsertOutcome::added) ++declined;
  const auto t3 = Clock::now();
  if (!image.ComputeLayout(true)) return 1;
  const auto t4 = Clock::now();
  image.BuildHeader();
  const auto t5 = Clock::now();

  const double stat = Seconds(t0, t1), insert = Seconds(t2, t3), layout = Seconds(t3, t4), header = Seconds(t4, t5);
  std::printf("%zu files (%llu bytes), %zu folders, %d declined\n", files.size(), (unsigned long long)bytes,
              folders.size(), declined);
  std::printf("metadata alone        %8.3f s\n", stat);
  std::printf("InsertFile/ForceFolder%8.3f s\n", insert);
  std::printf("ComputeLayout         %8.3f s\n", layout);
  std::printf("BuildHeader           %8.3f s (%zu header bytes, stream %s)\n", header, image.HeaderStream().size(),
              image.HeaderStream().data() == stream ? "not reallocated" : "REALLOCATED");
  std::printf("beyond metadata       %8.3f s\n", insert - stat + layout + header);
  return declined == 0 && image.HeaderStream().data() == stream ? 0 : 1;
}
