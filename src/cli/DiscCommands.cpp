/*
 * Registers the disc subcommands for CD/DVD drives and the virtual writer, whose disc images sit
 * in a folder named by the settings. Three routes reach the drives: StartDiscStack scans devices
 * directly for listing and selecting; withWriter starts a program core and, through
 * StartProgramBurner, a burner controller on the selected writer that logs to the device log; the
 * virtualWriter helper opens the virtual writer's folder alone, with no scan. Both drive routes
 * install their drive sources on the process-wide pass-through before the scanning object is
 * created. Each callback only stores its work in run for the caller to invoke.
 */
#include "cli/DiscCommands.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "cli/InterruptStop.h"
#include "cli/TerminalPort.h"
#include "disc/BurnerModule.h"
#include "disc/DiscArchives.h"
#include "disc/DriveSources.h"
#include "disc/MediaType.h"
#include "disc/ScsiDevice.h"
#include "disc/VirtualWriter.h"
#include "engine/ProgramCore.h"
#include "platform/Paths.h"
#include "settings/FirstRun.h"
#include "settings/Keys.h"

namespace cli {
namespace {

namespace keys = settings::keys;

// The drive goes on with an erase it was given; only the waiting stops.
constexpr const char* StoppedEraseText =
    "the erase was stopped before the drive reported its end; erase the disc again before writing to it";

struct UsageError {
  std::string message;
};

// The virtual writer as the settings describe it.
struct VirtualWriterSettings {
  // Replaced by the VirtualWriter Enabled setting when read; the virtual writer is offered only
  // while this is true.
  bool enabled = true;
  std::string folder;
  std::string medium;
  // In 2048-byte blocks; 0 or less leaves the capacity to the medium, as ShowVirtualWriter and
  // new-blank treat it.
  int capacity = 0;
};

VirtualWriterSettings ReadVirtualWriterSettings(settings::TSECURITYINI& ini, const std::string& working) {
  VirtualWriterSettings s;
  s.enabled = ini.Read(keys::virtualwriter::Enabled);
  s.folder = ini.Read(keys::virtualwriter::Folder);
  // An empty Folder setting falls back to a "Virtual writer/" folder inside the working folder.
  if (s.folder.empty()) s.folder = working + "Virtual writer/";
  s.medium = ini.Read(keys::virtualwriter::Medium);
  s.capacity = ini.Read(keys::virtualwriter::Capacity);
  return s;
}

// The drive layer of this process: the machine's drives and, when the
// settings offer it, the virtual writer.
struct DiscStack {
  // Shared with the virtual drive source it is handed to, so both refer to the same writer.
  std::shared_ptr<disc::VirtualWriter> writer;
  std::unique_ptr<disc::TSCSIDevice> device;
  // False when InitializeAndScan fails, which the drives command reports as no drive found.
  bool initialized = false;
};

DiscStack StartDiscStack(const VirtualWriterSettings& vw, std::function<void(const std::string&)> message) {
  DiscStack stack;
  std::vector<std::shared_ptr<disc::DriveSource>> sources{std::make_shared<disc::SgIoDriveSource>()};
  if (vw.enabled) {
    stack.writer = std::make_shared<disc::VirtualWriter>(vw.folder);
    sources.push_back(std::make_shared<disc::VirtualDriveSource>(std::vector{stack.writer}));
  }
  // Sources go to the process-wide pass-through before the device is created and replace any set
  // before; the virtual source joins the machine's drives only when the settings offer it.
  disc::PassThrough::Process().SetSources(std::move(sources));
  stack.device = std::make_unique<disc::TSCSIDevice>();
  // Scan messages go to the given callback as plain text; the device and the int argument are
  // dropped.
  stack.device->OnDebugMessage = [message](disc::TSCSIDevice&, const std::string& text, int) { message(text); };
  stack.initialized = stack.device->InitializeAndScan(true, "");
  return stack;
}

std::string CapabilityText(const disc::TSCSIDevice& d) {
  struct Named {
    std::uint32_t bit;
    const char* name;
  };
  auto list = [&](std::initializer_list<Named> names) {
    std::string text;
    // Joins the names whose capability bit the device reports, space-separated, or "nothing" when
    // none is set, giving text such as "reads CD-R DVD-ROM; writes nothing; write modes TAO SAO;
    // max read ...".
    for (const auto& n : names)
      if (d.Can(n.bit)) text += (text.empty() ? "" : " ") + std::string(n.name);
    return text.empty() ? std::string("nothing") : text;
  };
  using namespace disc::cap;
  std::string text = "reads " + list({{ReadCdR, "CD-R"},
                                      {ReadCdRw, "CD-RW"},
                                      {ReadDvdRom, "DVD-ROM"},
                                      {ReadDvdR, "DVD-R/RW"},
                                      {ReadDvdRam, "DVD-RAM"},
                                      {ReadDvdPlusR, "DVD+R"},
                                      {ReadDvdPlusRw, "DVD+RW"},
                                      {ReadDvdPlusRDl, "DVD+R-DL"}});
  text += "; writes " + list({{WriteCdR, "CD-R"},
                              {WriteCdRw, "CD-RW"},
                              {WriteDvdR, "DVD-R/RW"},
                              {WriteDvdRam, "DVD-RAM"},
                              {WriteDvdPlusR, "DVD+R"},
                              {WriteDvdPlusRw, "DVD+RW"},
                              {WriteDvdPlusRDl, "DVD+R-DL"}});
  if (d.Can(TestWrite)) text += "; test write";
  if (d.Can(UnderrunProtection)) text += "; underrun protection";
  std::string modes;
  if (d.WriteModes() & disc::wm::Tao) modes += " TAO";
  if (d.WriteModes() & disc::wm::Sao) modes += " SAO";
  if (d.WriteModes() & disc::wm::Raw) modes += " RAW";
  if (!modes.empty()) text += "; write modes" + modes;
  text += "; max read " + std::to_string(d.DeviceMaxReadSpeed) + " kB/s, max write " +
          std::to_string(d.DeviceMaxWriteSpeed) + " kB/s";
  return text;
}

std::string MediumText(disc::TSCSIDevice& d) {
  // A failed unit-ready test with sense code 0x3A is the one case reported as no disc; any other
  // failure still goes on to detect the medium.
  if (!d.TestUnitReady() && d.LastAsc() == 0x3A) return "no disc";
  const int code = d.DetectMediaType();
  std::string text = disc::MediaTypeName(code);
  disc::DiscInformation info;
  if (d.ReadDiscInformation(info)) {
    static const char* status[] = {"blank", "appendable", "complete", "other"};
    // Only the low two bits of the disc status pick the name, so every value indexes one of the
    // four.
    text += std::string(", ") + status[info.discStatus & 3];
    // A last-session state of 0 takes one off the count: 2 sessions with state 0 show as "1
    // session", and 1 session with state 0 shows no count at all.
    const int sessions = info.sessions - (info.lastSessionState == 0 ? 1 : 0);
    if (sessions > 0) text += ", " + std::to_string(sessions) + (sessions == 1 ? " session" : " sessions");
  }
  return text;
}

// The index of the list entry the user named: the whole entry, its short
// name with or without the colon, or its address.
std::optional<std::size_t> FindEntry(const std::vector<std::string>& list, const std::string& wanted) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string& e = list[i];
    // The address runs up to the first comma and the name from there to the next colon:
    // "1:0:0,sr0:..." gives address 1:0:0 and name sr0, found by 1:0:0, sr0 or sr0:. An entry
    // without a comma uses the whole entry as both address and name.
    const auto comma = e.find(',');
    const auto colon = e.find(':', comma);
    const std::string address = e.substr(0, comma);
    const std::string name = e.substr(comma + 1, colon - comma - 1);
    // A name of "?" never matches by name, only by address or the whole entry.
    if (e == wanted || address == wanted || (name != "?" && (name == wanted || name + ":" == wanted))) return i;
  }
  return std::nullopt;
}

