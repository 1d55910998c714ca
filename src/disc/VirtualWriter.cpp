/*
 * Emulates a CD/DVD writer behind a SCSI command interface, keeping the disc's sectors in an image
 * file and its layout (medium, capacity, tracks, sessions, flags) in a key=value state file, with
 * the tray position in a separate drive file, all in one folder. Execute is the single entry
 * point: it rejects malformed commands, then applies any injected hang, per-opcode fault, busy or
 * not-ready condition, and hands the rest to Dispatch. Dispatch answers medium-independent
 * commands first and reaches the medium handlers only once MediumReady() holds. Test hooks and
 * Execute share mutex_, which Execute holds for the whole command, so handlers never run
 * concurrently. Written discs can be set aside as numbered disc-N files and swapped back in later.
 */
#include "disc/VirtualWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "disc/MmcCdb.h"

namespace disc {
namespace {

namespace fs = std::filesystem;
using platform::ScsiCommand;
using platform::ScsiResult;

// Unit of every address here: block N of the image starts at byte N * 2048, and capacities and
// track sizes count these blocks.
constexpr std::uint32_t Block = 2048;
// The lead-out and lead-in a closed CD session leaves before the next.
constexpr std::uint32_t FirstSessionGap = 11'400, LaterSessionGap = 6'900;
// Upper limits applied to SET CD SPEED and reported in the capabilities page.
constexpr std::uint16_t MaxReadKBs = 8'310, MaxWriteKBs = 5'540;
// Reported by READ BUFFER CAPACITY in bytes and by the capabilities page in kilobytes (2048).
constexpr std::uint32_t BufferBytes = 2 * 1024 * 1024;

// Sense codes of what the drive refuses.
constexpr ScsiResult::SenseCode NoMediumTrayOpen{0x02, 0x3A, 0x02}, NoMediumTrayClosed{0x02, 0x3A, 0x01},
    BecomingReady{0x02, 0x04, 0x01}, InvalidOpcode{0x05, 0x20, 0x00}, LbaOutOfRange{0x05, 0x21, 0x00},
    InvalidWriteAddress{0x05, 0x21, 0x02}, InvalidFieldInCdb{0x05, 0x24, 0x00}, InvalidFieldInList{0x05, 0x26, 0x00},
    IncompatibleMedium{0x05, 0x30, 0x00}, CannotFormat{0x05, 0x30, 0x06}, NotFormatted{0x05, 0x30, 0x10},
    RemovalPrevented{0x05, 0x53, 0x02}, ReadError{0x03, 0x11, 0x00}, WriteError{0x03, 0x0C, 0x00},
    ParameterLength{0x05, 0x1A, 0x00};

// Stores the low 16 bits big-endian, for example 0x1234 as 0x12 then 0x34. The vector must already
// be large enough, since nothing here grows it.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}
// Big-endian 32-bit store built from two 16-bit halves: 0x00012345 becomes 00 01 23 45.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v >> 16);
  Put16(b, at + 2, v & 0xFFFF);
}
// Yields 0 when the two bytes would run past the span, so a CDB or buffer too short for a field
// reads that field as zero.
std::uint32_t Get16(std::span<const std::uint8_t> b, std::size_t at) {
  return at + 1 < b.size() ? (std::uint32_t(b[at]) << 8) | b[at + 1] : 0;
}
// If only part of the field is in range, that 16-bit half comes back as zero.
std::uint32_t Get32(std::span<const std::uint8_t> b, std::size_t at) { return (Get16(b, at) << 16) | Get16(b, at + 2); }

// An address as minutes, seconds and frames, with the 2-second lead-in offset.
void PutMsf(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t lba) {
  // 75 frames per second and 4500 per minute, after adding the 150-frame offset. LBA 0 gives
  // 00:02:00, and LBA 359849 gives 359999 frames, which is 79:59:74.
  const std::uint32_t f = lba + 150;
  b[at] = static_cast<std::uint8_t>(f / 4500);
  b[at + 1] = static_cast<std::uint8_t>(f / 75 % 60);
  b[at + 2] = static_cast<std::uint8_t>(f % 75);
}

// The sense data REQUEST SENSE returns and CHECK CONDITION carries.
std::vector<std::uint8_t> FixedSense(ScsiResult::SenseCode s) {
  // Fixed-format sense: byte 0 is 0x70, the key goes in byte 2, the additional length of 10 in
  // byte 7 makes 18 bytes in total, and ASC/ASCQ go in bytes 12 and 13. A default SenseCode yields
  // sense that reports no error.
  std::vector<std::uint8_t> sense(18, 0);
  sense[0] = 0x70;
  sense[2] = s.key;
  sense[7] = 10;
  sense[12] = s.asc;
  sense[13] = s.ascq;
  return sense;
}

}  // namespace

// The trailing slash lets every path be formed by plain concatenation. A failure to create the
// folder is swallowed here and shows up later as a failed open. page05_ must hold the defaults
// before LoadState runs.
VirtualWriter::VirtualWriter(std::string folder) : folder_(std::move(folder)) {
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
  std::error_code ec;
  fs::create_directories(folder_, ec);
  page05_ = WriteParametersPage();
  LoadState();
}

// A command parked in the hang wait is released first. Its wait gives up the mutex, so the lock
// below can then be taken before the image is closed.
VirtualWriter::~VirtualWriter() {
  AbortPending();
  std::lock_guard lock(mutex_);
  if (image_ >= 0) ::close(image_);
}

std::string VirtualWriter::ImagePath() const { return folder_ + ImageName; }
std::string VirtualWriter::StatePath() const { return folder_ + StateName; }

// A 96-byte standard INQUIRY answer. Byte 4 is the additional length (96 - 5). The 28-byte
// identification at byte 8 fills the 8-byte vendor, 16-byte product and 4-byte revision fields in
// turn.
std::vector<std::uint8_t> VirtualWriter::InquiryData() {
  std::vector<std::uint8_t> d(96, 0);
  d[0] = 0x05;  // CD/DVD device
  d[1] = 0x80;  // removable medium
  d[2] = 0x05;
  d[3] = 0x32;
  d[4] = 91;
  const char* id = "VIRTUAL Backup Writer   1.00";
  std::memcpy(d.data() + 8, id, 28);
  return d;
}

// ---- state files --------------------------------------------------------

void VirtualWriter::LoadState() {
  // Only the exact line "tray=open" changes anything. A missing drive file, or any other line,
  // leaves trayOpen_ as it was, so callers that need a closed tray clear it themselves.
  std::ifstream drive(folder_ + DriveStateName);
  std::string line;
  while (std::getline(drive, line))
    if (line == "tray=open") trayOpen_ = true;
  // With no state file, disc_ keeps whatever it held before this call.
  std::ifstream in(StatePath());
  if (!in) return;
  Disc disc;
  bool known = false;
  while (std::getline(in, line)) {
    // Drops a trailing CR so a state file saved with CRLF line endings still matches the keys.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    // A medium name that VirtualMediumFromName does not know leaves `known` false, and the whole
    // file is then ignored.
    if (key == "medium") {
      if (auto m = VirtualMediumFromName(value)) disc.medium = *m, known = true;
    } else if (key == "capacity") {
      // The value must be numeric: std::stoul and std::stoi throw on anything else, and the
      // exception leaves LoadState.
      disc.capacity = static_cast<std::uint32_t>(std::stoul(value));
    } else if (key == "formatted") {
      disc.formatted = value == "1";
    } else if (key == "closedSessions") {
      disc.closedSessions = std::stoi(value);
    } else if (key == "finalized") {
      disc.finalized = value == "1";
    } else if (key == "track") {
      // Reads "start,size,session,closed,reserved" in the order SaveDisc writes them. The char
      // `comma` consumes each separator.
      Track t;
      int closed = 0;
      std::istringstream fields(value);
      char comma;
      fields >> t.start >> comma >> t.size >> comma >> t.session >> comma >> closed >> comma >> t.reserved;
      t.closed = closed != 0;
      disc.tracks.push_back(t);
    }
  }
  // Nothing is applied unless the medium was recognised, so a partly valid file cannot install a
  // disc of unknown kind.
  if (!known) return;
  // A missing or zero capacity falls back to the medium's default size.
  if (disc.capacity == 0) disc.capacity = InfoOf(disc.medium).capacity;
  disc_ = disc;
  OpenImage();
  // An open track ends where the image does: its writes went to the file
  // but not each one to the side file.
  if (Track* open = OpenTrack()) {
    struct stat st {};
    if (image_ >= 0 && ::fstat(image_, &st) == 0) {
      // The image length in whole blocks gives the open track's end. For example, a 10 MiB image
      // is 5120 blocks, so a track starting at 1000 has size 4120; an image that ends before the
      // track's start gives size 0.
      const auto blocks = static_cast<std::uint32_t>(st.st_size / Block);
      open->size = blocks > open->start ? blocks - open->start : 0;
    }
  }
}

