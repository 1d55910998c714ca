#pragma once
// What the backup run needs of the CD/DVD writer: the disc figures of the
// last status refresh and the calls that put one archive volume on a disc.
// The disc layer's controller implements it; where no writer can be driven
// the run is told so and keeps the archive off disc.

#include <string>

namespace disc {

struct DiscFigures {
  // Each as MB x 1,000,000 (blocks x 2048 / 1,048,576 x 1,000,000).
  double freeSpace = 0, discSize = 0, capacity = 0;
  std::string discSizeText;  // "#,##0.00 MB"
  // Why the disc in the writer cannot be written to; empty when it can.
  std::string unusable;
};

class BurnerController {
 public:
  virtual ~BurnerController() = default;
  virtual bool WriterAvailable() = 0;
  virtual DiscFigures Figures() = 0;
  virtual void ClearImage() = 0;
  virtual bool InsertFile(const std::string& discFolder, const std::string& path) = 0;
  virtual void PrepareDiscWrite(bool finalize) = 0;
  virtual bool StartAutoQuickFormat() = 0;
  // Starts the write; it runs on after the call returns.
  virtual bool BurnImage() = 0;
  // Blocks until the write BurnImage started has ended (returns at once
  // when none runs), so nothing is taken from under it.
  virtual void WaitForWrite() = 0;
  // Why the last write that ended failed; empty when it succeeded (or none
  // ran). Read after WaitForWrite.
  virtual std::string WriteFailure() { return {}; }
  // Where the files of the disc just written can be found again: the
  // drive's mount point, a disc image's path, or empty when nowhere.
  virtual std::string DiscLocation() { return {}; }
  virtual void EjectTray() = 0;
  virtual void CloseTray() = 0;
};

// For a machine where no writer can be driven.
class NoBurner final : public BurnerController {
 public:
  bool WriterAvailable() override { return false; }
  DiscFigures Figures() override { return {}; }
  void ClearImage() override {}
  bool InsertFile(const std::string&, const std::string&) override { return false; }
  void PrepareDiscWrite(bool) override {}
  bool StartAutoQuickFormat() override { return false; }
  bool BurnImage() override { return false; }
  void WaitForWrite() override {}
  void EjectTray() override {}
  void CloseTray() override {}
};

}  // namespace disc