void ShowVirtualWriter(std::ostream& out, const VirtualWriterSettings& vw) {
  out << "Virtual writer (" << disc::VirtualWriter::ShortName << "): " << (vw.enabled ? "offered" : "not offered")
      << "; discs in " << vw.folder << "; a new blank disc is " << vw.medium << " of "
      << (vw.capacity > 0 ? std::to_string(vw.capacity) + " blocks" : std::string("the medium's own capacity")) << '\n';
}

}  // namespace

ProgramBurner::ProgramBurner() = default;
ProgramBurner::ProgramBurner(ProgramBurner&&) noexcept = default;
ProgramBurner& ProgramBurner::operator=(ProgramBurner&&) noexcept = default;
ProgramBurner::~ProgramBurner() {
  // The module goes before the writer it may still be using.
  module.reset();
}

// The returned burner logs into the core's device log through a reference to core, so core must
// outlive it.
ProgramBurner StartProgramBurner(engine::TProgramCore& core, platform::UserPort& port) {
  ProgramBurner b;
  auto& ini = core.Settings();
  const auto vw = ReadVirtualWriterSettings(ini, core.WorkingFolder());
  std::vector<std::shared_ptr<disc::DriveSource>> sources{std::make_shared<disc::SgIoDriveSource>()};
  if (vw.enabled) {
    b.writer = std::make_shared<disc::VirtualWriter>(vw.folder);
    sources.push_back(std::make_shared<disc::VirtualDriveSource>(std::vector{b.writer}));
  }
  disc::PassThrough::Process().SetSources(std::move(sources));
  // Each line the burner module reports is appended to the core's device log.
  b.module = std::make_unique<disc::TBurnerModule>(ini, port,
                                                   [&core](const std::string& line) { core.DeviceLog().Append(line); });
  if (b.writer) {
    // The virtual writer's disc is found again in its image.
    auto* module = b.module.get();
    auto writer = b.writer;
    // Gives the image path only while the selected drive's letter is the virtual writer's short
    // name; for any other drive it gives an empty string.
    module->LocateDisc = [module, writer]() -> std::string {
      if (module->DiscBurner().DriveLetter() == disc::VirtualWriter::ShortName) return writer->ImagePath();
      return {};
    };
  }
  // The configured drive is selected only if the module's creation step succeeds; otherwise the
  // burner is returned without a selection.
  if (b.module->DataModuleCreate()) b.module->SelectConfiguredDrive();
  return b;
}