void VirtualWriter::OpenImage() {
  if (image_ >= 0) ::close(image_);
  // O_CREAT turns a missing image into an empty file. On failure image_ stays -1, which every
  // later use tests.
  image_ = ::open(ImagePath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
}

// Does nothing without a disc. Otherwise it writes the keys LoadState reads, with one track= line
// per track in list order.
void VirtualWriter::SaveDisc() {
  if (!disc_) return;
  std::ostringstream out;
  out << "medium=" << Info().name << "\ncapacity=" << disc_->capacity << "\nformatted=" << (disc_->formatted ? 1 : 0)
      << "\nclosedSessions=" << disc_->closedSessions << "\nfinalized=" << (disc_->finalized ? 1 : 0) << '\n';
  for (const auto& t : disc_->tracks)
    out << "track=" << t.start << ',' << t.size << ',' << t.session << ',' << (t.closed ? 1 : 0) << ',' << t.reserved
        << '\n';
  // Replaced whole, so a crash leaves the old state or the new one.
  const std::string temporary = StatePath() + ".new";
  {
    // The inner block closes the stream, so the data is flushed before the rename replaces the old
    // file.
    std::ofstream file(temporary, std::ios::trunc);
    file << out.str();
  }
  std::error_code ec;
  // Rename errors go into ec and are not reported, so on failure the old state stays and the .new
  // file remains.
  fs::rename(temporary, StatePath(), ec);
}

// Overwritten in place, unlike SaveDisc.
void VirtualWriter::SaveDrive() {
  std::ofstream file(folder_ + DriveStateName, std::ios::trunc);
  file << (trayOpen_ ? "tray=open\n" : "tray=closed\n");
}

// ---- operations ---------------------------------------------------------

bool VirtualWriter::NewBlankDisc(VirtualMedium medium, std::uint32_t capacity) {
  // Public wrapper that takes the lock. NewBlankLocked exists for StartStop, which already runs
  // under Execute's lock.
  std::lock_guard lock(mutex_);
  return NewBlankLocked(medium, capacity);
}

// Moves the current image and state to the first free disc-N name and returns N. For example, with
// disc-1 and disc-2 already present it uses 3. It returns 0 when there is nothing to keep. disc_
// is left for the caller to replace.
int VirtualWriter::KeepDisc() {
  if (image_ >= 0) ::close(image_), image_ = -1;
  std::error_code ec;
  if (!fs::exists(StatePath()) && !fs::exists(ImagePath())) return 0;
  for (int n = 1;; ++n) {
    const std::string base = folder_ + "disc-" + std::to_string(n);
    // A number counts as taken if either of its two files exists, so a kept image and state never
    // get different numbers.
    if (fs::exists(base + ".img") || fs::exists(base + ".state")) continue;
    if (fs::exists(ImagePath())) fs::rename(ImagePath(), base + ".img", ec);
    if (fs::exists(StatePath())) fs::rename(StatePath(), base + ".state", ec);
    return n;
  }
}

// Builds the same name KeepDisc gives a kept image.
std::string VirtualWriter::KeptImagePath(int number) const {
  return folder_ + "disc-" + std::to_string(number) + ".img";
}

std::vector<std::string> VirtualWriter::KeptDiscImages(const std::string& image) {
  std::vector<std::string> kept;
  const auto slash = image.rfind('/');
  // Kept discs are only looked for beside an image with the drive's own image name; any other path
  // yields an empty list.
  if (image.substr(slash == std::string::npos ? 0 : slash + 1) != ImageName) return kept;
  const std::string folder = image.substr(0, slash == std::string::npos ? 0 : slash + 1);
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder.empty() ? "." : folder, ec)) {
    const std::string name = e.path().filename().string();
    // Accepts "disc-", then digits up to the ".img" suffix. For "disc-12.img" (11 characters), the
    // first non-digit from index 5 is at 7, which equals 11 - 4.
    if (name.size() > 8 && name.starts_with("disc-") && name.ends_with(".img") &&
        name.find_first_not_of("0123456789", 5) == name.size() - 4)
      kept.push_back(folder + name);
  }
  // Ordering by length first makes numeric order: disc-2 comes before disc-10.
  std::sort(kept.begin(), kept.end(), [](const std::string& a, const std::string& b) {
    return std::make_pair(a.size(), a) < std::make_pair(b.size(), b);
  });
  return kept;
}

bool VirtualWriter::LoadKeptDisc(int number) {
  std::lock_guard lock(mutex_);
  const std::string base = folder_ + "disc-" + std::to_string(number);
  // Only a kept disc with a state file can be loaded; otherwise nothing changes and the call
  // returns false.
  if (!fs::exists(base + ".state")) return false;
  // The two discs change places: the one in the drive takes the number of
  // the one put in.
  if (image_ >= 0) ::close(image_), image_ = -1;
  std::error_code ec;
  // A three-way exchange through the disc-swap names: the drive's files move aside, disc-N becomes
  // the drive's disc, and the set-aside files take the name disc-N. If the drive held no files,
  // those renames fail quietly and disc-N ends up with no files.
  const std::string aside = folder_ + "disc-swap";
  fs::rename(ImagePath(), aside + ".img", ec);
  fs::rename(StatePath(), aside + ".state", ec);
  fs::rename(base + ".img", ImagePath(), ec);
  fs::rename(base + ".state", StatePath(), ec);
  fs::rename(aside + ".img", base + ".img", ec);
  fs::rename(aside + ".state", base + ".state", ec);
  // Cleared so that a state file LoadState rejects leaves the drive empty instead of holding the
  // previous disc.
  disc_.reset();
  trayOpen_ = false;
  LoadState();
  // Set again after LoadState, because the drive file may have reopened the tray. The closed tray
  // is then saved.
  trayOpen_ = false;
  SaveDrive();
  return disc_.has_value();
}

bool VirtualWriter::NewBlankLocked(VirtualMedium medium, std::uint32_t capacity) {
  // The disc in the drive, if any, is kept as disc-N first, so the image opened below is a fresh
  // file for the new blank.
  KeepDisc();
  Disc disc;
  disc.medium = medium;
  // A capacity of 0 means the medium's default size.
  disc.capacity = capacity ? capacity : InfoOf(medium).capacity;
  // DVD-RAM and restricted-overwrite discs come formatted.
  disc.formatted = medium == VirtualMedium::DvdRam || medium == VirtualMedium::DvdRwRestricted;
  disc_ = disc;
  OpenImage();
  // On either failure, disc_ already holds the new blank but nothing has been saved and the tray
  // is left as it was.
  if (image_ < 0) return false;
  if (::ftruncate(image_, 0) != 0) return false;
  SaveDisc();
  trayOpen_ = false;
  SaveDrive();
  return true;
}

