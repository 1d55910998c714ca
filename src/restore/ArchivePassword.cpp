/*
 * Repeats the password prompt, checking each entry with the caller's test, until one passes or the
 * prompt is cancelled.
 */
#include "restore/ArchivePassword.h"

#include "platform/UserPort.h"

namespace restore {

std::optional<std::string> AskArchivePassword(platform::UserPort& port,
                                              const std::function<bool(const std::string&)>& passes) {
  for (;;) {
    auto typed = port.InputPassword(PasswordCaption, PasswordPrompt);
    if (!typed) return std::nullopt;
    // A wrong password gets a message and the prompt again, with no limit on attempts.
    if (passes(*typed)) return typed;
    port.ShowMessage({}, PasswordInvalid);
  }
}

}  // namespace restore
