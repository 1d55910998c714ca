#pragma once
// Where the program keeps its files, and how it joins names.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char PathDelim = '/';

// folder + name with exactly one separator between them unless the folder
// already ends in one (an empty folder gives "/" + name).
std::string FolderJoin(std::string_view folder, std::string_view name);
// The text with one trailing separator.
std::string IncludeTrailingDelimiter(std::string_view folder);

// $HOME (else the password database's home); no trailing separator.
std::string HomeFolder();
// $XDG_DATA_HOME, else $HOME/.local/share.
std::string DataHomeFolder();

// The user's documents folder: XDG_DOCUMENTS_DIR from user-dirs.dirs,
// else $HOME/Documents. No trailing separator.
std::string DocumentsFolder();

// Documents folder + "/Tallowick Backup/"; always ends in a separator.
std::string WorkingFolder();
// Creates the working folder with missing parents; throws std::system_error.
std::string EnsureWorkingFolder();

// A private temporary folder of this user (mode 0700, owned by the user)
// under $TMPDIR or /tmp, created when missing; ends in a separator. A folder
// of the same name that another user made, or that is a link, is never used.
std::string UserTempFolder();
// The choice UserTempFolder makes under a given base folder: base +
// "/tallowick-<uid>/" when that is a real folder of ours closed to others,
// else a fresh folder beside it with a random suffix. Throws std::system_error.
std::string PrivateTempFolder(const std::string& base);

// Whether path is (or links to) a folder, or a regular file.
bool IsFolder(const std::string& path);
bool IsRegularFile(const std::string& path);

// Whether anything (a link too) is at path.
bool PathExists(const std::string& path);
// Renames from to to and flushes the folder, so the new name survives a
// crash. Throws std::system_error.
void RenameDurably(const std::string& from, const std::string& to);

// Creates the folder and its missing parents; false when it could not.
bool ForceDirectories(const std::string& folder);

}  // namespace platform
