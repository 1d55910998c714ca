#include "archive/StoredName.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/AsciiCase.h"

namespace archive {
namespace {

bool HasDrive(std::string_view s) {
  return s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

bool IsUnc(std::string_view s) { return s.size() >= 2 && s[0] == '/' && s[1] == '/'; }

bool IsAbsolute(std::string_view s) { return HasDrive(s) || (!s.empty() && s[0] == '/'); }

// The part of an absolute path that names its root: "C:", "//server/share"
// or "" for a path beginning with a single "/".
std::string_view RootOf(std::string_view s) {
  if (HasDrive(s)) return s.substr(0, 2);
  if (IsUnc(s)) {
    std::size_t server = s.find('/', 2);
    if (server == std::string_view::npos) return s;
    std::size_t share = s.find('/', server + 1);
    return share == std::string_view::npos ? s : s.substr(0, share);
  }
  return {};
}

std::vector<std::string_view> Elements(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(at, end - at);
    if (!part.empty() && part != ".") parts.push_back(part);
    at = end + 1;
  }
  return parts;
}

std::string CurrentFolder() {
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  return ec ? std::string("/") : cwd;
}

// The source with "." steps and ".." steps resolved, made absolute against
// the current folder when it is not.
std::string Expand(std::string_view source) {
  std::string absolute(source);
  if (!IsAbsolute(source)) absolute = CurrentFolder() + "/" + absolute;
  std::string_view root = RootOf(absolute);
  std::vector<std::string_view> kept;
  for (std::string_view part : Elements(std::string_view(absolute).substr(root.size()))) {
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
    } else {
      kept.push_back(part);
    }
  }
  std::string out(root);
  for (std::string_view part : kept) {
    out += '/';
    out += part;
  }
  if (out.empty() || out == root) out += '/';
  return out;
}

// source relative to base as a chain of steps, with ".." steps where the
// source lies outside base; the source itself when the two have different
// roots.
std::string RelativeTo(std::string_view base, std::string_view source) {
  if (!IsAbsolute(source)) return std::string(source);
  std::string_view baseRoot = RootOf(base), sourceRoot = RootOf(source);
  // Drive letters compare without case, as on the system they come from.
  if (!IsAbsolute(base) || !platform::AsciiSameText(baseRoot, sourceRoot)) return std::string(source);
  auto baseParts = Elements(base.substr(baseRoot.size()));
  auto sourceParts = Elements(source.substr(sourceRoot.size()));
  std::size_t common = 0;
  while (common < baseParts.size() && common < sourceParts.size() && baseParts[common] == sourceParts[common]) ++common;
  std::string out;
  for (std::size_t i = common; i < baseParts.size(); ++i) out += "../";
  for (std::size_t i = common; i < sourceParts.size(); ++i) {
    if (i > common) out += '/';
    out += sourceParts[i];
  }
  return out;
}

// Cuts a drive, or the server part of a UNC path, and then one separator.
std::string CutFront(std::string s) {
  std::size_t cut = 0;
  if (HasDrive(s)) {
    cut = 2;
  } else if (IsUnc(s)) {
    std::size_t server = s.find('/', 2);
    cut = server == std::string::npos ? s.size() : server + 1;
  }
  if (cut < s.size() && s[cut] == '/') ++cut;
  return s.substr(cut);
}

// Trailing separators and a trailing "." step go. On this system "name."
// is a file of its own, so only a "." that is a whole step is removed.
std::string TrimTail(std::string s) {
  for (;;) {
    if (s.size() > 1 && s.back() == '/') {
      s.pop_back();
    } else if (s == "." || (s.size() >= 2 && s.ends_with("/."))) {
      s.pop_back();
    } else {
      return s;
    }
  }
}

}  // namespace

std::string MakeStoredName(std::string_view sourcePath, TArcStorePathMode mode, std::string_view baseDir,
                           bool isDirectory) {
  std::string s(sourcePath);
  std::replace(s.begin(), s.end(), '\\', '/');
  s = TrimTail(std::move(s));

  switch (mode) {
    case spNoPath: {
      std::size_t slash = s.rfind('/');
      if (slash != std::string::npos) s.erase(0, slash + 1);
      break;
    }
    case spRelativePath: {
      std::string base(baseDir);
      std::replace(base.begin(), base.end(), '\\', '/');
      if (base.empty()) base = CurrentFolder();
      std::string relative = RelativeTo(base, s);
      if (relative.find("../") == std::string::npos) s = std::move(relative);
      break;
    }
    case spFullPath:
      break;
    case spFullPathWithDrive:
      s = Expand(s);
      break;
  }
  if (mode != spFullPathWithDrive) s = CutFront(std::move(s));
  if (isDirectory && !s.ends_with('/')) s += '/';
  return s;
}

std::string WithoutRoot(std::string name) {
  if (name.size() > 1 && name[0] == '/' && name[1] == '/') return name;
  const auto first = name.find_first_not_of('/');
  return first == std::string::npos ? std::string() : name.substr(first);
}

}  // namespace archive
