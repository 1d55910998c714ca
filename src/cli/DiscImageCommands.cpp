/*
 * Registers "disc image" under the "disc" group, creating the group when it does not exist yet,
 * and turns the given files and folders into an ISO 9660/Joliet image file. The subcommand's
 * callback only installs a closure in run. That closure fills a disc::IsoImage through
 * ImageBuilder, which walks each path with stat and lstat, forces matching image folders and
 * reports each problem on the error stream. When any problem was reported, no image file is
 * written; otherwise the file is written and a summary is printed.
 */
#include "cli/DiscImageCommands.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "disc/DiscImageFile.h"
#include "disc/IsoImage.h"

namespace cli {
namespace {

// Filled by CLI11 while parsing and read later by the run closure; the shared_ptr lets both see
// the same values.
struct Args {
  std::string output;
  std::vector<std::string> paths;
  std::string volumeId;
};

class ImageBuilder {
 public:
  ImageBuilder(disc::IsoImage& image, std::ostream& err) : image_(image), err_(err) {}

  // A regular file goes into the root, and a folder becomes a root folder of its own name. For
  // "a/b/", lexically_normal leaves an empty filename, so the parent path's "b" is used. For "/"
  // both are empty, and the folder's contents go straight into the root.
  void AddPath(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Problem(path + ": no such file or folder");
    if (S_ISREG(st.st_mode)) return AddFile("/", path);
    if (!S_ISDIR(st.st_mode)) return Problem(path + ": neither a file nor a folder");
    std::string name = std::filesystem::path(path).lexically_normal().filename().string();
    if (name.empty()) name = std::filesystem::path(path).lexically_normal().parent_path().filename().string();
    const std::string folder = name.empty() ? "/" : "/" + name;
    if (image_.ForceFolder(folder) < 0) return Problem(path + ": the image cannot take this folder");
    AddFolder(folder, path);
  }

  bool Failed() const { return failed_; }

 private:
  // The walk goes on after a problem, so one run reports every path that cannot go in.
  void Problem(const std::string& text) {
    err_ << "tallowick-cli: " << text << '\n';
    failed_ = true;
  }

  void AddFile(const std::string& folder, const std::string& path) {
    image_.InsertFile(folder, path);
    using disc::InsertOutcome;
    // InsertFile returns nothing; its outcome is read back here. added and replaced pass silently,
    // and skipped is reported like nameTooLong.
    switch (image_.LastOutcome()) {
      case InsertOutcome::added:
      case InsertOutcome::replaced:
        return;
      case InsertOutcome::alreadyThere:
        return Problem(path + ": the image folder " + folder + " already holds an entry of that name");
      case InsertOutcome::skipped:
      case InsertOutcome::nameTooLong:
        return Problem(path + ": the name is too long for the disc (at most 103 characters)");
      case InsertOutcome::tooLarge:
        return Problem(path + ": files of 4 GB or more cannot go on the disc");
      case InsertOutcome::full:
        return Problem(path + ": the image holds as many entries as it can");
      case InsertOutcome::sourceNotFound:
        return Problem(path + ": cannot read it");
      case InsertOutcome::invalidDestination:
        return Problem(path + ": the image folder " + folder + " could not be made");
    }
  }

  // The folder's files and folders, by name so the image is the same each
  // time; links to folders are not followed, fifos, sockets and devices are
  // left out, as the file search does.
  void AddFolder(const std::string& folder, const std::string& path) {
    std::error_code ec;
    std::vector<std::string> names;
    // A listing error abandons the whole folder before any of its entries are added.
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
      names.push_back(it->path().filename().string());
    if (ec) return Problem(path + ": " + ec.message());
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      const std::string child = path + "/" + name;
      struct stat st {};
      if (::lstat(child.c_str(), &st) != 0) continue;
      // For a link, st becomes its target's status: broken links and links to folders are dropped,
      // and links to files go in as files.
      if (S_ISLNK(st.st_mode) && (::stat(child.c_str(), &st) != 0 || S_ISDIR(st.st_mode))) continue;
      if (S_ISREG(st.st_mode)) {
        AddFile(folder, child);
      } else if (S_ISDIR(st.st_mode)) {
        // Gives "/name" under the root and "/parent/name" elsewhere, never a double slash.
        const std::string sub = (folder == "/" ? "/" : folder + "/") + name;
        if (image_.ForceFolder(sub) < 0) {
          Problem(child + ": the image cannot take this folder");
          continue;
        }
        AddFolder(sub, child);
      }
    }
  }

  disc::IsoImage& image_;
  std::ostream& err_;
  bool failed_ = false;
};

}  // namespace

void AddDiscImageCommands(CLI::App& app, std::function<int()>& run, std::ostream& out, std::ostream& err) {
  auto args = std::make_shared<Args>();
  // The drive commands share the "disc" group.
  CLI::App* group = nullptr;
  // get_subcommand throws OptionNotFound when no "disc" group exists, so this command can be
  // registered before or after the drive commands.
  try {
    group = app.get_subcommand("disc");
  } catch (const CLI::OptionNotFound&) {
    group = app.add_subcommand("disc", "CD/DVD discs");
    group->require_subcommand(1);
  }
  auto* image = group->add_subcommand(
      "image", "Write the ISO 9660/Joliet disc image of files and folders to a file, as a writer would burn it");
  image->add_option("output", args->output, "The image file to write (replaced when it exists)")->required();
  image
      ->add_option("paths", args->paths,
                   "Files (put in the root) and folders (put in the root with everything in them)")
      ->required();
  image->add_option("--volume-id", args->volumeId, "The disc's name (at most 32 characters, 16 for Joliet)");
  image->callback([&run, &out, &err, args] {
    run = [&out, &err, args] {
      auto iso = std::make_unique<disc::IsoImage>();
      iso->WritePostGap = false;
      iso->IdVolume = args->volumeId;
      iso->OnDebugMessage = [&err](const std::string& message, int) { err << "tallowick-cli: " << message << '\n'; };
      ImageBuilder builder(*iso, err);
      for (const auto& p : args->paths) builder.AddPath(p);
      if (builder.Failed()) {
        err << "tallowick-cli: no image was written\n";
        return 1;
      }
      if (auto e = disc::WriteImageFile(*iso, args->output); !e.empty()) {
        err << "tallowick-cli: " << e << '\n';
        return 1;
      }
      const auto& l = iso->Layout();
      // Files are FileCount minus DirectoryCount, and folders are DirectoryCount plus one; for
      // example, 12 and 2 print "10 files in 3 folders".
      out << args->output << ": " << iso->FileCount() - iso->DirectoryCount() << " files in "
          << iso->DirectoryCount() + 1 << " folders, " << l.trackSize << " sectors of 2048 bytes\n";
      return 0;
    };
  });
}

}  // namespace cli
