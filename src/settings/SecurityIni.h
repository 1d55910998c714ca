#pragma once
// The settings file object: an INI file whose section names, key names and
// values are all sealed. Every read goes to the file as it is now; writes are
// saved at once (atomically) unless a Batch holds them until UpdateFile.
// Each save that changes the file also refreshes its copy ("*.bak", see
// SettingsDamage.h). Safe to call from several threads.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/DateTime.h"
#include "settings/IniDocument.h"
#include "settings/Keys.h"
#include "settings/Passphrases.h"

namespace settings {

class TSECURITYINI {
 public:
  TSECURITYINI(std::string fileName, std::string_view namePassphrase, std::string_view valuePassphrase);
  TSECURITYINI(std::string fileName, const SealPassphrases& passphrases)
      : TSECURITYINI(std::move(fileName), passphrases.name, passphrases.value) {}
  ~TSECURITYINI();
  TSECURITYINI(const TSECURITYINI&) = delete;
  TSECURITYINI& operator=(const TSECURITYINI&) = delete;

  const std::string& FileName() const { return fileName_; }

  // Reading throws ESettingsDamaged when the file does not read back (see
  // SettingsDamage.h), EBase64Error for a stored text cut by the value
  // length limit, and std::system_error when the file exists but cannot be
  // read. Writes to a damaged file are refused and LastWriteError says why.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue);
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void DeleteKey(std::string_view section, std::string_view key);
  void EraseSection(std::string_view section);
  std::vector<std::string> ReadSection(std::string_view section);
  std::vector<std::string> ReadSections();
  bool ValueExists(std::string_view section, std::string_view key);
  bool SectionExists(std::string_view section);
  // Saves held writes; a failed save keeps them for the next attempt.
  void UpdateFile();

  int ReadInteger(std::string_view section, std::string_view key, int defaultValue);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  platform::TDateTime ReadDate(std::string_view section, std::string_view key, platform::TDateTime defaultValue);
  void WriteDate(std::string_view section, std::string_view key, platform::TDateTime value);
  platform::TDateTime ReadTime(std::string_view section, std::string_view key, platform::TDateTime defaultValue);
  void WriteTime(std::string_view section, std::string_view key, platform::TDateTime value);

  // Through the constants of Keys.h: a key read alone assumes the table's
  // whenMissing; a reader that assumes something else passes it. A choice
  // reads back as whatever number the file holds, known or not.
  template <class T, KeyType Type>
  auto Read(const Key<T, Type>& k) {
    return ReadStored<T, Type>(k.section, k.key, k.whenMissing);
  }
  template <class T, KeyType Type>
  auto Read(const Key<T, Type>& k, std::type_identity_t<T> whenMissing) {
    return ReadStored<T, Type>(k.section, k.key, whenMissing);
  }
  template <class T, KeyType Type>
  void Write(const Key<T, Type>& k, std::type_identity_t<T> value) {
    WriteString(k.section, k.key, StoredText<T, Type>(value));
  }
  // A monitor's key, in its section sections::Job(n).
  template <class T, KeyType Type>
  auto Read(std::string_view section, const JobKey<T, Type>& k) {
    return ReadStored<T, Type>(section, k.key, k.whenMissing);
  }
  template <class T, KeyType Type>
  auto Read(std::string_view section, const JobKey<T, Type>& k, std::type_identity_t<T> whenMissing) {
    return ReadStored<T, Type>(section, k.key, whenMissing);
  }
  template <class T, KeyType Type>
  void Write(std::string_view section, const JobKey<T, Type>& k, std::type_identity_t<T> value) {
    WriteString(section, k.key, StoredText<T, Type>(value));
  }
  // One of the keys of a section whose keys are named at the call.
  template <class T, KeyType Type>
  auto Read(const EntryKey<T, Type>& k, std::string_view key) {
    return ReadStored<T, Type>(k.section, key, k.whenMissing);
  }
  // The text the file holds, whatever the key's type, for readers that show
  // it or parse it themselves.
  template <class T, KeyType Type>
  std::string ReadText(const Key<T, Type>& k) {
    return ReadString(k.section, k.key, WhenMissingText(k));
  }
  template <class T, KeyType Type>
  std::string ReadText(const Key<T, Type>& k, std::string_view whenMissing) {
    return ReadString(k.section, k.key, whenMissing);
  }
  template <class T, KeyType Type>
  void WriteText(const Key<T, Type>& k, std::string_view text) {
    WriteString(k.section, k.key, text);
  }

  // The last save failure or refused write, empty after a successful save.
  // Saving never throws into the callers that change settings; front ends
  // check this.
  std::string LastWriteError() const;

  // Holds every write in memory until UpdateFile (or the end of the batch),
  // for runs of many writes such as the first-run defaults.
  class Batch {
   public:
    explicit Batch(TSECURITYINI& ini);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    TSECURITYINI& ini_;
  };

 private:
  template <class T, KeyType Type>
  auto ReadStored(std::string_view section, std::string_view key, T whenMissing) {
    if constexpr (Type == KeyType::Date) {
      return ReadDate(section, key, whenMissing);
    } else if constexpr (Type == KeyType::Time) {
      return ReadTime(section, key, whenMissing);
    } else if constexpr (std::is_same_v<T, bool>) {
      return ReadBool(section, key, whenMissing);
    } else if constexpr (std::is_same_v<T, std::string_view>) {
      return ReadString(section, key, whenMissing);
    } else if constexpr (std::is_enum_v<T>) {
      return static_cast<T>(ReadInteger(section, key, static_cast<int>(whenMissing)));
    } else {
      return ReadInteger(section, key, whenMissing);
    }
  }

  std::string SealName(std::string_view name) const;
  // The document to read: the held one while writes are pending, else the file.
  IniDocument Current() const;
  template <class Change>
  void Modify(Change change);
  void SaveLocked();

  const std::string fileName_;
  const std::string namePassphrase_;
  const std::string valuePassphrase_;
  mutable std::mutex mutex_;
  std::optional<IniDocument> pending_;
  int batchDepth_ = 0;
  std::string lastWriteError_;
};

// "0x" hexadecimal (more than two characters), else decimal; nullopt for
// anything else.
std::optional<int> ParseIniInteger(std::string_view text);

}  // namespace settings