// Unlike START STOP UNIT, this ignores a removal lock and never swaps in a new blank.
void VirtualWriter::Eject() {
  std::lock_guard lock(mutex_);
  trayOpen_ = true;
  SaveDrive();
}

void VirtualWriter::Load() {
  std::lock_guard lock(mutex_);
  trayOpen_ = false;
  SaveDrive();
}

// Taken under the lock so every field comes from the same moment.
VirtualWriter::Status VirtualWriter::Describe() {
  std::lock_guard lock(mutex_);
  Status s;
  s.trayOpen = trayOpen_;
  s.hasDisc = disc_.has_value();
  if (disc_) {
    s.medium = disc_->medium;
    s.capacity = disc_->capacity;
    s.discStatus = DiscStatusCode();
    s.sessions = disc_->closedSessions;
    s.tracks = static_cast<int>(disc_->tracks.size());
    s.recorded = Recorded();
  }
  return s;
}

// The next `commands` commands other than INQUIRY fail with the becoming-ready sense. This is
// checked after the busy count.
void VirtualWriter::FailNotReady(int commands) {
  std::lock_guard lock(mutex_);
  notReady_ = commands;
}
// The next `commands` commands other than INQUIRY get BUSY status with no sense. This takes
// precedence over not-ready.
void VirtualWriter::FailBusy(int commands) {
  std::lock_guard lock(mutex_);
  busy_ = commands;
}
// Every READ(10) or WRITE(10) whose range covers this LBA fails until ClearFaults runs.
void VirtualWriter::FailMediumErrorAt(std::uint32_t lba) {
  std::lock_guard lock(mutex_);
  mediumErrorLba_ = lba;
}
// A WRITE(10) covering this LBA records the sector and then flips one bit of it on the image.
void VirtualWriter::CorruptAfterWrite(std::uint32_t lba) {
  std::lock_guard lock(mutex_);
  corruptLba_ = lba;
}
// The next n commands with this opcode fail with this sense. This is checked before busy and
// not-ready, and it applies to INQUIRY too.
void VirtualWriter::FailCommand(std::uint8_t opcode, int n, platform::ScsiResult::SenseCode sense) {
  std::lock_guard lock(mutex_);
  commandFaults_[opcode] = {n, sense};
}
// The count includes commands a fault answered, but not those rejected as malformed or the one
// that hung.
int VirtualWriter::CommandCount(std::uint8_t opcode) {
  std::lock_guard lock(mutex_);
  return commandCounts_[opcode];
}
void VirtualWriter::HangNextCommand() {
  std::lock_guard lock(mutex_);
  hangNext_ = true;
}
// Leaves the command counts and any command already parked in the hang.
void VirtualWriter::ClearFaults() {
  std::lock_guard lock(mutex_);
  notReady_ = busy_ = 0;
  commandFaults_.fill({});
  mediumErrorLba_.reset();
  corruptLba_.reset();
  hangNext_ = false;
}
// Does nothing unless a command is parked. The notify happens after the lock is released, so the
// woken command can take it at once.
void VirtualWriter::AbortPending() {
  {
    std::lock_guard lock(mutex_);
    if (!hanging_) return;
    released_ = true;
  }
  hangCv_.notify_all();
}

// ---- the medium's layout --------------------------------------------------

VirtualWriter::Track* VirtualWriter::OpenTrack() {
  // Only the last track can be open; every earlier one is closed.
  if (!disc_ || disc_->tracks.empty() || disc_->tracks.back().closed) return nullptr;
  return &disc_->tracks.back();
}

// Needs a disc loaded. A reservation counts even when less has been written.
std::uint32_t VirtualWriter::NextTrackStart() const {
  if (disc_->tracks.empty()) return 0;
  const Track& last = disc_->tracks.back();
  // For example, a CD-R track at 0 with size 10000, closed as the first session, puts the next
  // track at 10000 + 11400 = 21400.
  std::uint32_t next = last.start + std::max(last.size, last.reserved);
  // A CD session closed after this track leaves its lead-out and the next
  // lead-in before the next track.
  if (Info().cd && last.closed && last.session <= disc_->closedSessions)
    next += disc_->closedSessions == 1 ? FirstSessionGap : LaterSessionGap;
  return next;
}

// Inside an open track, the next block after its written part; otherwise the start the next track
// would get.
std::uint32_t VirtualWriter::NextWritable() {
  if (Track* open = OpenTrack()) return open->start + open->size;
  return NextTrackStart();
}

std::uint32_t VirtualWriter::Recorded() {
  if (!disc_) return 0;
  // Sequential media count track sizes, so reserved but unwritten blocks are not included. Other
  // media count whole blocks of the image file, and give 0 if it cannot be examined.
  if (Sequential()) {
    std::uint32_t total = 0;
    for (const auto& t : disc_->tracks) total += t.size;
    return total;
  }
  struct stat st {};
  if (image_ < 0 || ::fstat(image_, &st) != 0) return 0;
  return static_cast<std::uint32_t>(st.st_size / Block);
}

// Values go into the low two bits of the disc-information status byte: 0 for an empty disc, 1 for
// one still open to writing, and 2 for a finalized sequential disc or a formatted rewritable one.
int VirtualWriter::DiscStatusCode() {
  if (!Sequential()) return disc_->formatted ? 2 : 0;
  if (disc_->finalized) return 2;
  return disc_->tracks.empty() ? 0 : 1;
}

// ---- commands -------------------------------------------------------------

ScsiResult VirtualWriter::Check(Sense sense) {
  ScsiResult r;
  r.status = platform::scsi_status::CheckCondition;
  r.sense = FixedSense(sense);
  return r;
}

// Copies as much of the answer as fits, zeroes the rest of the buffer and reports the unused part
// as residual. For example, a 252-byte buffer with a 36-byte answer gives a residual of 216; a
// longer answer is cut off with residual 0.
ScsiResult VirtualWriter::Good(std::span<std::uint8_t> out, const std::vector<std::uint8_t>& answer) {
  ScsiResult r;
  const std::size_t n = std::min(out.size(), answer.size());
  std::copy_n(answer.begin(), n, out.begin());
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), 0);
  r.residual = out.size() - n;
  return r;
}

// False while the next command is set to hang or one is already hanging.
bool VirtualWriter::AnswersAtOnce() {
  std::lock_guard lock(mutex_);
  return !hangNext_ && !hanging_;
}

ScsiResult VirtualWriter::Execute(const ScsiCommand& command) {
  // Malformed commands are rejected before the lock is taken, and they are not counted.
  if (ScsiCommandProblem(command)) {
    ScsiResult r;
    r.transportError = platform::ScsiTransportError::BadCommand;
    return r;
  }
  std::unique_lock lock(mutex_);
  if (hangNext_) {
    // The command that never completes: held until someone gives up on it.
    hangNext_ = false;
    hanging_ = true;
    released_ = false;
    // The wait releases the mutex, so other calls, including AbortPending, can proceed. The
    // command then ends as a transport timeout with no SCSI status.
    hangCv_.wait(lock, [this] { return released_; });
    hanging_ = false;
    ScsiResult r;
    r.transportError = platform::ScsiTransportError::TimedOut;
    return r;
  }
  // Counted before any fault applies, so CommandCount includes failed attempts.
  const std::uint8_t opcode = command.cdb[0];
  ++commandCounts_[opcode];
  if (CommandFault& fault = commandFaults_[opcode]; fault.left > 0) {
    --fault.left;
    // A faulted REQUEST SENSE completes with the fault's sense as its data instead of failing
    // itself.
    if (opcode == op::RequestSense) return Good(command.data, FixedSense(fault.sense));
    return Check(fault.sense);
  }
  // INQUIRY bypasses the busy and not-ready conditions, and their counters are left untouched by
  // it.
  if (opcode != op::Inquiry) {
    if (busy_ > 0) {
      --busy_;
      ScsiResult r;
      r.status = platform::scsi_status::Busy;
      return r;
    }
    if (notReady_ > 0) {
      --notReady_;
      if (opcode == op::RequestSense) return Good(command.data, FixedSense(BecomingReady));
      return Check(BecomingReady);
    }
  }
  return Dispatch(command);
}

