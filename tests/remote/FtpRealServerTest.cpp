// The client against a real FTP server on a loopback port, directly and
// through a real FTP proxy.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "remote/FtpConnection.h"
#include "remote/FtpErrors.h"
#include "support/Files.h"
#include "support/FtpServerProcess.h"
#include "support/TempDir.h"

namespace remote {
namespace {

using namespace std::chrono_literals;
using testing_support::FtpServerProcess;
using testing_support::ReadWhole;
using testing_support::TempDir;

// Not a multiple of the chunk size, and every byte value.
std::string WriteArchive(const TempDir& dir, const std::string& name) {
  std::string bytes(300'001, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 31 + i / 256) & 0xFF);
  testing_support::WriteWhole(dir / name, bytes);
  return dir / name;
}

struct RealServer : ::testing::Test {
  TempDir local, root;
  FtpServerProcess server{root.path(), "backup", "s3cret pass"};

  void Aim(FtpConnection& ftp) {
    ftp.Host = "127.0.0.1";
    ftp.Port = server.Port();
    ftp.Username = "backup";
    ftp.Password = "s3cret pass";
    ftp.ConnectTimeout = ftp.ReadTimeout = ftp.DataConnectTimeout = 10s;
  }
};

TEST_F(RealServer, UploadsIntoTheLoginFolderAndIntoAFolder) {
  std::filesystem::create_directory(root / "archives");
  const std::string path = WriteArchive(local, "BACKUP-FULL-000001.HKN");
  FtpConnection ftp;
  Aim(ftp);
  ftp.Connect();
  EXPECT_EQ(ftp.Greeting.code, 220);
  EXPECT_EQ(ftp.LoginMessage.code, 230);
  EXPECT_EQ(ftp.SystemDescription, "UNIX Type: L8");
  ftp.Put(path, "BACKUP-FULL-000001.HKN");
  ftp.ChangeDir("archives");
  ftp.Put(path, "copy.HKN");
  // An existing file is replaced, not appended to.
  ftp.Put(path, "copy.HKN");
  ftp.Quit();
  EXPECT_EQ(ReadWhole(root / "BACKUP-FULL-000001.HKN"), ReadWhole(path));
  EXPECT_EQ(ReadWhole(root / "archives/copy.HKN"), ReadWhole(path));
}

TEST_F(RealServer, WrongPasswordAndMissingFolder) {
  FtpConnection ftp;
  Aim(ftp);
  ftp.Password = "wrong";
  try {
    ftp.Connect();
    FAIL();
  } catch (const EFtpReplyError& e) {
    EXPECT_EQ(e.Code(), 530);
  }
  EXPECT_FALSE(ftp.Connected());

  Aim(ftp);
  ftp.Connect();
  try {
    ftp.ChangeDir("no such folder");
    FAIL();
  } catch (const EFtpReplyError& e) {
    EXPECT_EQ(e.Code(), 550);
  }
  EXPECT_TRUE(ftp.Connected());
  ftp.Quit();
}

// The proxy speaks the user-at-site kind: "USER name@host", and it goes to
// port 21 of that host. So this server listens on port 21 of a second
// loopback address, which takes root.
TEST(RealProxy, UploadsThroughTheProxy) {
  if (geteuid() != 0) GTEST_SKIP() << "port 21 needs root";
  TempDir local, root;
  FtpServerProcess server(root.path(), "backup", "s3cret pass", "127.0.0.2", 21);
  testing_support::FtpProxyProcess proxy;
  const std::string path = WriteArchive(local, "BACKUP-INC-000002.HKN");
  FtpConnection ftp;
  ftp.Host = "127.0.0.2";
  ftp.Port = 21;
  ftp.Username = "backup";
  ftp.Password = "s3cret pass";
  ftp.ProxyType = TFtpProxyType::fpkUserSite;
  ftp.ProxyHost = "127.0.0.1";
  ftp.ProxyPort = proxy.Port();
  ftp.Connect();
  ftp.Put(path, "BACKUP-INC-000002.HKN");
  ftp.Quit();
  EXPECT_EQ(ReadWhole(root / "BACKUP-INC-000002.HKN"), ReadWhole(path));
}

}  // namespace
}  // namespace remote
