#pragma once
// A scratch folder for one test, removed afterwards; optionally the HOME of
// the program for the test's lifetime, so nothing touches the real one.

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tallowick-test-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Sets an environment variable for the scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A HOME of its own with no user-dirs.dirs, so the working folder is
// <home>/Documents/Tallowick Backup/.
// Sets TZ for the scope and makes the C library read it again both ways.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& zone) : env_(std::in_place, "TZ", zone) { tzset(); }
  ~ScopedTimeZone() {
    env_.reset();
    tzset();
  }

 private:
  std::optional<ScopedEnv> env_;
};

class TempHome {
 public:
  // Temporary files too: test processes running side by side must not
  // share (and delete) each other's temporary work folder.
  TempHome()
      : home_("HOME", dir_.path()),
        config_("XDG_CONFIG_HOME", std::nullopt),
        data_("XDG_DATA_HOME", std::nullopt),
        tmp_("TMPDIR", dir_.path() + "/tmp") {
    std::filesystem::create_directories(dir_.path() + "/tmp");
  }
  const std::string& path() const { return dir_.path(); }
  std::string WorkingFolder() const { return dir_.path() + "/Documents/Tallowick Backup/"; }

 private:
  TempDir dir_;
  ScopedEnv home_, config_, data_, tmp_;
};

}  // namespace testing_support