ScsiResult VirtualWriter::Dispatch(const ScsiCommand& c) {
  const std::uint8_t opcode = c.cdb[0];
  // The ASCQ differs between an open tray and a closed, empty one.
  const Sense noMedium = trayOpen_ ? NoMediumTrayOpen : NoMediumTrayClosed;
  switch (opcode) {
    case op::Inquiry:
      return Good(c.data, InquiryData());
    case op::RequestSense:
      // With a medium ready, the sense returned reports no error.
      return Good(c.data, FixedSense(MediumReady() ? Sense{} : noMedium));
    case op::ModeSense10:
      return ModeSense(c);
    case op::ModeSelect10:
      return ModeSelect(c);
    case op::GetConfiguration:
      return GetConfiguration(c);
    case op::StartStopUnit:
      return StartStop(c);
    case op::PreventAllowMediumRemoval:
      // Only bit 0 of byte 4 counts. The lock affects eject through START STOP UNIT, not Eject().
      prevent_ = (c.cdb[4] & 1) != 0;
      return {};
    case op::SetCdSpeed: {
      // 0xFFFF or any value over the limit means the maximum; for example, a read speed of 10000
      // becomes 8310. A 0 is stored as 0, and CapabilitiesPage then reports the maximum.
      auto clamp = [](std::uint32_t v, std::uint16_t max) {
        return static_cast<std::uint16_t>(v == 0xFFFF || v > max ? max : v);
      };
      readSpeed_ = clamp(Get16(c.cdb, 2), MaxReadKBs);
      writeSpeed_ = clamp(Get16(c.cdb, 4), MaxWriteKBs);
      return {};
    }
    case op::SetStreaming:
      // Only the parameter list length in bytes 9-10 and the buffer size are checked against one
      // descriptor; the descriptor itself is ignored.
      if (Get16(c.cdb, 9) < mmc::PerformanceDescriptorLength || c.data.size() < mmc::PerformanceDescriptorLength)
        return Check(ParameterLength);
      return {};
    case op::ReadBufferCapacity: {
      // Data length 10, then the buffer size and the blank space in it, both 2 MiB, so the buffer
      // always appears empty.
      std::vector<std::uint8_t> a(12, 0);
      Put16(a, 0, 10);
      Put32(a, 4, BufferBytes);
      Put32(a, 8, BufferBytes);
      return Good(c.data, a);
    }
    case op::RezeroUnit:
      return {};
    default:
      break;
  }
  // Without a medium, commands that need one fail with the no-medium sense, and any other opcode
  // fails as unknown.
  if (!MediumReady()) {
    static constexpr std::uint8_t known[] = {op::TestUnitReady,        op::FormatUnit,     op::ReadFormatCapacities,
                                             op::ReadCapacity,         op::Read10,         op::Write10,
                                             op::SynchronizeCache,     op::ReadTocPmaAtip, op::ReadDiscInformation,
                                             op::ReadTrackInformation, op::ReserveTrack,   op::SendOpcInformation,
                                             op::CloseTrackSession,    op::Blank,          op::SendDvdStructure};
    if (std::find(std::begin(known), std::end(known), opcode) == std::end(known)) return Check(InvalidOpcode);
    return Check(noMedium);
  }
  switch (opcode) {
    case op::TestUnitReady:
      return {};
    case op::Read10:
      return Read10(c);
    case op::Write10:
      return Write10(c);
    case op::SynchronizeCache:
      // WRITE(10) saves the state only when it opens a track, so this is where a growing track's
      // size reaches the state file.
      if (image_ >= 0) ::fdatasync(image_);
      SaveDisc();
      return {};
    case op::ReadDiscInformation:
      return ReadDiscInformation(c);
    case op::ReadTrackInformation:
      return ReadTrackInformation(c);
    case op::ReadTocPmaAtip:
      return ReadToc(c);
    case op::ReadCapacity:
      return ReadCapacity(c);
    case op::ReadFormatCapacities:
      return ReadFormatCapacities(c);
    case op::CloseTrackSession:
      return CloseTrackSession(c);
    case op::Blank:
      return Blank(c);
    case op::FormatUnit:
      return FormatUnit(c);
    case op::ReserveTrack:
      return ReserveTrack(c);
    case op::SendOpcInformation:
      return {};
    case op::SendDvdStructure:
      // Accepted and ignored on DVD media.
      if (Info().cd) return Check(IncompatibleMedium);
      return {};
    default:
      return Check(InvalidOpcode);
  }
}

// Bits 0-1 of byte 4: 2 ejects, 3 loads, and 0 or 1 do nothing.
ScsiResult VirtualWriter::StartStop(const ScsiCommand& c) {
  const std::uint8_t v = c.cdb[4] & 3;
  if (v == 2) {  // eject
    if (prevent_) return Check(RemovalPrevented);
    trayOpen_ = true;
    SaveDrive();
  } else if (v == 3) {  // load
    // A written disc taken out of the open tray, and the tray closed: the
    // user has put a new blank of the same kind in. The written disc is
    // kept as disc-N.img, so a set of discs can be read back one by one.
    if (trayOpen_ && disc_ && Recorded() > 0) {
      const Disc taken = *disc_;
      // NewBlankLocked closes the tray and saves the drive file itself. On failure, the tray is
      // left open.
      if (!NewBlankLocked(taken.medium, taken.capacity)) return Check(NoMediumTrayClosed);
    }
    trayOpen_ = false;
    SaveDrive();
  }
  return {};
}

ScsiResult VirtualWriter::Read10(const ScsiCommand& c) {
  // LBA in bytes 2-5, block count in bytes 7-8. The buffer must hold count * 2048 bytes; any extra
  // is reported as residual.
  const std::uint32_t lba = Get32(c.cdb, 2), count = Get16(c.cdb, 7);
  if (c.data.size() < std::size_t(count) * Block) return Check(InvalidFieldInCdb);
  // 64-bit sum, so a large LBA plus count cannot wrap past the capacity check.
  if (std::uint64_t(lba) + count > disc_->capacity) return Check(LbaOutOfRange);
  if (mediumErrorLba_ && *mediumErrorLba_ >= lba && *mediumErrorLba_ < lba + count) return Check(ReadError);
  // Only what was recorded can be read back: a track's written blocks, or
  // any block of a formatted rewritable disc (unwritten ones read as zeros).
  bool readable;
  if (Sequential()) {
    // The whole range must lie within the written part of a single track. A read that spans two
    // tracks, or reaches into a gap or reservation, is refused. A zero count passes.
    readable = std::any_of(disc_->tracks.begin(), disc_->tracks.end(),
                           [&](const Track& t) { return lba >= t.start && lba + count <= t.start + t.size; });
  } else {
    readable = disc_->formatted;
  }
  if (!readable && count > 0) return Check(LbaOutOfRange);
  const std::size_t bytes = std::size_t(count) * Block;
  // Zeroed first, so blocks beyond the end of the image read as zeros; a short pread is not an
  // error.
  std::fill_n(c.data.begin(), bytes, 0);
  if (count > 0) {
    const ssize_t got = ::pread(image_, c.data.data(), bytes, static_cast<off_t>(lba) * Block);
    if (got < 0) return Check(ReadError);
  }
  ScsiResult r;
  r.residual = c.data.size() - bytes;
  return r;
}

