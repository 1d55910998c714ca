#pragma once
// The "Encrypted Archive" dialog of the restore page and of the repair:
// the password typed is tested on the archive's first file entry and asked
// again until it passes or the user cancels.

#include <functional>
#include <optional>
#include <string>

namespace platform {
class UserPort;
}

namespace restore {

inline constexpr const char* PasswordCaption = "Encrypted Archive";
inline constexpr const char* PasswordPrompt = "Please enter Archive Password to decrypt :";
inline constexpr const char* PasswordInvalid = "The password you entered is invalid. Please re-enter.";

// The accepted password, or nullopt when the user cancelled.
std::optional<std::string> AskArchivePassword(platform::UserPort& port,
                                              const std::function<bool(const std::string&)>& passes);

}  // namespace restore
