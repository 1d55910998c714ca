/*
 * Sets the process-wide drive sources to the machine's drives, plus a virtual writer when the
 * settings enable it. Then it creates the burner module over them and selects the configured
 * drive. With the virtual writer present, the module's LocateDisc maps that drive to the writer's
 * image file. The module is destroyed before the writer it can still reach.
 */
#include "ui/DiscWriter.h"

#include <vector>

#include "disc/BurnerModule.h"
#include "disc/DriveSources.h"
#include "disc/PassThrough.h"
#include "disc/VirtualWriter.h"
#include "settings/Keys.h"
#include "settings/SecurityIni.h"

namespace ui {

DiscWriter::DiscWriter(settings::TSECURITYINI& ini, const std::string& workingFolder, platform::UserPort& port,
                       std::function<void(const std::string&)> log) {
  namespace keys = settings::keys;
  // The machine's drives are always the first source; the virtual one is only appended.
  std::vector<std::shared_ptr<disc::DriveSource>> sources{std::make_shared<disc::SgIoDriveSource>()};
  if (ini.Read(keys::virtualwriter::Enabled)) {
    std::string folder = ini.Read(keys::virtualwriter::Folder);
    // The working folder is joined without a separator, so it must already end in one.
    if (folder.empty()) folder = workingFolder + "Virtual writer/";
    writer_ = std::make_shared<disc::VirtualWriter>(folder);
    sources.push_back(std::make_shared<disc::VirtualDriveSource>(std::vector{writer_}));
  }
  // This replaces the sources for the whole process; ScanDrives in DriveList.cpp sets them too,
  // and whichever ran last decides.
  disc::PassThrough::Process().SetSources(std::move(sources));
  module_ = std::make_unique<disc::TBurnerModule>(ini, port, std::move(log));
  if (writer_) {
    // The virtual writer's disc is found again in its image.
    auto* module = module_.get();
    // The lambda keeps its own shared_ptr to the writer, and the module pointer stays valid
    // because the lambda lives inside that module.
    module->LocateDisc = [module, writer = writer_]() -> std::string {
      // Every other drive gives an empty path.
      if (module->DiscBurner().DriveLetter() == disc::VirtualWriter::ShortName) return writer->ImagePath();
      return {};
    };
  }
  // The configured drive is selected only when the data module was created.
  if (module_->DataModuleCreate()) module_->SelectConfiguredDrive();
}

DiscWriter::~DiscWriter() {
  // The module goes before the writer it may still be using.
  module_.reset();
}

}  // namespace ui