ScsiResult VirtualWriter::Write10(const ScsiCommand& c) {
  const std::uint32_t lba = Get32(c.cdb, 2), count = Get16(c.cdb, 7);
  if (c.data.size() < std::size_t(count) * Block) return Check(InvalidFieldInCdb);
  if (std::uint64_t(lba) + count > disc_->capacity) return Check(LbaOutOfRange);
  if (mediumErrorLba_ && *mediumErrorLba_ >= lba && *mediumErrorLba_ < lba + count) return Check(WriteError);
  // The test-write bit is bit 4 of byte 2 of the stored Write Parameters page. Test writes add to
  // testWritten_, so after a 32-block test write at NWA 100 the next one must start at 132.
  // ModeSelect resets the counter.
  const bool testWrite = (page05_[2] & 0x10) != 0;
  if (Sequential()) {
    // A test write moves on as a real one would, on paper only.
    if (disc_->finalized || lba != NextWritable() + (testWrite ? testWritten_ : 0)) return Check(InvalidWriteAddress);
  } else if (!disc_->formatted) {
    return Check(NotFormatted);
  }
  // A test write goes through every check and records nothing.
  if (testWrite) testWritten_ += count;
  // A zero-length write passes all checks and changes nothing.
  if (testWrite || count == 0) return {};
  const std::size_t bytes = std::size_t(count) * Block;
  if (::pwrite(image_, c.data.data(), bytes, static_cast<off_t>(lba) * Block) != static_cast<ssize_t>(bytes))
    return Check(WriteError);
  // The flipped bit is bit 0 of the first byte of that sector, taken from the data just written.
  if (corruptLba_ && *corruptLba_ >= lba && *corruptLba_ < lba + count) {
    // One bit of the sector turns over after it was recorded.
    const std::uint8_t changed = static_cast<std::uint8_t>(c.data[(*corruptLba_ - lba) * Block] ^ 1);
    if (::pwrite(image_, &changed, 1, static_cast<off_t>(*corruptLba_) * Block) != 1) return Check(WriteError);
  }
  // On sequential media, the first write with no open track starts a new track in the next session
  // at that LBA, which the check above requires to be NextWritable(). Later writes only grow the
  // open track in memory.
  if (Sequential()) {
    Track* open = OpenTrack();
    if (!open) {
      Track t;
      t.start = lba;
      t.session = disc_->closedSessions + 1;
      disc_->tracks.push_back(t);
      open = &disc_->tracks.back();
      open->size = count;
      // Saved at once, so a state file read later knows the track exists. LoadState then sizes it
      // from the image.
      SaveDisc();
    } else {
      open->size += count;
    }
  }
  return {};
}

ScsiResult VirtualWriter::CloseTrackSession(const ScsiCommand& c) {
  // Function code in bits 0-2 of byte 2: 1 closes the track, and 2, 5 and 6 also close the
  // session.
  const std::uint8_t function = c.cdb[2] & 7;
  if (!Sequential()) return {};  // rewritable discs have nothing to close
  auto closeTrack = [&] {
    Track* open = OpenTrack();
    if (!open) return;
    // A track with nothing written and nothing reserved is dropped instead of being recorded as
    // closed.
    if (open->size == 0 && open->reserved == 0)
      disc_->tracks.pop_back();
    else
      open->closed = true;
  };
  switch (function) {
    case 1:
      closeTrack();
      break;
    case 2:
    case 5:
    case 6: {
      closeTrack();
      const bool anyInOpenSession = std::any_of(disc_->tracks.begin(), disc_->tracks.end(),
                                                [&](const Track& t) { return t.session > disc_->closedSessions; });
      // With no track in the open session there is nothing to close: the session count stays the
      // same, though the state is still saved.
      if (!anyInOpenSession) break;
      ++disc_->closedSessions;
      // The multi-session field of the Write Parameters page decides
      // whether the disc takes another session; finalising closes it. A
      // DVD+R has close functions of its own for that.
      const bool nextSessionAllowed = disc_->medium == VirtualMedium::DvdPlusR || (page05_[3] & 0xC0) == 0xC0;
      // With the default page (byte 3 = 0x04, multi-session bits clear), closing a CD-R session
      // finalizes the disc; function 5 or 6 always finalizes it.
      if (function != 2 || !nextSessionAllowed) disc_->finalized = true;
      break;
    }
    default:
      return Check(InvalidFieldInCdb);
  }
  SaveDisc();
  return {};
}

ScsiResult VirtualWriter::Blank(const ScsiCommand& c) {
  const bool blankable = disc_->medium == VirtualMedium::CdRw || disc_->medium == VirtualMedium::DvdRwSequential ||
                         disc_->medium == VirtualMedium::DvdRwRestricted;
  if (!blankable) return Check(IncompatibleMedium);
  // Only blanking types 0 and 1 in bits 0-2 of byte 1 are accepted.
  if ((c.cdb[1] & 7) > 1) return Check(InvalidFieldInCdb);
  // A blanked restricted-overwrite disc goes back to sequential recording.
  if (disc_->medium == VirtualMedium::DvdRwRestricted) disc_->medium = VirtualMedium::DvdRwSequential;
  // Every form of blanking clears the whole layout and empties the image.
  disc_->tracks.clear();
  disc_->closedSessions = 0;
  disc_->finalized = false;
  disc_->formatted = false;
  // If truncation fails, the layout is already cleared in memory but not saved.
  if (image_ >= 0 && ::ftruncate(image_, 0) != 0) return Check(WriteError);
  SaveDisc();
  return {};
}

ScsiResult VirtualWriter::FormatUnit(const ScsiCommand& c) {
  // FmtData (bit 4 of byte 1) is required, along with at least a 4-byte list header and an 8-byte
  // descriptor. The format type is bits 2-7 of byte 8.
  if ((c.cdb[1] & 0x10) == 0 || c.data.size() < 12) return Check(InvalidFieldInCdb);
  const std::uint8_t type = c.data[8] >> 2;
  const VirtualMedium m = disc_->medium;
  bool ok = false;
  // Each medium accepts only certain types. Some mismatches fail as an invalid list, and any other
  // combination fails as cannot-format.
  if (m == VirtualMedium::DvdPlusRw && (type == 0x26 || type == 0x00))
    ok = true;
  else if (m == VirtualMedium::DvdRam && (type == 0x00 || type == 0x01))
    ok = true;
  else if (m == VirtualMedium::DvdRam)
    return Check(InvalidFieldInList);  // a DVD+RW format type: the drive rejects the list
  else if ((m == VirtualMedium::DvdRwSequential || m == VirtualMedium::DvdRwRestricted) &&
           (type == 0x10 || type == 0x15 || (type == 0x13 && m == VirtualMedium::DvdRwRestricted)))
    ok = true;
  else if (m == VirtualMedium::DvdRwSequential && type == 0x13)
    return Check(InvalidFieldInList);
  if (!ok) return Check(CannotFormat);
  // Reformatting a restricted-overwrite disc keeps its image. Only the sequential-to-restricted
  // change empties it.
  if (m == VirtualMedium::DvdRwSequential) {
    // Formatting turns a sequential DVD-RW into a restricted-overwrite one.
    disc_->medium = VirtualMedium::DvdRwRestricted;
    disc_->tracks.clear();
    disc_->closedSessions = 0;
    disc_->finalized = false;
    if (image_ >= 0 && ::ftruncate(image_, 0) != 0) return Check(WriteError);
  }
  disc_->formatted = true;
  SaveDisc();
  return {};
}

