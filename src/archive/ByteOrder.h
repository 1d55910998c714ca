#pragma once
// Every multi-byte value in an archive is stored little-endian whatever the
// machine; the archive's records read and write them through archive::le.

#include "platform/ByteOrder.h"

namespace archive {
namespace le = platform::le;
}  // namespace archive
