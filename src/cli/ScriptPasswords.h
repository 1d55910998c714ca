#pragma once
// Passwords for scripts, which have no terminal to type them on and should
// not put them on the command line: a file, or the environment.

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

namespace cli {

inline constexpr const char* PasswordVariable = "TALLOWICK_PASSWORD";

// Adds --password-file beside a command's --password; the two exclude each
// other.
CLI::Option* AddPasswordFile(CLI::App* command, CLI::Option* password, std::string& file);

// The password a command goes by: --password as given, else the first line
// of --password-file, else $TALLOWICK_PASSWORD when set and not empty.
// Throws std::runtime_error when the file cannot be read.
std::optional<std::string> ScriptPassword(const std::optional<std::string>& given, const std::string& file);

// One line without echo: from the terminal when standard input is one,
// else as it comes; nullopt when input ended before a line.
std::optional<std::string> ReadSecretFromStandardInput(const std::string& prompt);

}  // namespace cli
