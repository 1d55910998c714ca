/*
 * Drives FtpUpload against a FakeClient that records each call and throws where its flags say.
 * Settings go through a TSECURITYINI file in a temporary folder, user messages go to a
 * ScriptedPort, and log lines are collected by the callback. The cases cover connect and
 * disconnect logging, how settings reach the client, a run step's catalog lines and local copy,
 * and TestConnection's messages.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "platform/UserPort.h"
#include "remote/FtpStep.h"
#include "settings/Passphrases.h"
#include "settings/SecurityIni.h"
#include "support/Lines.h"
#include "support/TempDir.h"
#include "support/Transcript.h"

namespace {

using remote::FtpUpload;
using remote::TFtpProxyType;

// A client that records the calls and fails where it is told to.
class FakeClient : public remote::FtpClient {
 public:
  // `refuse` throws before `open` is set, `badFolder` throws on any folder change, and `failPut`
  // throws only after the work-begin callback has fired.
  bool refuse = false, badFolder = false, failPut = false;
  bool open = false;
  std::vector<std::string> calls;
  void Connect() override {
    // Recording host and port as they stand on the client shows which settings FtpUpload loaded
    // before connecting.
    calls.push_back("connect " + Host + ":" + std::to_string(Port));
    if (refuse) throw std::runtime_error("refused");
    open = true;
  }
  bool Connected() override { return open; }
  void ChangeDir(const std::string& path) override {
    calls.push_back("cwd " + path);
    if (badFolder) throw std::runtime_error("550");
  }
  void Put(const std::string&, const std::string& remoteName) override {
    calls.push_back("put " + remoteName);
    // OnWorkBegin fires before the failure check, so a put that fails has still reported its
    // start.
    if (OnWorkBegin) OnWorkBegin(5);
    if (failPut) throw std::runtime_error("426");
  }
  void Quit() override {
    calls.push_back("quit");
    open = false;
  }
};

class FtpStepTest : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  settings::TSECURITYINI ini{dir.path() + "/settings.ini", settings::ProgramPassphrases};
  platform::ScriptedPort port;
  FakeClient client;
  std::vector<std::string> log;
  // Declared after the settings, port, client and log, so those are built first; members are
  // initialized in declaration order.
  FtpUpload ftp{ini, client, port, [this](const std::string& l) { log.push_back(l); }};

  // Only the server is set, so the port falls to 21, as the run lines below show.
  void SetUp() override { ini.WriteString("FTP", "Server", "host"); }
  ::testing::AssertionResult Logged(const std::string& prefix) const {
    return testing_support::HasLineStarting(log, prefix);
  }
  // Writes the copy flag and the copy folder. It then runs one step for A.HKN with dir/tmp/ as the
  // work folder and a writer that puts "x" into the file it is given.
  std::vector<std::string> Run(bool keep) {
    ini.WriteBool("FTP", "StoreLocalCopy", keep);
    ini.WriteString("FTP", "LocalCopyFolder", dir.path());
    std::vector<std::string> text;
    ftp.RunStep(text, "A.HKN", dir.path() + "/tmp/", [](const std::string& path) { std::ofstream(path) << "x"; });
    return text;
  }
};

TEST_F(FtpStepTest, ConnectLogsByFolder) {
  // No folder: the login folder, and a line that says connected.
  EXPECT_TRUE(ftp.FTPConnect());
  EXPECT_TRUE(Logged("FTP Session Connected : "));
  EXPECT_TRUE(ftp.FTPDisconnect());
  // The first disconnect quit the client, so a second finds nothing open and returns false.
  EXPECT_FALSE(ftp.FTPDisconnect());  // nothing left to end
  EXPECT_TRUE(Logged("FTP disconnected : "));

  // A folder that works: no connected line.
  log.clear();
  ini.WriteString("FTP", "Path", "in");
  EXPECT_TRUE(ftp.FTPConnect());
  EXPECT_FALSE(Logged("FTP Session Connected"));
  ftp.FTPDisconnect();

  // A folder that does not: the message, and no upload into the wrong one.
  log.clear();
  client.badFolder = true;
  // Login succeeded, so the connected line is logged. The folder change then fails, the user sees
  // FolderInvalid and the client is disconnected rather than left in the login folder.
  EXPECT_FALSE(ftp.FTPConnect());
  EXPECT_TRUE(Logged("FTP Session Connected : "));
  EXPECT_EQ(port.Records().back().text, FtpUpload::FolderInvalid);
  EXPECT_FALSE(client.Connected());

  // A failed Connect gives its own log line instead of the connected one.
  client.refuse = true;
  EXPECT_FALSE(ftp.FTPConnect());
  EXPECT_TRUE(Logged("FTP Session Failed to Connect : "));
}

TEST_F(FtpStepTest, LoadSettingsByProxyKind) {
  ini.WriteString("FTP", "Port", "2121");
  ini.WriteString("Proxy", "Server", "proxy");
  client.ProxyHost = "kept";
  ftp.FTPLoadSettings();
  EXPECT_EQ(client.Port, 2121);
  EXPECT_EQ(client.ProxyType, TFtpProxyType::fpkNone);
  // Without UseProxy, no proxy setting is copied to the client.
  EXPECT_EQ(client.ProxyHost, "kept");  // untouched without the proxy

  ini.WriteBool("FTP", "UseProxy", true);
  const TFtpProxyType kinds[] = {TFtpProxyType::fpkUserSite, TFtpProxyType::fpkSite, TFtpProxyType::fpkOpen,
                                 TFtpProxyType::fpkUserPass, TFtpProxyType::fpkTransparent};
  // Type 0 to 4 map in order to the kinds listed. ProxyPort comes out 21 even though no proxy port
  // is written.
  for (int i = 0; i < 5; ++i) {
    ini.WriteInteger("Proxy", "Type", i);
    ftp.FTPLoadSettings();
    EXPECT_EQ(client.ProxyType, kinds[i]);
    EXPECT_EQ(client.ProxyHost, "proxy");
    EXPECT_EQ(client.ProxyPort, 21);
  }
  // Type 9 matches no kind, so ProxyType keeps the previous pass's fpkTransparent.
  ini.WriteInteger("Proxy", "Type", 9);
  ftp.FTPLoadSettings();
  EXPECT_EQ(client.ProxyType, TFtpProxyType::fpkTransparent);  // left as it was

  ini.WriteString("FTP", "Port", "21a");
  // "21a" throws instead of being read as 21, so the port text must be wholly numeric.
  EXPECT_THROW(ftp.FTPLoadSettings(), std::invalid_argument);
}

TEST_F(FtpStepTest, RunStepLinesAndLocalCopy) {
  auto text = Run(true);
  EXPECT_EQ(text, (std::vector<std::string>{"Single Archive file written uploaded to FTP", std::string(54, '-'),
                                            "FTP Server : host", "FTP Server port: 21",
                                            "FTP Server Path: ", "Filename : A.HKN", text[6],
                                            "Archive Copy stored at " + dir.path() + "/A.HKN", std::string(54, '-')}));
  EXPECT_EQ(text[6].rfind("Archive successfully uploaded  :", 0), 0u);
  // No cwd appears because FTP/Path is empty.
  EXPECT_EQ(client.calls, (std::vector<std::string>{"connect host:21", "put A.HKN", "quit"}));
  EXPECT_TRUE(Logged(dir.path() + "/A.HKN Upload via FTP completed : "));
  EXPECT_TRUE(testing_support::Said(port, "status", "Uploading A.HKN to FTP Server : host"));

  // A transfer that breaks: the warning, and the connection still closed.
  client.failPut = true;
  text = Run(false);
  EXPECT_EQ(text[6].rfind("WARNING : Archive upload failed :", 0), 0u);
  // Even after a failed put, the last call is quit.
  EXPECT_EQ(client.calls.back(), "quit");
  EXPECT_EQ(text.size(), 8u);  // no copy line

  // A port that is not a number fails the connection in a run.
  ini.WriteString("FTP", "Port", "x");
  // Port "x" makes the settings load fail, so the step reports that there was no connection rather
  // than a failed upload.
  text = Run(false);
  EXPECT_EQ(text[6].rfind("WARNING : Archive A.HKN upload failed - no FTP connection:", 0), 0u);
}

TEST_F(FtpStepTest, TestConnectionMessages) {
  // After a successful test the client is disconnected again.
  EXPECT_TRUE(ftp.TestConnection());
  EXPECT_EQ(port.Records().back().text, FtpUpload::TestSucceeded);
  EXPECT_FALSE(client.Connected());
  client.refuse = true;
  EXPECT_FALSE(ftp.TestConnection());
  EXPECT_EQ(port.Records().back().text, FtpUpload::TestFailed);
  ini.WriteString("FTP", "Port", "abc");
  EXPECT_FALSE(ftp.TestConnection());
  // A port that fails to parse shows the conversion error's own text to the user.
  EXPECT_EQ(port.Records().back().text, "'abc' is not a valid integer value");
}

}  // namespace
