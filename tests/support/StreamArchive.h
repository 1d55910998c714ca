#pragma once
// An archive holding entries under exactly the names given, made from
// memory: crafted names (absolute, with "..") a folder walk would never
// produce.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archive/ArchiveEngine.h"
#include "archive/Stream.h"

namespace testing_support {

inline void MakeStreamArchive(const std::string& file, const std::vector<std::pair<std::string, std::string>>& entries,
                              const std::string& password = {}, const std::string& title = {}) {
  archive::TArchiveEngine a("Archiver");
  a.FileName = file;
  a.Password = password;
  a.OpenArchive();
  a.BeginUpdate();
  for (const auto& [stored, content] : entries)
    a.AddFromStream(stored,
                    std::make_shared<archive::MemoryStream>(std::vector<std::uint8_t>(content.begin(), content.end())),
                    0, 0x20, content.size(), 0);
  a.EndUpdate();
  if (!title.empty()) a.SetArchiveComment(title);
  a.CloseArchive();
}

}  // namespace testing_support
