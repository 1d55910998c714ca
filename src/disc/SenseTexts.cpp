/*
 * Turns a request block's status, host adapter status, target status and sense bytes into the
 * capitalised texts that the device object keeps as its last error. LastErrorText chooses by block
 * status, then host adapter status, then target status. Only a target status of Good or
 * CheckCondition passes the sense bytes on to SenseText, which names the sense key and adds the
 * additional sense code's text from AscText.
 */
#include "disc/SenseTexts.h"

#include "disc/Srb.h"

namespace disc {

std::string AscText(std::uint8_t asc, std::uint8_t ascq) {
  // Example: for a pair the table lacks, ASC 0x24 and ASCQ 0 would give "36,0".
  if (const char* text = AscDescription(asc, ascq)) return text;
  return std::to_string(asc) + "," + std::to_string(ascq);
}

std::string SenseText(std::span<const std::uint8_t> sense) {
  // Bits 7 (valid) and 0 (deferred) do not change the layout.
  const std::uint8_t response = sense.empty() ? 0 : sense[0] & 0x7E;
  if (response == 0) return {};
  if (response != 0x70) return "UNKNOWN";
  // A missing byte reads as 0, so a short sense buffer still produces a text.
  const std::uint8_t flags = sense.size() > 2 ? sense[2] : 0;
  std::string text;
  switch (flags & 0x0F) {
    case 0:
      // For key 0 the filemark, end-of-medium and illegal-length bits are tested in that order,
      // and the first one set wins.
      if (flags & 0x80)
        text = "FILEMARK";
      else if (flags & 0x40)
        text = "END OF MEDIA";
      else if (flags & 0x20)
        text = "ILLEGAL LENGTH";
      else
        text = "NO ADDITIONAL SENSE INFORMATION";
      break;
    case 1:
      text = "RECOVERED ERROR";
      break;
    case 2:
      text = "NOT READY";
      break;
    case 3:
      text = "MEDIUM ERROR";
      break;
    case 4:
      text = "HARDWARE ERROR";
      break;
    case 5:
      text = "ILLEGAL REQUEST";
      break;
    case 6:
      text = "UNIT ATTENTION";
      break;
    case 7:
      text = "DATA PROTECT";
      break;
    case 8:
      text = "ERASE CHECK";
      break;
    case 10:
      text = "COPYABORTED";
      break;
    case 11:
      text = "ABORTED COMMAND";
      break;
    case 13:
      text = "VOLUME OVERFLOW";
      break;
    case 14:
      text = "MISCOMPARE";
      break;
    case 15:
      text = "RESERVED";
      break;
    default:
      text = "CHECK CONDITION";
      break;  // 9 and 12
  }
  // Byte 7 is the additional sense length; when it is zero the key text stands alone. Example: key
  // 5 with ASC 0x24 and ASCQ 0 gives "ILLEGAL REQUEST (" + AscText(0x24, 0) + ")".
  if (sense.size() > 7 && sense[7] != 0)
    text += " (" + AscText(sense.size() > 12 ? sense[12] : 0, sense.size() > 13 ? sense[13] : 0) + ")";
  return text;
}

std::string LastErrorText(std::uint8_t srbStatus, std::uint8_t haStat, std::uint8_t targStat,
                          std::span<const std::uint8_t> sense) {
  switch (srbStatus) {
    case ss::Pending:
    case ss::Comp:
      return {};
    // Both abort statuses are reported as a user abort, whether or not the abort itself worked.
    case ss::Abort:
    case ss::AbortFail:
      return "OPERATION ABORTED BY USER";
    case ss::Err:
      switch (haStat) {
        case hastat::Ok:
          switch (targStat) {
            // Good with an error status still reads the sense, which gives an empty text when the
            // response byte is zero.
            case targstat::Good:
            case targstat::CheckCondition:
              return SenseText(sense);
            case targstat::Busy:
              return "TARGET BUSY";
            case targstat::ReservationConflict:
              return "TARGET RESERVATION CONFLICT";
            case targstat::QueueFull:
              return "TARGET QUEUE FULL";
            default:
              return "UNKNOWN";
          }
        case hastat::Timeout:
          return "COMMAND TIMEOUT";
        case hastat::CommandTimeout:
          return "SRB TIMEOUT";
        case hastat::MessageReject:
          return "MESSAGE REJECT";
        case hastat::BusReset:
          return "BUS RESET";
        case hastat::ParityError:
          return "PARITY ERROR";
        case hastat::RequestSenseFailed:
          return "REQUEST SENSE FAILED";
        case hastat::SelectionTimeout:
          return "SELECTION TIMEOUT";
        case hastat::DataOverrun:
          return "DATA OVERRUN";
        case hastat::BusFree:
          return "UNEXPECTED BUS FREE";
        default:
          return "UNKNOWN";
      }
    case ss::InvalidCmd:
      return "INVALID REQUEST";
    case ss::InvalidHa:
      return "INVALID HOST ADAPTER";
    case ss::NoDevice:
      return "NO DEVICE";
    case ss::InvalidSrb:
      return "INVALID SRB";
    case ss::BufferAlign:
      return "BUFFER ALIGNMENT";
    case ss::AspiIsBusy:
      return "ASPI IS BUSY";
    case ss::BufferTooBig:
      return "BUFFER TOO BIG";
    default:
      return "UNKNOWN";
  }
}

}  // namespace disc
