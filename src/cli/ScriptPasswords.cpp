/*
 * Supplies passwords without a terminal prompt. AddPasswordFile registers --password-file to
 * exclude --password, and ScriptPassword picks among --password, the file's first line and the
 * environment variable. ReadSecretFromStandardInput reads one line, with echo off when standard
 * input is a terminal.
 */
#include "cli/ScriptPasswords.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace cli {
namespace {

// A line as typed or saved: without its newline, nor the carriage return
// an editor on another system may leave before it.
std::string WithoutLineEnd(std::string line) {
  // getline has already dropped the newline, so only a carriage return can remain; for example
  // "pw\r" becomes "pw".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

CLI::Option* AddPasswordFile(CLI::App* command, CLI::Option* password, std::string& file) {
  auto* option = command->add_option("--password-file", file,
                                     "Read the password from the first line of this file (or set TALLOWICK_PASSWORD)");
  option->excludes(password);
  return option;
}

std::optional<std::string> ScriptPassword(const std::optional<std::string>& given, const std::string& file) {
  if (given) return given;
  if (!file.empty()) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the password file " + file + ": " + std::strerror(errno));
    std::string line;
    // An empty file gives an empty password, not nullopt.
    std::getline(in, line);
    if (in.bad()) throw std::runtime_error("cannot read the password file " + file);
    return WithoutLineEnd(line);
  }
  // A variable set to an empty string counts as unset.
  if (const char* env = std::getenv(PasswordVariable); env && *env) return std::string(env);
  return std::nullopt;
}

std::optional<std::string> ReadSecretFromStandardInput(const std::string& prompt) {
  termios old{};
  const bool terminal = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &old) == 0;
  if (terminal) {
    std::cerr << prompt << std::flush;
    termios quiet = old;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // TCSAFLUSH drops any input typed before echo was turned off.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    // Echo is restored before the result is handled; the typed newline was not echoed, so one is
    // written to keep the terminal tidy.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    std::cerr << '\n';
  }
  // A last line without a newline still counts; only input that ends with nothing read gives
  // nullopt.
  if (!got && line.empty()) return std::nullopt;
  return WithoutLineEnd(line);
}

}  // namespace cli
