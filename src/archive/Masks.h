#pragma once
// File masks: "*" any run of characters, "?" any one, letter case ignored.
// Source masks (what to add, leave out or store uncompressed) also take
// bracket sets such as [a-f] or [!0-9]; entry masks (what to extract or
// list) reduce "*.*" to "*", and a trailing "." means "no extension".

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace archive {

class EMaskException : public std::runtime_error {
 public:
  EMaskException(std::string_view mask, int position);
};

class Mask {
 public:
  // Throws EMaskException for a malformed set when sets are allowed.
  Mask(std::string_view mask, bool allowSets);
  bool Matches(std::string_view text) const;

 private:
  struct Token {
    enum Kind { Literal, AnyOne, AnyRun, Set } kind = Literal;
    char literal = 0;                           // lower case
    std::vector<std::pair<char, char>> ranges;  // lower case
    bool negated = false;
  };
  bool TokenMatches(const Token& t, char c) const;
  std::vector<Token> tokens_;
  bool everything_ = false;  // "*.*" takes every name, with or without a dot
};

bool HasWildcards(std::string_view mask);

// Entry mask against a stored name ("/" separators).
bool MatchesEntryMask(std::string_view storedName, std::string_view mask);
// Whole stored name first, then its last element, as listing does.
bool MatchesEntryMaskOrLastElement(std::string_view storedName, std::string_view mask);

// A source mask resolved against the folder that relative masks start from.
class SourceMask {
 public:
  SourceMask(std::string_view mask, std::string_view baseDir);
  // fullPath: the file's absolute path, "/" separators.
  bool Matches(std::string_view fullPath) const;

  const std::string& Text() const { return text_; }
  // The folder part as resolved (absolute, no trailing "/"), empty when none.
  const std::string& Folder() const { return folder_; }
  const std::string& NamePart() const { return name_; }
  bool HasFolderPart() const { return kind_ != Kind::NameOnly; }
  bool HasWildcards() const { return wildcards_; }

 private:
  enum class Kind { NameOnly, Relative, Absolute };
  std::string text_, folder_, name_, baseDir_;
  Kind kind_;
  bool wildcards_;
  bool everythingBelow_;
  Mask nameMask_;
  Mask relativeMask_;
};

// Lexically normal absolute path ("." and ".." steps resolved, no doubled
// or trailing "/").
std::string NormalizePath(std::string_view path);
bool SamePathText(std::string_view a, std::string_view b);

}  // namespace archive
