#pragma once
// How the login passes an FTP proxy. The settings store the index of the
// kind in the list "User Site", "Site", "Open", "User Pass", "Tansparent";
// "none" is chosen by a setting of its own.

namespace remote {

enum FtpProxyKind { fpkNone, fpkUserSite, fpkSite, fpkOpen, fpkUserPass, fpkTransparent };

}  // namespace remote
