// Uploads one file with the program's FTP client and prints the seconds it
// took: ftp_bench HOST PORT USER FILE REMOTE-NAME, the password on standard
// input.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "remote/FtpConnection.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: ftp_bench HOST PORT USER FILE REMOTE-NAME < password\n");
    return 2;
  }
  remote::FtpConnection ftp;
  ftp.Host = argv[1];
  ftp.Port = std::stoi(argv[2]);
  ftp.Username = argv[3];
  std::getline(std::cin, ftp.Password);
  try {
    auto start = std::chrono::steady_clock::now();
    ftp.Connect();
    ftp.Put(argv[4], argv[5]);
    ftp.Quit();
    std::printf("%.3f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ftp_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
