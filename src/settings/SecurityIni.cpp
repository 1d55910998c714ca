#include "settings/SecurityIni.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include "platform/TextFile.h"
#include "settings/SealedText.h"
#include "settings/SettingsDamage.h"

namespace settings {
namespace {

// The longest stored value the file layout ever returned; longer ones are cut.
constexpr size_t MaxStoredValue = 2047;

// A damaged file is never taken for an empty one: reading it throws.
IniDocument LoadDocument(const std::string& fileName) {
  struct stat st {};
  if (stat(fileName.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    throw std::system_error(errno, std::generic_category(), "cannot read " + fileName);
  }
  std::string text = platform::ReadFileText(fileName);
  if (auto why = FindDamage(text)) throw ESettingsDamaged(DescribeDamage(fileName, std::move(*why)));
  return IniDocument::Parse(text);
}

}  // namespace

std::optional<int> ParseIniInteger(std::string_view text) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    std::uint32_t v = 0;
    auto [p, ec] = std::from_chars(first + 2, last, v, 16);
    if (ec != std::errc{} || p != last) return std::nullopt;
    return static_cast<int>(v);
  }
  if (first != last && *first == '+') ++first;
  int v = 0;
  auto [p, ec] = std::from_chars(first, last, v);
  if (first == last || ec != std::errc{} || p != last) return std::nullopt;
  return v;
}

TSECURITYINI::TSECURITYINI(std::string fileName, std::string_view namePassphrase, std::string_view valuePassphrase)
    : fileName_(std::move(fileName)), namePassphrase_(namePassphrase), valuePassphrase_(valuePassphrase) {}

TSECURITYINI::~TSECURITYINI() {
  std::lock_guard lock(mutex_);
  if (pending_) SaveLocked();
}

std::string TSECURITYINI::SealName(std::string_view name) const { return SealText(namePassphrase_, name); }

IniDocument TSECURITYINI::Current() const { return pending_ ? *pending_ : LoadDocument(fileName_); }

template <class Change>
void TSECURITYINI::Modify(Change change) {
  std::lock_guard lock(mutex_);
  // Start from the file as it is now, so changes made outside are kept.
  if (!pending_) {
    try {
      pending_ = LoadDocument(fileName_);
    } catch (const ESettingsDamaged& e) {
      lastWriteError_ = e.what();  // refused: the damaged file stays as it is
      return;
    }
  }
  change(*pending_);
  if (batchDepth_ == 0) SaveLocked();
}

void TSECURITYINI::SaveLocked() {
  std::string text = pending_->Serialize();
  // Zero bytes is what a file cut to nothing looks like; a file without
  // settings is one empty line, so that it reads back as what it is.
  if (text.empty()) text = "\r\n";
  try {
    // Held writes never go over a file that was damaged since they began.
    if (auto damage = CheckSettingsFile(fileName_)) throw ESettingsDamaged(std::move(*damage));
    const bool changed = platform::WriteFileAtomic(fileName_, text, SettingsFileMode);
    pending_.reset();
    lastWriteError_.clear();
    // The copy follows each change of the file. It costs no flush to disk:
    // a backup run saves the settings twice even when it finds nothing, and
    // a copy a power cut leaves stale or cut short is only ever used after
    // it reads well. A save that changes nothing leaves it alone, unless it
    // is missing.
    const std::string backup = BackupFileName(fileName_);
    struct stat st {};
    if (changed || stat(backup.c_str(), &st) != 0)
      platform::WriteFileAtomic(backup, text, SettingsFileMode, platform::Flush::No);
  } catch (const std::exception& e) {
    // A copy that could not be refreshed leaves the settings saved and the
    // older copy in place.
    if (pending_) lastWriteError_ = e.what();
  }
}

std::string TSECURITYINI::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) {
  std::string sealedSection = SealName(section), sealedKey = SealName(key);
  std::optional<std::string> stored;
  {
    std::lock_guard lock(mutex_);
    stored = Current().Get(sealedSection, sealedKey);
  }
  if (!stored) return std::string(defaultValue);
  if (stored->size() > MaxStoredValue) stored->resize(MaxStoredValue);
  return UnsealText(namePassphrase_, UnsealText(valuePassphrase_, *stored));
}

void TSECURITYINI::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::string s = SealName(section), k = SealName(key);
  std::string v = SealText(valuePassphrase_, SealText(namePassphrase_, value));
  Modify([&](IniDocument& doc) { doc.Set(s, k, v); });
}

void TSECURITYINI::DeleteKey(std::string_view section, std::string_view key) {
  std::string s = SealName(section), k = SealName(key);
  Modify([&](IniDocument& doc) { doc.DeleteKey(s, k); });
}

void TSECURITYINI::EraseSection(std::string_view section) {
  std::string s = SealName(section);
  Modify([&](IniDocument& doc) { doc.EraseSection(s); });
}

std::vector<std::string> TSECURITYINI::ReadSection(std::string_view section) {
  std::string s = SealName(section);
  std::vector<std::string> keys;
  {
    std::lock_guard lock(mutex_);
    keys = Current().Keys(s);
  }
  for (auto& k : keys) k = UnsealText(namePassphrase_, k);
  return keys;
}

std::vector<std::string> TSECURITYINI::ReadSections() {
  std::vector<std::string> names;
  {
    std::lock_guard lock(mutex_);
    names = Current().Sections();
  }
  for (auto& n : names) n = UnsealText(namePassphrase_, n);
  return names;
}

bool TSECURITYINI::ValueExists(std::string_view section, std::string_view key) {
  for (const auto& k : ReadSection(section))
    if (SameText(k, key)) return true;
  return false;
}

bool TSECURITYINI::SectionExists(std::string_view section) { return !ReadSection(section).empty(); }

void TSECURITYINI::UpdateFile() {
  std::lock_guard lock(mutex_);
  if (pending_) SaveLocked();
}

std::string TSECURITYINI::LastWriteError() const {
  std::lock_guard lock(mutex_);
  return lastWriteError_;
}

int TSECURITYINI::ReadInteger(std::string_view section, std::string_view key, int defaultValue) {
  return ParseIniInteger(ReadString(section, key, "")).value_or(defaultValue);
}

void TSECURITYINI::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

bool TSECURITYINI::ReadBool(std::string_view section, std::string_view key, bool defaultValue) {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TSECURITYINI::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

platform::TDateTime TSECURITYINI::ReadDate(std::string_view section, std::string_view key,
                                           platform::TDateTime defaultValue) {
  return platform::ParseDate(ReadString(section, key, "")).value_or(defaultValue);
}

void TSECURITYINI::WriteDate(std::string_view section, std::string_view key, platform::TDateTime value) {
  WriteString(section, key, platform::FormatDate(value));
}

platform::TDateTime TSECURITYINI::ReadTime(std::string_view section, std::string_view key,
                                           platform::TDateTime defaultValue) {
  return platform::ParseTime(ReadString(section, key, "")).value_or(defaultValue);
}

void TSECURITYINI::WriteTime(std::string_view section, std::string_view key, platform::TDateTime value) {
  WriteString(section, key, platform::FormatTime(value));
}

TSECURITYINI::Batch::Batch(TSECURITYINI& ini) : ini_(ini) {
  std::lock_guard lock(ini_.mutex_);
  ++ini_.batchDepth_;
}

TSECURITYINI::Batch::~Batch() {
  std::lock_guard lock(ini_.mutex_);
  if (--ini_.batchDepth_ == 0 && ini_.pending_) ini_.SaveLocked();
}

}  // namespace settings