void AddDiscCommands(CLI::App& app, std::function<int()>& run, std::ostream& out, std::ostream& err) {
  struct Args {
    std::string entry;
    std::optional<std::string> medium;
    std::optional<int> capacity;
  };
  // Shared so the parsed options outlive this function inside the stored closures.
  auto args = std::make_shared<Args>();
  auto* group = app.add_subcommand("disc", "CD/DVD writers and the virtual writer");
  group->require_subcommand(1);

  auto* drives = group->add_subcommand("drives", "The drive list, with what each drive can do and its disc");
  drives->callback([&run, &out, &err] {
    run = [&out, &err] {
      // Reading: no lock and no log lines.
      const std::string working = platform::EnsureWorkingFolder();
      auto opened = settings::OpenProgramSettings(working);
      auto& ini = *opened.ini;
      const auto vw = ReadVirtualWriterSettings(ini, working);
      // Scan messages go to standard error rather than a device log, since drives only reads.
      auto stack = StartDiscStack(vw, [&err](const std::string& text) { err << text << '\n'; });
      const std::string configured = ini.Read(keys::Drive);
      if (!stack.initialized) out << "No CD/DVD drive found.\n";
      const auto list = stack.device->DeviceList();
      for (const auto& entry : list) {
        // "* " marks the entry equal to the Drive setting.
        out << (entry == configured ? "* " : "  ") << entry << '\n';
        // An entry that cannot be selected is listed without capabilities or medium.
        if (!stack.device->SelectDevice(entry)) continue;
        out << "      " << CapabilityText(*stack.device) << '\n';
        out << "      medium: " << MediumText(*stack.device) << '\n';
      }
      ShowVirtualWriter(out, vw);
      return 0;
    };
  });

  auto* select = group->add_subcommand("select", "Make a drive of the list the writer backups go to");
  select->add_option("entry", args->entry, "The drive: its list entry, short name (sr0, vw0) or address (1:0:0)")
      ->required();
  select->callback([&run, &out, &err, args] {
    run = [&out, &err, args] {
      TerminalPort port(false, &out);
      engine::TProgramCore core(port, {});
      core.Start();
      auto& ini = core.Settings();
      const auto vw = ReadVirtualWriterSettings(ini, core.WorkingFolder());
      // Unlike drives, scan messages go into the device log, since select runs as the program.
      auto stack = StartDiscStack(vw, [&core](const std::string& text) { core.DeviceLog().Append(text); });
      const auto list = stack.device->DeviceList();
      const auto index = FindEntry(list, args->entry);
      // Every exit after Start calls Shutdown first.
      if (!index) {
        err << "tallowick-cli: no drive \"" << args->entry << "\" in the drive list\n";
        core.Shutdown();
        return 1;
      }
      const std::string entry = list[*index];
      if (!stack.device->SelectDevice(entry)) {
        err << "tallowick-cli: " << entry << " cannot be selected\n";
        core.Shutdown();
        return 1;
      }
      ini.Write(keys::Drive, entry);
      // Both the entry text and its position in the current list are saved, then written to the
      // file.
      ini.Write(keys::DriveIndex, static_cast<int>(*index));
      ini.UpdateFile();
      core.DeviceLog().Append(">>> SELECTING " + entry);
      out << "Selected " << entry << '\n';
      core.Shutdown();
      return 0;
    };
  });

  // The virtual writer's own operations work on its folder directly: they
  // need no drive scan and change no settings.
  auto virtualWriter =
      [](std::ostream& err) -> std::optional<std::pair<std::shared_ptr<disc::VirtualWriter>, VirtualWriterSettings>> {
    // Reads the settings without a core; a disabled writer is reported here and each caller exits
    // 1.
    const std::string working = platform::EnsureWorkingFolder();
    auto opened = settings::OpenProgramSettings(working);
    const auto vw = ReadVirtualWriterSettings(*opened.ini, working);
    if (!vw.enabled) {
      err << "tallowick-cli: the virtual writer is not offered (VirtualWriter Enabled is 0)\n";
      return std::nullopt;
    }
    return std::pair{std::make_shared<disc::VirtualWriter>(vw.folder), vw};
  };
  auto describe = [](std::ostream& out, disc::VirtualWriter& writer) {
    const auto s = writer.Describe();
    out << disc::VirtualWriter::ShortName << ": tray " << (s.trayOpen ? "open" : "closed");
    if (!s.hasDisc) {
      out << ", no disc\n";
      return;
    }
    // The low two bits pick the status name, as in MediumText.
    static const char* status[] = {"blank", "appendable", "complete", "other"};
    out << ", " << disc::InfoOf(s.medium).name << " disc of " << s.capacity << " blocks, " << status[s.discStatus & 3]
        << ", " << s.recorded << " blocks written" << (s.trayOpen ? " (in the open tray)" : "") << "; image "
        << writer.ImagePath() << '\n';
  };

  // The selected writer through the program's burner controller: the
  // commands below act as the program does, with its device log.
  auto withWriter = [&out, &err](std::function<int(engine::TProgramCore&, TerminalPort&, disc::TBurnerModule&)> body) {
    // The burner lives in the inner block so it is destroyed, with its logger still pointing into
    // the core's device log, before core.Shutdown runs; both branches set code.
    return [&out, &err, body] {
      TerminalPort port(false, &out);
      engine::TProgramCore core(port, {});
      core.Start();
      int code;
      {
        auto burner = StartProgramBurner(core, port);
        // Without a selected writer body never runs and the command exits 1.
        if (!burner.module->WriterAvailable()) {
          err << "tallowick-cli: no CD/DVD writer is selected (disc select)\n";
          code = 1;
        } else {
          code = body(core, port, *burner.module);
        }
      }
      core.Shutdown();
      return code;
    };
  };

  auto* info = group->add_subcommand("info", "The disc in the selected writer: medium, sizes and sessions");
  info->callback([&run, &out, withWriter] {
    run = withWriter([&out](engine::TProgramCore&, TerminalPort&, disc::TBurnerModule& m) {
      const auto v = m.DiscInformation();
      // The headings print only for a ready disc; the session lines print either way, and the exit
      // code follows readiness.
      if (v.ready) {
        namespace texts = disc::texts;
        out << texts::MediumLabel << ' ' << v.medium << '\n'
            << texts::DiscSizeLabel << ' ' << v.discSize << '\n'
            << texts::UsedSpaceLabel << ' ' << v.usedSpace << '\n'
            << texts::FreeSpaceLabel << ' ' << v.freeSpace << '\n'
            << texts::SessionHeading << '\n'
            << texts::SessionColumns << '\n';
      }
      for (const auto& line : v.sessions) out << line << '\n';
      return v.ready ? 0 : 1;
    });
  });

  auto listArgs = std::make_shared<std::string>();
  auto* list = group->add_subcommand(
      "list", "The archives on a disc image (IMAGE.iso), or without one on the disc in the selected writer");
  list->add_option("image", *listArgs, "A disc image file (or the folder a disc is mounted at)");
  auto listBody = [&out, &err](const std::string& where) {
    std::vector<disc::DiscArchive> archives;
    try {
      // A disc that cannot be listed is reported with its runtime_error message and exits 1.
      archives = disc::ArchivesOnDisc(where);
    } catch (const std::runtime_error& e) {
      err << "tallowick-cli: " << e.what() << '\n';
      return 1;
    }
    out << "Archives on " << where << ":\n";
    for (const auto& a : archives) {
      char size[32];
      std::snprintf(size, sizeof size, "%14llu", static_cast<unsigned long long>(a.size));
      out << size << "  " << a.name << '\n';
    }
    if (archives.empty()) out << "(none)\n";
    return 0;
  };
  list->callback([&run, &err, withWriter, listArgs, listBody] {
    // The route is chosen at parse time: a named image is read directly with no program core or
    // device log; without one, the selected writer is asked for its disc's location.
    if (!listArgs->empty()) {
      run = [listArgs, listBody] { return listBody(*listArgs); };
      return;
    }
    run = withWriter([&err, listBody](engine::TProgramCore&, TerminalPort&, disc::TBurnerModule& m) {
      const std::string where = m.DiscLocation();
      // An empty location means the disc has no path this process can read, so the message asks
      // for an image or mount folder instead.
      if (where.empty()) {
        err << "tallowick-cli: the disc in the selected writer cannot be read here; name its image or the folder "
               "it is mounted at\n";
        return 1;
      }
      return listBody(where);
    });
  });

  struct EraseArgs {
    bool full = false, yes = false;
  };
  auto eraseArgs = std::make_shared<EraseArgs>();
  auto* erase =
      group->add_subcommand("erase", "Erase the rewritable disc in the selected writer (quick unless --full)");
  erase->add_flag("--full", eraseArgs->full, "Erase the whole disc, not only its table of contents");
  erase->add_flag("--yes", eraseArgs->yes, "Do not ask: all data on the disc is lost");
  erase->callback([&run, &out, &err, withWriter, eraseArgs] {
    run = withWriter([&out, &err, eraseArgs](engine::TProgramCore&, TerminalPort& port, disc::TBurnerModule& m) {
      namespace texts = disc::texts;
      // true asks about a quick erase, the same meaning EraseAndWait takes below.
      if (!m.CanErase(!eraseArgs->full)) {
        err << texts::NotErasable << '\n';
        return 1;
      }
      // Without --yes the port asks; any answer but Yes exits 1 before the erase starts.
      if (!eraseArgs->yes && port.Ask(eraseArgs->full ? texts::FullEraseQuestion : texts::QuickEraseQuestion,
                                      texts::EraseWarning, platform::Buttons::YesNo) != platform::Answer::Yes)
        return 1;
      // Ctrl+C stops waiting for the drive; the erase then ends as usual.
      InterruptStop interrupt;
      // Declared after interrupt so it is unregistered first; while it lives, a stop request on
      // the token calls m.Stop.
      std::stop_callback stopErase(interrupt.Token(), [&m] { m.Stop(); });
      // An empty result means the erase never started, with the burner's last error as the reason;
      // true means it failed.
      const auto failed = m.EraseAndWait(!eraseArgs->full);
      // A stop is checked before the result, so a stopped wait always ends with StoppedExitCode,
      // whatever the erase reported.
      if (interrupt.Requested()) {
        err << "tallowick-cli: " << StoppedEraseText << '\n';
        return StoppedExitCode;
      }
      if (!failed) {
        const std::string why = m.DiscBurner().LastError();
        err << "tallowick-cli: " << texts::EraseNotStarted << (why.empty() ? "" : ": " + why) << '\n';
        return 1;
      }
      out << (*failed ? texts::EraseFailed : texts::EraseDone) << '\n';
      return *failed ? 1 : 0;
    });
  });

  auto* closeTray = group->add_subcommand("close-tray", "Close the selected writer's tray");
  closeTray->callback([&run, &out, withWriter] {
    run = withWriter([&out](engine::TProgramCore&, TerminalPort&, disc::TBurnerModule& m) {
      m.CloseTray();
      out << "Tray closed\n";
      return 0;
    });
  });

  auto* load = group->add_subcommand("load", "Close the virtual writer's tray with its disc");
  auto kept = std::make_shared<int>(0);
  load->add_option("--kept", *kept,
                   "Put the kept disc-N.img into the virtual writer instead; the disc it held takes its number")
      ->check(CLI::Range(1, 1 << 20));
  auto* eject = group->add_subcommand("eject", "Open the selected writer's tray (the virtual writer's when none is)");
  eject->callback([&run, &out, &err, virtualWriter, describe, withWriter] {
    run = [&out, &err, virtualWriter, describe, withWriter] {
      {
        const std::string working = platform::EnsureWorkingFolder();
        auto opened = settings::OpenProgramSettings(working);
        // A nonempty Drive setting sends eject through the selected writer and the program core;
        // only without one does it open the virtual writer's tray directly.
        if (!std::string(opened.ini->Read(keys::Drive)).empty())
          return withWriter([&out](engine::TProgramCore&, TerminalPort&, disc::TBurnerModule& m) {
            m.EjectTray();
            out << "Tray opened\n";
            return 0;
          })();
      }
      auto vw = virtualWriter(err);
      if (!vw) return 1;
      vw->first->Eject();
      describe(out, *vw->first);
      return 0;
    };
  });
  for (auto* c : {load}) {
    c->callback([&run, &out, &err, virtualWriter, describe, c, kept] {
      const bool loading = c->get_name() == "load";
      run = [&out, &err, virtualWriter, describe, loading, kept] {
        auto vw = virtualWriter(err);
        if (!vw) return 1;
        // A --kept number above 0 swaps in that kept image; otherwise Load closes the tray on the
        // disc already there.
        if (loading && *kept > 0) {
          // A failed swap names the kept image path it looked for.
          if (!vw->first->LoadKeptDisc(*kept)) {
            err << "tallowick-cli: there is no kept disc " << vw->first->KeptImagePath(*kept) << '\n';
            return 1;
          }
        } else if (loading)
          vw->first->Load();
        else
          vw->first->Eject();
        describe(out, *vw->first);
        return 0;
      };
    });
  }

  auto* blank = group->add_subcommand(
      "new-blank", "Put a new blank disc into the virtual writer; the disc it held is kept as disc-N.img");
  blank->add_option("--medium", args->medium, "The medium (default: the VirtualWriter Medium setting)")
      ->check(CLI::IsMember({"cd-r", "cd-rw", "dvd-r", "dvd-rw", "dvd+r", "dvd+rw", "dvd-ram"}));
  blank->add_option("--capacity", args->capacity, "2048-byte blocks (default: the VirtualWriter Capacity setting)")
      ->check(CLI::Range(1, 0x7FFFFFFF));
  blank->callback([&run, &out, &err, args, virtualWriter, describe] {
    run = [&out, &err, args, virtualWriter, describe] {
      auto vw = virtualWriter(err);
      if (!vw) return 1;
      // --medium wins over the VirtualWriter Medium setting; the setting gets no CLI11 check, so
      // an unknown name from it ends here with exit 2.
      const std::string name = args->medium.value_or(vw->second.medium);
      const auto medium = disc::VirtualMediumFromName(name);
      if (!medium) {
        err << "tallowick-cli: no medium \"" << name << "\"; one of " << disc::VirtualMediumNames() << '\n';
        return 2;
      }
      const int capacity = args->capacity.value_or(vw->second.capacity);
      // The option's range check keeps it at 1 or more, so 0 or less can only come from the
      // setting and is passed as 0, the medium's own capacity.
      if (!vw->first->NewBlankDisc(*medium, capacity > 0 ? static_cast<std::uint32_t>(capacity) : 0)) {
        err << "tallowick-cli: cannot make a blank disc in " << vw->second.folder << '\n';
        return 1;
      }
      describe(out, *vw->first);
      return 0;
    };
  });
}

}  // namespace cli