ScsiResult VirtualWriter::ReserveTrack(const ScsiCommand& c) {
  // A reservation is only made on sequential media that are not finalized and have no open track.
  if (!Sequential() || disc_->finalized || OpenTrack()) return Check(InvalidFieldInCdb);
  const std::uint32_t blocks = Get32(c.cdb, 5);
  const std::uint32_t start = NextTrackStart();
  // The block count is in bytes 5-8 and must be nonzero and fit. For example, reserving 1000
  // blocks on an empty disc creates an open track at 0 with size 0, and the next track would start
  // at 1000.
  if (blocks == 0 || std::uint64_t(start) + blocks > disc_->capacity) return Check(InvalidFieldInCdb);
  Track t;
  t.start = start;
  t.session = disc_->closedSessions + 1;
  t.reserved = blocks;
  disc_->tracks.push_back(t);
  SaveDisc();
  return {};
}

// 34 bytes with a length field of 32. Byte 2 packs the erasable flag (0x10), the session state in
// bits 2-3 and the disc status in bits 0-1.
ScsiResult VirtualWriter::ReadDiscInformation(const ScsiCommand& c) {
  std::vector<std::uint8_t> a(34, 0);
  Put16(a, 0, 32);
  const int status = DiscStatusCode();
  int sessionState = 0, sessions = 1, firstInLast = 1, lastInLast = 1;
  const int trackCount = static_cast<int>(disc_->tracks.size());
  if (Sequential()) {
    if (disc_->finalized) {
      sessionState = 3;
      sessions = disc_->closedSessions;
      lastInLast = trackCount;
      firstInLast = lastInLast;
      // Walks back over the tracks of the last session. For example, tracks in sessions 1, 1, 2
      // with two closed sessions give last 3 and first 3.
      for (int i = trackCount - 1; i >= 0 && disc_->tracks[i].session == sessions; --i) firstInLast = i + 1;
    } else {
      // The open session: its tracks so far and the invisible one after them.
      sessions = disc_->closedSessions + 1;
      // For example, with one closed track in session 1 and one closed session, the open session 2
      // has no tracks yet: its state is 0, and both first and last point at track 2, the invisible
      // one.
      const bool started = trackCount > 0 && disc_->tracks.back().session == sessions;
      sessionState = started ? 1 : 0;
      firstInLast = trackCount + 1;
      for (int i = trackCount - 1; i >= 0 && disc_->tracks[i].session == sessions; --i) firstInLast = i + 1;
      // Without an open track, the invisible track after the written ones counts as the last.
      lastInLast = OpenTrack() ? trackCount : trackCount + 1;
    }
  } else if (disc_->formatted) {
    sessionState = 3;
  }
  a[2] = static_cast<std::uint8_t>((Info().erasable ? 0x10 : 0) | (sessionState << 2) | status);
  a[3] = 1;
  a[4] = static_cast<std::uint8_t>(sessions);
  a[5] = static_cast<std::uint8_t>(firstInLast);
  a[6] = static_cast<std::uint8_t>(lastInLast);
  // High bytes of the session and track numbers.
  a[9] = static_cast<std::uint8_t>(sessions >> 8);
  a[10] = static_cast<std::uint8_t>(firstInLast >> 8);
  a[11] = static_cast<std::uint8_t>(lastInLast >> 8);
  if (Info().cd) {
    a[8] = 0x20;  // CD-ROM XA
    // For an unfinished CD, bytes 17-19 hold the next session's start and bytes 21-23 the
    // capacity, both as MSF. A finalized CD has all eight bytes set to 0xFF.
    if (status != 2) {
      a[16] = 0;
      PutMsf(a, 17, NextTrackStart());
      PutMsf(a, 21, disc_->capacity);
    } else {
      std::fill(a.begin() + 16, a.begin() + 24, 0xFF);
    }
  }
  return Good(c.data, a);
}

ScsiResult VirtualWriter::ReadTrackInformation(const ScsiCommand& c) {
  // Address type in bits 0-1 of byte 1: 0 means the number in bytes 2-5 is an LBA, and 1 means it
  // is a track number, with 0xFF standing for the invisible or open track.
  const std::uint8_t addressType = c.cdb[1] & 3;
  std::uint32_t number = Get32(c.cdb, 2);
  const std::uint32_t count = static_cast<std::uint32_t>(disc_->tracks.size());
  std::vector<std::uint8_t> a(36, 0);
  Put16(a, 0, 34);
  auto fill = [&](std::uint32_t track, int session, std::uint32_t start, std::uint32_t size, std::uint32_t nwa,
                  bool nwaValid, std::uint32_t freeBlocks, std::uint32_t recorded, bool blank) {
    a[2] = static_cast<std::uint8_t>(track);
    a[3] = static_cast<std::uint8_t>(session);
    a[5] = 0x04;  // data track, recorded uninterrupted
    // Bit 6 marks a blank track. Byte 7 has bit 0 set when a next writable address is given at
    // byte 12, and bit 1 when a last recorded address is given at byte 28.
    a[6] = static_cast<std::uint8_t>((blank ? 0x40 : 0) | 0x01);
    a[7] = static_cast<std::uint8_t>((nwaValid ? 1 : 0) | (recorded ? 2 : 0));
    Put32(a, 8, start);
    Put32(a, 12, nwaValid ? nwa : 0);
    Put32(a, 16, freeBlocks);
    Put32(a, 24, size);
    Put32(a, 28, recorded ? start + recorded - 1 : 0);
    a[32] = static_cast<std::uint8_t>(track >> 8);
    a[33] = static_cast<std::uint8_t>(session >> 8);
  };
  if (!Sequential()) {
    // A non-sequential disc shows a single track over its whole capacity. It is addressed as track
    // 1, as 0xFF, or by any LBA below the capacity.
    if (!(addressType == 1 && (number == 1 || number == 0xFF)) && !(addressType == 0 && number < disc_->capacity))
      return Check(InvalidFieldInCdb);
    const std::uint32_t recorded = Recorded();
    // A next writable address is given only when the disc is formatted, and the free space is what
    // Recorded() leaves.
    fill(1, 1, 0, disc_->capacity, recorded, disc_->formatted, disc_->capacity - std::min(recorded, disc_->capacity),
         recorded, recorded == 0);
    if (disc_->medium != VirtualMedium::DvdRam) {
      // Except on DVD-RAM, the track is described as fixed packets, with the packet size at byte
      // 20.
      a[6] |= 0x30;  // fixed packets of 16 blocks
      Put32(a, 20, 16);
    }
    return Good(c.data, a);
  }
  if (addressType == 0) {
    // By address: the track that holds it, else the invisible one.
    std::uint32_t found = count + 1;
    for (std::uint32_t i = 0; i < count; ++i) {
      const Track& t = disc_->tracks[i];
      // A reservation counts as part of its track. An LBA outside every track resolves to the
      // invisible track, number count + 1.
      if (number >= t.start && number < t.start + std::max(t.size, t.reserved)) found = i + 1;
    }
    number = found;
  } else if (addressType == 1 && number == 0xFF) {
    // 0xFF selects the open track if there is one; otherwise the invisible track.
    number = count + (OpenTrack() ? 0 : 1);
  } else if (addressType != 1) {
    return Check(InvalidFieldInCdb);
  }
  if (number >= 1 && number <= count) {
    const Track& t = disc_->tracks[number - 1];
    if (t.closed) {
      // A closed track has no next writable address and no free space. Its size includes any
      // reservation.
      fill(number, t.session, t.start, std::max(t.size, t.reserved), 0, false, 0, t.size, t.size == 0);
    } else {
      const std::uint32_t nwa = t.start + t.size;
      // An open track runs to the end of its reservation, or to the disc's capacity if it has
      // none. For example, a track at 0 with 300 blocks written on a CD-R gives NWA 300, size
      // 359849 and 359549 free blocks.
      const std::uint32_t end = t.reserved ? t.start + t.reserved : disc_->capacity;
      fill(number, t.session, t.start, end - t.start, nwa, true, end - nwa, t.size, t.size == 0);
    }
    return Good(c.data, a);
  }
  // The invisible track exists only while the disc is unfinished and no track is open; any other
  // number is an error.
  if (number == count + 1 && !disc_->finalized && !OpenTrack()) {
    const std::uint32_t start = NextTrackStart();
    const std::uint32_t freeBlocks = start < disc_->capacity ? disc_->capacity - start : 0;
    fill(number, disc_->closedSessions + 1, start, freeBlocks, start, true, freeBlocks, 0, true);
    return Good(c.data, a);
  }
  return Check(InvalidFieldInCdb);
}

