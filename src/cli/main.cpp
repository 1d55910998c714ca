/*
 * Copies the arguments into owned strings before cli::HideSecrets gets argv, then runs the command
 * line on those copies with standard output and error.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli/Cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  cli::HideSecrets(argc, argv);
  std::vector<const char*> copies;
  for (const auto& a : args) copies.push_back(a.c_str());
  return cli::RunCli(argc, copies.data(), std::cout, std::cerr);
}
