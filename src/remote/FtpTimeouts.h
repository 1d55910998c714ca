#pragma once
// How long the FTP client waits for the other side before it gives up. A
// server that stops answering must never hang a backup run or a test, so
// every wait on the network is bounded; the client copies these as its
// defaults and tests shorten them.

#include <chrono>

namespace remote {

// Opening the control connection.
inline constexpr std::chrono::milliseconds FtpConnectTimeout{30'000};
// Every line of a reply, and every chunk sent on either connection.
inline constexpr std::chrono::milliseconds FtpReplyTimeout{60'000};
// The server's data connection to our listening socket after STOR.
inline constexpr std::chrono::milliseconds FtpDataConnectTimeout{60'000};

}  // namespace remote