ScsiResult VirtualWriter::ReadToc(const ScsiCommand& c) {
  // The MSF bit is bit 1 of byte 1 and the format is the low nibble of byte 2.
  const bool msf = (c.cdb[1] & 2) != 0;
  const std::uint8_t format = c.cdb[2] & 0x0F;
  auto address = [&](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t lba) {
    if (msf) {
      b[at] = 0;
      PutMsf(b, at + 1, lba);
    } else {
      Put32(b, at, lba);
    }
  };
  if (format == 4) {  // ATIP: CD media only
    if (!Info().cd) return Check(InvalidFieldInCdb);
    std::vector<std::uint8_t> a(28, 0);
    Put16(a, 0, 26);
    a[4] = 0x50;
    // Bit 6 is set for an erasable disc.
    a[6] = static_cast<std::uint8_t>(0x80 | (Info().erasable ? 0x40 : 0));
    // Lead-in start 97:26:66, as most 80-minute blanks say.
    a[8] = 97, a[9] = 26, a[10] = 66;
    // The capacity is reported as the last possible lead-out start.
    PutMsf(a, 12, disc_->capacity);
    a[11] = 0, a[15] = 0;
    return Good(c.data, a);
  }
  // Only closed tracks appear in the TOC, so an open track is not listed yet.
  std::vector<const Track*> closed;
  for (const auto& t : disc_->tracks)
    if (t.closed) closed.push_back(&t);
  // A rewritable disc shows one track over what has been written.
  const Track whole{0, Recorded(), 1, true, 0};
  // A formatted rewritable disc instead shows one track from 0 over its recorded blocks.
  if (!Sequential() && disc_->formatted) closed = {&whole};
  // A disc with nothing closed has no TOC to return.
  if (closed.empty()) return Check(InvalidFieldInCdb);
  std::vector<std::uint8_t> a(4, 0);
  if (format == 1) {  // session information
    a.resize(12, 0);
    Put16(a, 0, 10);
    a[2] = 1;
    // The first track whose session matches the last listed session is reported. When the list
    // holds no track of that session, as with the synthetic rewritable track, track 1 and LBA 0
    // are used.
    const int lastSession = closed.back()->session;
    a[3] = static_cast<std::uint8_t>(lastSession);
    std::uint32_t first = 0;
    for (std::size_t i = 0; i < disc_->tracks.size(); ++i)
      if (disc_->tracks[i].session == lastSession) {
        first = static_cast<std::uint32_t>(i + 1);
        break;
      }
    a[5] = 0x14;
    a[6] = static_cast<std::uint8_t>(first ? first : 1);
    address(a, 8, disc_->tracks.empty() ? 0 : disc_->tracks[(first ? first : 1) - 1].start);
    return Good(c.data, a);
  }
  // Only the TOC (0), session (1) and ATIP (4) formats are served.
  if (format != 0) return Check(InvalidFieldInCdb);
  a[2] = 1;
  a[3] = static_cast<std::uint8_t>(closed.size());
  for (std::size_t i = 0; i < closed.size(); ++i) {
    std::vector<std::uint8_t> d(8, 0);
    d[1] = 0x14;
    d[2] = static_cast<std::uint8_t>(i + 1);
    address(d, 4, closed[i]->start);
    a.insert(a.end(), d.begin(), d.end());
  }
  std::vector<std::uint8_t> leadOut(8, 0);
  leadOut[1] = 0x14;
  leadOut[2] = 0xAA;
  // The lead-out follows the last closed track's written blocks, not its reservation. A track at 0
  // with size 1000 gives lead-out 1000, which is 00:15:25 in MSF.
  address(leadOut, 4, closed.back()->start + closed.back()->size);
  a.insert(a.end(), leadOut.begin(), leadOut.end());
  // The length field excludes its own two bytes.
  Put16(a, 0, static_cast<std::uint32_t>(a.size() - 2));
  return Good(c.data, a);
}

ScsiResult VirtualWriter::ReadCapacity(const ScsiCommand& c) {
  std::vector<std::uint8_t> a(8, 0);
  std::uint32_t last = 0;
  // The last readable LBA: capacity - 1 on a formatted rewritable disc, otherwise the end of the
  // last track with data. With no such track it is 0.
  if (!Sequential() && disc_->formatted) {
    last = disc_->capacity - 1;
  } else {
    for (const auto& t : disc_->tracks)
      if (t.size) last = t.start + t.size - 1;
  }
  Put32(a, 0, last);
  Put32(a, 4, Block);
  return Good(c.data, a);
}

ScsiResult VirtualWriter::ReadFormatCapacities(const ScsiCommand& c) {
  std::vector<std::uint8_t> a(4, 0);
  auto descriptor = [&](std::uint32_t blocks, std::uint8_t byte4, std::uint32_t parameter) {
    std::vector<std::uint8_t> d(8, 0);
    Put32(d, 0, blocks);
    d[4] = byte4;
    d[5] = static_cast<std::uint8_t>(parameter >> 16);
    d[6] = static_cast<std::uint8_t>(parameter >> 8);
    d[7] = static_cast<std::uint8_t>(parameter);
    a.insert(a.end(), d.begin(), d.end());
  };
  // The first descriptor gives the current capacity, with byte 4 set to 2 when the disc is
  // formatted and 1 when it is not. The rest list the format types FormatUnit accepts for the
  // medium, with each type in bits 2-7 of byte 4.
  const bool formatted = !Sequential() && disc_->formatted;
  descriptor(disc_->capacity, formatted ? 0x02 : 0x01, Block);
  switch (disc_->medium) {
    case VirtualMedium::DvdPlusRw:
      descriptor(disc_->capacity, 0x26 << 2, 0);
      break;
    case VirtualMedium::DvdRam:
      descriptor(disc_->capacity, 0x00, Block);
      break;
    case VirtualMedium::DvdRwSequential:
      descriptor(disc_->capacity, 0x10 << 2, 16);
      descriptor(disc_->capacity, 0x15 << 2, 16);
      break;
    case VirtualMedium::DvdRwRestricted:
      descriptor(disc_->capacity, 0x10 << 2, 16);
      // Listed with 0 blocks, unlike the other types.
      descriptor(0, 0x13 << 2, 16);
      descriptor(disc_->capacity, 0x15 << 2, 16);
      break;
    default:
      break;
  }
  // The list length in byte 3 counts the 8-byte descriptors after the 4-byte header.
  a[3] = static_cast<std::uint8_t>(a.size() - 4);
  return Good(c.data, a);
}

// ---- mode pages and features ------------------------------------------------

std::vector<std::uint8_t> VirtualWriter::WriteParametersPage() const {
  // Default Write Parameters page: page code 5 with length 0x32, 52 bytes in all. ModeSelect keeps
  // stored copies at this size.
  std::vector<std::uint8_t> p(52, 0);
  p[0] = 0x05;
  p[1] = 0x32;
  p[2] = 0x41;  // track-at-once, underrun protection on
  p[3] = 0x04;
  p[4] = 0x08;
  p[14] = 0x00;
  p[15] = 150;
  return p;
}

