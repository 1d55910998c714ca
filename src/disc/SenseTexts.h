#pragma once
// Readable texts for a failed command: the device's last error built from
// a request block's status, the sense key texts and the published
// descriptions of the additional sense codes, in capitals.

#include <cstdint>
#include <span>
#include <string>

namespace disc {

// The description of an ASC/ASCQ pair; nullptr when the table lacks it.
const char* AscDescription(std::uint8_t asc, std::uint8_t ascq);
// The description, or the two codes in decimal joined by "," when the table
// lacks the pair.
std::string AscText(std::uint8_t asc, std::uint8_t ascq);

// "CHECK CONDITION" refined from fixed-format sense bytes: the sense key's
// text (or the filemark, end-of-medium and length bits for key 0), then
// " (" + the ASC/ASCQ text + ")" when the sense has additional bytes.
// Empty for a response code of 0, "UNKNOWN" for one the layer cannot read.
std::string SenseText(std::span<const std::uint8_t> sense);

// The last error of a request block with this status: empty for pending
// and complete, the tables' texts for the rest.
std::string LastErrorText(std::uint8_t srbStatus, std::uint8_t haStat, std::uint8_t targStat,
                          std::span<const std::uint8_t> sense);

}  // namespace disc
