// The login sequences, one for each way through an FTP proxy.

#include "remote/FtpConnection.h"

namespace remote {

// USER accepts 230 (no password wanted) and 331; PASS follows only on 331.
void FtpConnection::UserCommand(const std::string& name, const std::string& password) {
  if (SendCmd("USER " + name, {230, 331}).code == 331) SendCmd("PASS " + password, {230});
}

// The proxy's own login, only when a proxy user is set.
void FtpConnection::ProxyLogin() {
  if (!ProxyUserName.empty()) UserCommand(ProxyUserName, ProxyPassword);
}

void FtpConnection::Login() {
  using enum TFtpProxyType;
  switch (ProxyType) {
    case fpkNone:
      UserCommand(Username, Password);
      break;
    case fpkUserSite:
      ProxyLogin();
      UserCommand(Username + "@" + Host, Password);
      break;
    case fpkSite:
      ProxyLogin();
      SendCmd("SITE " + Host, {});
      UserCommand(Username, Password);
      break;
    case fpkOpen:
      ProxyLogin();
      SendCmd("OPEN " + Host, {});
      UserCommand(Username, Password);
      break;
    case fpkUserPass:
      UserCommand(Username + "@" + ProxyUserName + "@" + Host,
                  ProxyPassword.empty() ? Password : Password + "@" + ProxyPassword);
      break;
    case fpkTransparent:
      ProxyLogin();
      UserCommand(Username, Password);
      break;
  }
  LoginMessage = LastReply;
}

}  // namespace remote