std::vector<std::uint8_t> VirtualWriter::CapabilitiesPage() const {
  std::vector<std::uint8_t> p(30, 0);
  p[0] = 0x2A;
  p[1] = 0x1C;
  p[2] = 0x3F;  // reads CD-R, CD-RW, method 2, DVD-ROM, DVD-R, DVD-RAM
  p[3] = 0x37;  // writes CD-R, CD-RW, DVD-R, DVD-RAM; test write
  p[4] = 0x80;  // underrun protection
  p[6] = 0x29;  // tray, eject, lock
  Put16(p, 8, MaxReadKBs);
  Put16(p, 12, BufferBytes / 1024);
  // A speed of 0, meaning none has been set, is reported as the maximum.
  Put16(p, 14, readSpeed_ ? readSpeed_ : MaxReadKBs);
  Put16(p, 18, MaxWriteKBs);
  Put16(p, 20, writeSpeed_ ? writeSpeed_ : MaxWriteKBs);
  return p;
}

ScsiResult VirtualWriter::ModeSense(const ScsiCommand& c) {
  // The page code is bits 0-5 of byte 2. Page control 2 (bits 6-7) asks for default values, which
  // for page 5 means the defaults rather than the stored page.
  const std::uint8_t page = c.cdb[2] & 0x3F;
  const bool defaults = (c.cdb[2] & 0xC0) == 0x80;
  std::vector<std::uint8_t> body;
  if (page == 0x2A)
    body = CapabilitiesPage();
  else if (page == 0x05)
    body = defaults ? WriteParametersPage() : page05_;
  else
    return Check(InvalidFieldInCdb);
  // An 8-byte mode header with no block descriptor precedes the page. Its length field excludes
  // its own two bytes.
  std::vector<std::uint8_t> a(8, 0);
  a.insert(a.end(), body.begin(), body.end());
  Put16(a, 0, static_cast<std::uint32_t>(a.size() - 2));
  return Good(c.data, a);
}

ScsiResult VirtualWriter::ModeSelect(const ScsiCommand& c) {
  // The test-write count restarts on every MODE SELECT, including one that is rejected.
  testWritten_ = 0;
  // The page-format bit (0x10 of byte 1) is required.
  if ((c.cdb[1] & 0x10) == 0) return Check(InvalidFieldInCdb);
  // Only as much of the list as both the CDB length and the buffer allow is parsed.
  const std::size_t length = std::min<std::size_t>(Get16(c.cdb, 7), c.data.size());
  if (length < 8 + 2) return Check(ParameterLength);
  // The page follows the 8-byte header and the block descriptors, whose length is in bytes 6-7.
  const std::size_t at = 8 + Get16(c.data, 6);
  if (at + 2 > length) return Check(ParameterLength);
  const std::uint8_t page = c.data[at] & 0x3F;
  // The capabilities page is accepted and ignored.
  if (page == 0x2A) return {};
  // Page 5 must be at least 16 bytes long.
  if (page != 0x05 || at + 16 > length) return Check(InvalidFieldInList);
  const std::uint8_t writeType = c.data[at + 2] & 0x0F;
  const std::uint8_t blockType = c.data[at + 4] & 0x0F;
  // Packet/incremental, track-at-once, session-at-once, raw, layer jump.
  if (writeType > 4) return Check(InvalidFieldInList);
  // Write type 3 also needs a data block type from 1 to 3.
  if (writeType == 3 && (blockType < 1 || blockType > 3)) return Check(InvalidFieldInList);
  // Up to 52 bytes of the page are copied and zero-padded, and the code and length are forced. For
  // example, a 60-byte list with the page at 8 copies bytes 8-59.
  std::vector<std::uint8_t> stored(c.data.begin() + static_cast<std::ptrdiff_t>(at),
                                   c.data.begin() + static_cast<std::ptrdiff_t>(std::min(length, at + 52)));
  stored.resize(52, 0);
  stored[0] = 0x05;
  stored[1] = 0x32;
  page05_ = stored;
  return {};
}

ScsiResult VirtualWriter::GetConfiguration(const ScsiCommand& c) {
  // Request type in bits 0-1 of byte 1: 0 returns every feature from the start number, 1 only
  // current ones, and 2 the start feature alone. The start number is in bytes 2-3.
  const std::uint8_t rt = c.cdb[1] & 3;
  const std::uint32_t from = Get16(c.cdb, 2);
  const bool ready = MediumReady();
  // With no medium ready, the current profile is 0 and no medium-dependent feature is current.
  const std::uint16_t current = ready ? Info().profile : 0;
  const VirtualMedium m = ready ? disc_->medium : VirtualMedium::CdR;
  struct Feature {
    std::uint16_t code;
    bool current;
    std::vector<std::uint8_t> data;
  };
  std::vector<Feature> features;
  {
    // The profiles the drive knows, the loaded one marked current.
    std::vector<std::uint8_t> list;
    // Each entry is the profile number, a byte that is 1 for the loaded profile, and a reserved
    // byte.
    for (std::uint16_t p : {0x12, 0x13, 0x14, 0x11, 0x1A, 0x1B, 0x10, 0x0A, 0x09, 0x08}) {
      list.push_back(static_cast<std::uint8_t>(p >> 8));
      list.push_back(static_cast<std::uint8_t>(p));
      list.push_back(p == current ? 1 : 0);
      list.push_back(0);
    }
    // The profile list is always current.
    features.push_back({0x0000, true, list});
  }
  const bool cd = ready && Info().cd;
  const bool dvdMinus = ready && (m == VirtualMedium::DvdR || m == VirtualMedium::DvdRwSequential);
  features.push_back({0x0001, true, {0, 0, 0, 2, 1, 0, 0, 0}});  // ATAPI core
  features.push_back({0x0003, true, {0x29, 0, 0, 0}});           // removable tray
  features.push_back({0x001E, cd, {0, 0, 0, 0}});
  features.push_back({0x001F, ready && !cd, {0, 0, 0, 0}});
  features.push_back({0x0021, ready && Sequential(), {0, 0, 0, 0}});
  features.push_back({0x0023,
                      ready && (m == VirtualMedium::DvdPlusRw || m == VirtualMedium::DvdRam ||
                                m == VirtualMedium::DvdRwSequential || m == VirtualMedium::DvdRwRestricted),
                      {0, 0, 0, 0}});
  features.push_back(
      {0x0026, ready && (m == VirtualMedium::DvdRwRestricted || m == VirtualMedium::DvdPlusRw), {0, 0, 0, 0}});
  features.push_back({0x002A, ready && m == VirtualMedium::DvdPlusRw, {1, 0, 0, 0}});
  features.push_back({0x002B, ready && m == VirtualMedium::DvdPlusR, {1, 0, 0, 0}});
  features.push_back({0x002D, cd, {0x46, 0, 0, 0}});
  features.push_back({0x002E, cd, {0x46, 0, 0, 0}});
  // BUF, test write, DVD-RW.
  features.push_back({0x002F, dvdMinus, {0x46, 0, 0, 0}});

  std::vector<std::uint8_t> a(8, 0);
  Put16(a, 6, current);
  for (const auto& f : features) {
    // Features are listed in ascending code order, so skipping codes below the start number gives
    // those at or above it.
    if (f.code < from) continue;
    if (rt == 1 && !f.current) continue;
    if (rt == 2 && f.code != from) continue;
    a.push_back(static_cast<std::uint8_t>(f.code >> 8));
    a.push_back(static_cast<std::uint8_t>(f.code));
    // Bit 1 is set for every feature, bit 0 for current ones, and bit 2 for all but the profile
    // list.
    a.push_back(static_cast<std::uint8_t>((f.code == 0 ? 0 : 0x04) | 0x02 | (f.current ? 1 : 0)));
    a.push_back(static_cast<std::uint8_t>(f.data.size()));
    a.insert(a.end(), f.data.begin(), f.data.end());
  }
  // The length field excludes its own four bytes. The current profile is at bytes 6-7.
  Put32(a, 0, static_cast<std::uint32_t>(a.size() - 4));
  return Good(c.data, a);
}

}  // namespace disc
