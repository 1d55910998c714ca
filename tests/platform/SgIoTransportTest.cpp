/*
 * Drives SgIoTransport through a FakeNode whose open, ioctl and close are injected as
 * SgIoTransport::SystemCalls, so no device is touched. Each test scripts what the ioctl does,
 * sends ScsiCommands, then checks the sg_io_hdr_t the transport built and how status, sense, host
 * status and errno come back in a ScsiResult. Opening is checked for its read-write then read-only
 * order and for keeping one descriptor across commands. FindOpticalDrives is run against a
 * sysfs-like tree built in a temporary folder, and a last test uses a real drive, skipping when
 * none exists or it cannot be opened.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <scsi/sg.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/OpticalDrives.h"
#include "platform/SgIoTransport.h"

namespace platform {
namespace {

// A drive node that answers through a scripted ioctl.
struct FakeNode {
  // Flags of every open call in order, so a test can see whether the read-only retry happened and
  // that later commands reused the descriptor.
  std::vector<int> openFlags;
  // A nonzero value makes the matching open fail with that errno; the access mode in the flags
  // picks which of the two applies.
  int openErrno = 0;      // for O_RDWR
  int readOnlyErrno = 0;  // for O_RDONLY
  int closes = 0;
  // A copy of the header as the last ioctl got it, so checks made after Execute returns still see
  // what was sent.
  sg_io_hdr_t seen{};
  std::vector<std::uint8_t> cdbSeen;
  // Scripts the ioctl: it may fill status, sense or resid in the header, and its return value
  // becomes the ioctl's. By default the call succeeds and changes nothing.
  std::function<int(sg_io_hdr_t&)> answer = [](sg_io_hdr_t&) { return 0; };

  // Open, ioctl and close in that order; each lambda captures this, so the FakeNode must outlive
  // any transport built from these calls.
  SgIoTransport::SystemCalls Calls() {
    return {[this](const char*, int flags) {
              openFlags.push_back(flags);
              const int e = (flags & O_ACCMODE) == O_RDWR ? openErrno : readOnlyErrno;
              if (e) {
                errno = e;
                return -1;
              }
              // 42 is the descriptor the ioctl lambda checks for, so a command on any other
              // descriptor fails the test.
              return 42;
            },
            [this](int fd, unsigned long request, void* argument) {
              EXPECT_EQ(fd, 42);
              EXPECT_EQ(request, static_cast<unsigned long>(SG_IO));
              auto& hdr = *static_cast<sg_io_hdr_t*>(argument);
              seen = hdr;
              // cmdp points into the caller's CDB array, so its cmd_len bytes are copied while
              // that array still exists.
              cdbSeen.assign(hdr.cmdp, hdr.cmdp + hdr.cmd_len);
              return answer(hdr);
            },
            [this](int) {
              ++closes;
              return 0;
            }};
  }
};

TEST(SgIoTransport, BuildsTheRequestFromTheCommand) {
  FakeNode node;
  // Writes one byte and reports 60 of the 96 bytes as not transferred, so Transferred(96) must
  // give 96 - 60 = 36.
  node.answer = [](sg_io_hdr_t& hdr) {
    if (hdr.dxfer_direction == SG_DXFER_FROM_DEV) {
      static_cast<std::uint8_t*>(hdr.dxferp)[0] = 0x05;
      hdr.resid = 60;
    }
    return 0;
  };
  SgIoTransport transport("/dev/sr7", node.Calls());
  const std::uint8_t cdb[10] = {0x51, 0, 0, 0, 0, 0, 0, 0, 96, 0};
  std::vector<std::uint8_t> data(96, 0xEE);
  // The 20000 ms timeout is expected unchanged in the header's timeout field, which counts
  // milliseconds.
  ScsiCommand command{cdb, ScsiDirection::FromDevice, data, std::chrono::milliseconds(20'000)};
  const ScsiResult r = transport.Execute(command);
  ASSERT_TRUE(r.Good());
  EXPECT_EQ(node.openFlags, (std::vector<int>{O_RDWR | O_NONBLOCK}));
  EXPECT_EQ(node.seen.interface_id, 'S');
  EXPECT_EQ(node.seen.dxfer_direction, SG_DXFER_FROM_DEV);
  EXPECT_EQ(node.seen.cmd_len, 10);
  EXPECT_EQ(node.cdbSeen, std::vector<std::uint8_t>(cdb, cdb + 10));
  EXPECT_EQ(node.seen.dxfer_len, 96u);
  EXPECT_EQ(node.seen.dxferp, data.data());
  EXPECT_EQ(node.seen.timeout, 20'000u);
  // Room for at least 18 bytes of sense, the usual length of fixed-format sense data.
  EXPECT_GE(node.seen.mx_sb_len, 18);
  EXPECT_EQ(data[0], 0x05);
  EXPECT_EQ(r.Transferred(96), 36u);

  // Writing and no data.
  const std::uint8_t write[10] = {0x2A};
  std::vector<std::uint8_t> out(2048, 1);
  ASSERT_TRUE(transport.Execute({write, ScsiDirection::ToDevice, out}).Good());
  EXPECT_EQ(node.seen.dxfer_direction, SG_DXFER_TO_DEV);
  const std::uint8_t tur[6] = {0};
  ASSERT_TRUE(transport.Execute({tur, ScsiDirection::None, {}}).Good());
  EXPECT_EQ(node.seen.dxfer_direction, SG_DXFER_NONE);
  EXPECT_EQ(node.seen.dxfer_len, 0u);
  // Three Execute calls but one open: the transport opens on first use without an explicit Open
  // and keeps the descriptor until Close.
  EXPECT_EQ(node.openFlags.size(), 1u);  // the node stays open
  transport.Close();
  EXPECT_EQ(node.closes, 1);
}

TEST(SgIoTransport, StatusSenseAndFailures) {
  FakeNode node;
  SgIoTransport transport("/dev/sr0", node.Calls());
  const std::uint8_t tur[6] = {0};
  const ScsiCommand command{tur, ScsiDirection::None, {}};

  // SCSI status 0x02 must map to CheckCondition, and the sense copied into sbp with sb_len_wr 18
  // must parse as key 2, ASC 0x3A, ASCQ 1.
  node.answer = [](sg_io_hdr_t& hdr) {
    hdr.status = 0x02;
    const std::uint8_t sense[18] = {0x70, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x3A, 0x01};
    std::copy(std::begin(sense), std::end(sense), hdr.sbp);
    hdr.sb_len_wr = 18;
    return 0;
  };
  ScsiResult r = transport.Execute(command);
  EXPECT_EQ(r.status, scsi_status::CheckCondition);
  ASSERT_TRUE(r.Sense());
  EXPECT_EQ(*r.Sense(), (ScsiResult::SenseCode{2, 0x3A, 1}));

  node.answer = [](sg_io_hdr_t& hdr) {
    hdr.status = 0x08;
    return 0;
  };
  EXPECT_EQ(transport.Execute(command).status, scsi_status::Busy);

  // A nonzero host status is reported as a transport error even though the SCSI status stays zero;
  // 0x03 gives TimedOut, 0x07 the general Failed.
  node.answer = [](sg_io_hdr_t& hdr) {
    hdr.host_status = 0x03;  // DID_TIME_OUT
    return 0;
  };
  EXPECT_EQ(transport.Execute(command).transportError, ScsiTransportError::TimedOut);

  node.answer = [](sg_io_hdr_t& hdr) {
    hdr.host_status = 0x07;  // DID_ERROR
    return 0;
  };
  EXPECT_EQ(transport.Execute(command).transportError, ScsiTransportError::Failed);

  // The ioctl itself fails: errno is kept in systemError and the transport closes its descriptor,
  // as IsOpen shows.
  node.answer = [](sg_io_hdr_t&) {
    errno = ENODEV;
    return -1;
  };
  r = transport.Execute(command);
  EXPECT_EQ(r.transportError, ScsiTransportError::NoDevice);
  EXPECT_EQ(r.systemError, ENODEV);
  EXPECT_FALSE(transport.IsOpen());

  // A malformed command never reaches the driver.
  EXPECT_EQ(transport.Execute({tur, ScsiDirection::FromDevice, {}}).transportError, ScsiTransportError::BadCommand);
}

TEST(SgIoTransport, FallsBackToReadOnlyAndReportsWhyItCannotOpen) {
  FakeNode node;
  // Only the read-write open fails, so Open retries read-only and succeeds; both attempts carry
  // O_NONBLOCK.
  node.openErrno = EACCES;
  SgIoTransport transport("/dev/sr0", node.Calls());
  EXPECT_TRUE(transport.Open());
  EXPECT_EQ(node.openFlags, (std::vector<int>{O_RDWR | O_NONBLOCK, O_RDONLY | O_NONBLOCK}));
  transport.Close();
  // Now both modes fail; Execute opens by itself, reports NoDevice and keeps the errno, which
  // OpenError also returns.
  node.readOnlyErrno = EACCES;
  const std::uint8_t tur[6] = {0};
  const ScsiResult r = transport.Execute({tur, ScsiDirection::None, {}});
  EXPECT_EQ(r.transportError, ScsiTransportError::NoDevice);
  EXPECT_EQ(r.systemError, EACCES);
  EXPECT_EQ(transport.OpenError(), EACCES);
}

TEST(OpticalDrives, FoundThroughSysfsWithTheirAddress) {
  namespace fs = std::filesystem;
  // The process id in the folder name keeps concurrent runs apart.
  const fs::path root = fs::temp_directory_path() / ("tallowick-sysfs-" + std::to_string(::getpid()));
  fs::remove_all(root);
  // Lays out one drive: a device folder named by its SCSI address holding space-padded vendor,
  // model and rev files, and a relative device link under class/block/<name>.
  auto drive = [&](const std::string& name, const std::string& address) {
    const fs::path device = root / "devices" / address;
    fs::create_directories(device);
    std::ofstream(device / "vendor") << "VENDOR  \n";
    std::ofstream(device / "model") << "MODEL " << name << "\n";
    std::ofstream(device / "rev") << "1.0 \n";
    fs::create_directories(root / "class" / "block" / name);
    fs::create_symlink(fs::relative(device, root / "class" / "block" / name),
                       root / "class" / "block" / name / "device");
  };
  // Made out of order on purpose: the result must come out as sr2, sr3, sr10, numeric order rather
  // than plain string order, where sr10 sorts before sr2.
  drive("sr10", "12:0:1:0");
  drive("sr2", "3:0:0:0");
  // sda is no sr device and is left out; sr3 has no device link, yet is listed with addressKnown
  // false.
  fs::create_directories(root / "class" / "block" / "sda");
  fs::create_directories(root / "class" / "block" / "sr3");  // no device link

  const auto drives = FindOpticalDrives(root.string(), "/dev");
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[0].name, "sr2");
  EXPECT_EQ(drives[0].devicePath, "/dev/sr2");
  EXPECT_TRUE(drives[0].addressKnown);
  EXPECT_EQ(drives[0].host, 3);
  // Trailing spaces and the newline of the sysfs values are trimmed.
  EXPECT_EQ(drives[0].vendor, "VENDOR");
  EXPECT_EQ(drives[0].model, "MODEL sr2");
  EXPECT_EQ(drives[1].name, "sr3");
  EXPECT_FALSE(drives[1].addressKnown);
  EXPECT_EQ(drives[2].name, "sr10");
  // Address 12:0:1:0 gives host 12 from the first field and target 1 from the third.
  EXPECT_EQ(drives[2].host, 12);
  EXPECT_EQ(drives[2].target, 1);
  fs::remove_all(root);
  // With the tree removed, the search returns an empty list without throwing.
  EXPECT_TRUE(FindOpticalDrives(root.string()).empty());
}

TEST(OpticalDrives, ARealDriveIsListedAndIdentified) {
  // Default arguments search the real system folders named in the skip message.
  const auto drives = FindOpticalDrives();
  if (drives.empty()) GTEST_SKIP() << "no CD/DVD drive under /sys/class/block";
  SgIoTransport transport(drives[0].devicePath);
  if (!transport.Open())
    GTEST_SKIP() << drives[0].devicePath << " cannot be opened (" << std::strerror(transport.OpenError())
                 << "); the user may not be in the cdrom group";
  const std::uint8_t cdb[6] = {0x12, 0, 0, 0, 96, 0};
  std::vector<std::uint8_t> answer(96, 0);
  const ScsiResult r = transport.Execute({cdb, ScsiDirection::FromDevice, answer});
  ASSERT_TRUE(r.Good());
  // The low five bits of INQUIRY byte 0 are the peripheral device type; bytes 8 to 35 hold vendor,
  // product and revision, and all zeros would mean nothing arrived.
  EXPECT_EQ(answer[0] & 0x1F, 5) << "a CD/DVD device";
  EXPECT_NE(std::string(answer.begin() + 8, answer.begin() + 36), std::string(28, '\0'));
}

}  // namespace
}  // namespace platform
