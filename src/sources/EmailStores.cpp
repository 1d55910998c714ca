/*
 * Finds which mail programs keep data on this desktop and drives the three-page e-mail assistant
 * that turns their stores into folder monitors. Locate fills the client list from
 * MailProgramPresent. TickClient and TickProfile record ticks and update the Next button. On page
 * 1, Next copies the ticked clients into flags and lists the profiles when Thunderbird is among
 * them. Done reads flags, takes each program's folders from MailStores (for Thunderbird, the
 * parent folders of the ticked profiles) and adds one monitor per folder. Locate must run before
 * Next leaves page 1, because Next indexes clientTicks by clientList.
 */
#include "sources/EmailStores.h"

#include <sys/stat.h>

#include <algorithm>
#include <regex>

#include "engine/MonitorList.h"
#include "platform/AsciiCase.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "platform/ShellFolders.h"
#include "platform/TextFile.h"
#include "platform/UserPort.h"
#include "settings/FolderMonitors.h"
#include "settings/Keys.h"

namespace sources {
namespace {

std::string Home(std::string_view rest) { return platform::FolderJoin(platform::HomeFolder(), rest); }
std::string Data(std::string_view rest) { return platform::FolderJoin(platform::DataHomeFolder(), rest); }
std::string Config(std::string_view rest) {
  return platform::FolderJoin(platform::ShellFolder(platform::shell::AppData), rest);
}

// Tries the native folder first, then the flatpak home; empty when neither exists.
std::string EvolutionData() {
  for (const auto& f : {Data("evolution"), Home(".var/app/org.gnome.Evolution/data/evolution")})
    if (platform::IsFolder(f)) return f;
  return {};
}

// A Maildir is recognised by all three of its subfolders, not by the folder alone.
bool IsMaildir(const std::string& f) {
  return platform::IsFolder(f + "/cur") && platform::IsFolder(f + "/new") && platform::IsFolder(f + "/tmp");
}

// The mailboxes Claws Mail lists in its folder list, relative to the home
// unless absolute; its default mailbox when the list names none.
std::vector<std::string> ClawsMailboxes() {
  std::vector<std::string> boxes;
  // Any read or regex failure leaves boxes empty, which then falls back to the home's Mail folder.
  try {
    const std::string text = platform::ReadFileText(Home(".claws-mail/folderlist.xml"));
    // Only folder elements with type="mh" are taken; path is searched inside each matched element,
    // so the order of attributes does not matter.
    static const std::regex folder(R"re(<folder\s[^>]*type="mh"[^>]*>)re");
    static const std::regex path(R"re(\spath="([^"]*)")re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), folder); it != std::sregex_iterator(); ++it) {
      std::smatch m;
      const std::string element = it->str();
      if (!std::regex_search(element, m, path)) continue;
      std::string p = m[1].str();
      // A relative path such as "Mail" is joined to the home folder.
      boxes.push_back(!p.empty() && p[0] == '/' ? p : Home(p));
    }
  } catch (const std::exception&) {
  }
  if (boxes.empty()) boxes.push_back(Home("Mail"));
  return boxes;
}

std::string LastUsed(const std::string& folder) {
  struct stat st {};
  // A folder that cannot be read gives an empty date, shown as "[]" in the profile row.
  if (stat(folder.c_str(), &st) != 0) return {};
  return platform::FormatDate(platform::FromTimeT(st.st_mtime));
}

std::string FolderOf(const std::string& path) {
  // Keeps the trailing slash: "/h/.thunderbird/abc.default" gives "/h/.thunderbird/"; a path
  // without a slash gives an empty string.
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::vector<MozillaProfile> ThunderbirdProfiles() {
  std::vector<MozillaProfile> found;
  // Searched in native, snap, then flatpak order; only profiles whose folder exists are kept.
  for (const auto& root : {Home(".thunderbird"), Home("snap/thunderbird/common/.thunderbird"),
                           Home(".var/app/org.mozilla.Thunderbird/.thunderbird")})
    for (auto& p : ReadProfilesIni(root))
      if (platform::IsFolder(p.folder)) found.push_back(std::move(p));
  return found;
}

bool MailProgramPresent(MailProgram program) {
  switch (program) {
    case MailProgram::Thunderbird:
      return !ThunderbirdProfiles().empty();
    case MailProgram::Evolution:
      return !EvolutionData().empty();
    case MailProgram::KMail:
      return platform::PathExists(Config("kmail2rc")) || platform::IsFolder(Data("local-mail"));
    case MailProgram::ClawsMail:
      return platform::IsFolder(Home(".claws-mail"));
    case MailProgram::HomeMail:
      return IsMaildir(Home("Maildir")) || platform::IsFolder(Home("mail"));
  }
  // Reached only for a value outside the enum.
  return false;
}

std::vector<MailStore> MailStores(MailProgram program) {
  std::vector<MailStore> stores;
  switch (program) {
    case MailProgram::Thunderbird:
      // Thunderbird's folders come from the ticked profiles in Done, not from here.
      break;
    case MailProgram::Evolution: {
      const std::string data = EvolutionData();
      if (!data.empty()) {
        stores.push_back({"Evolution Email Backup", data + "/mail"});
        stores.push_back({"Evolution Address Book", data + "/addressbook"});
      }
      break;
    }
    case MailProgram::KMail:
      // Added without checking that the folder exists, unlike the HomeMail stores.
      stores.push_back({"KMail Email Backup", Data("local-mail")});
      break;
    case MailProgram::ClawsMail:
      for (const auto& box : ClawsMailboxes()) stores.push_back({"Claws Mail Email Backup", box});
      break;
    case MailProgram::HomeMail:
      if (IsMaildir(Home("Maildir"))) stores.push_back({"Maildir Email Backup", Home("Maildir")});
      if (platform::IsFolder(Home("mail"))) stores.push_back({"Home mail folder Email Backup", Home("mail")});
      break;
  }
  return stores;
}

void TEmailForm::Locate() {
  port_.SetBusyCursor(true);
  clientList.clear();
  clientTicks.clear();
  // Each program found gets one unticked entry, so clientList and clientTicks keep equal sizes,
  // which Next relies on.
  for (const auto& p : MailPrograms)
    if (MailProgramPresent(p.program)) {
      clientList.push_back(p.listText);
      clientTicks.push_back(false);
    }
  panelText = FoundText;
  // Next stays off until TickClient records a tick.
  nextEnabled = false;
  port_.SetBusyCursor(false);
}

void TEmailForm::TickClient(std::size_t i, bool ticked) {
  // Indexes out of range are ignored.
  if (i >= clientTicks.size()) return;
  clientTicks[i] = ticked;
  nextEnabled = std::find(clientTicks.begin(), clientTicks.end(), true) != clientTicks.end();
}

void TEmailForm::TickProfile(std::size_t i, bool ticked) {
  if (i >= profileTicks.size()) return;
  profileTicks[i] = ticked;
  // Here only the profile ticks decide Next, so on page 2 at least one profile must be ticked.
  nextEnabled = std::find(profileTicks.begin(), profileTicks.end(), true) != profileTicks.end();
}

void TEmailForm::Next() {
  port_.SetBusyCursor(true);
  if (step == 0) {
    step = 1;
    panelText = LocateText;
    backEnabled = true;
    nextEnabled = false;
  } else if (step == 1) {
    // Flags are only ever set here, never cleared, so a program chosen on an earlier pass stays
    // chosen after Back and an untick.
    for (std::size_t i = 0; i < clientList.size(); ++i)
      if (clientTicks[i])
        for (std::size_t p = 0; p < MailPrograms.size(); ++p)
          if (clientList[i] == MailPrograms[p].listText) flags[p] = true;
    finalText = "Mail from ";
    for (std::size_t p = 0; p < MailPrograms.size(); ++p)
      if (flags[p]) finalText += MailPrograms[p].finalText;
    finalText += " will be backed up.";
    // Index 0 is Thunderbird because it comes first in MailPrograms.
    const bool thunderbird = flags[0];
    if (thunderbird) {
      port_.ShowMessage({}, SearchingProfiles);
      panelText = ProfilesText;
      profiles = ThunderbirdProfiles();
      profileList.clear();
      // The date is the folder's modification time, so the profile in use usually shows the latest
      // one.
      for (const auto& p : profiles) profileList.push_back(p.folder + "- last used : [" + LastUsed(p.folder) + "]");
      profileTicks.assign(profiles.size(), false);
    }
    nextCaption = "Done";
    // With Thunderbird chosen, the button stays off until TickProfile sees a ticked profile.
    nextEnabled = !thunderbird;
    step = 2;
  }
  port_.SetBusyCursor(false);
}

void TEmailForm::Back() {
  if (step == 1) {
    step = 0;
    backEnabled = false;
    nextEnabled = true;
  } else if (step == 2) {
    step = 1;
    nextEnabled = std::find(clientTicks.begin(), clientTicks.end(), true) != clientTicks.end();
  } else {
    // On page 0 there is no earlier page, so only Back is turned off.
    backEnabled = false;
  }
  nextCaption = "Next >";
}

std::vector<int> TEmailForm::Done(engine::MonitorList& list) {
  port_.SetBusyCursor(true);
  std::vector<int> added;
  settings::FolderMonitors monitors(ini_, port_);
  auto add = [&](const std::string& description, const std::string& folder) {
    // Only numbers that AddFromSource returns are collected; an empty optional adds nothing to the
    // result.
    if (auto n = list.AddFromSource(monitors, description, folder, true)) added.push_back(*n);
  };
  for (std::size_t p = 0; p < MailPrograms.size(); ++p) {
    if (!flags[p]) continue;
    if (MailPrograms[p].program != MailProgram::Thunderbird) {
      for (const auto& s : MailStores(MailPrograms[p].program)) add(s.description, s.folder);
      continue;
    }
    // The folder that holds each ticked profile, once whatever its case,
    // in alphabetical order.
    std::vector<std::string> folders;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
      // profileTicks may be shorter than profiles; a profile without a tick counts as unticked.
      if (i >= profileTicks.size() || !profileTicks[i]) continue;
      // Profiles that share a parent collapse into one folder: two profiles under
      // "/h/.thunderbird/" give one monitor.
      std::string f = FolderOf(profiles[i].folder);
      if (std::none_of(folders.begin(), folders.end(),
                       [&](const std::string& g) { return platform::AsciiSameText(f, g); }))
        folders.push_back(f);
    }
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
      return platform::AsciiLower(a) < platform::AsciiLower(b);
    });
    // Numbering starts at 1 and follows the sorted order, so each folder's name depends on which
    // profiles are ticked.
    for (std::size_t n = 0; n < folders.size(); ++n) add(ProfileFolderMonitor + std::to_string(n + 1), folders[n]);
  }
  // BackupEmail is written true even when no monitor was added.
  ini_.Write(settings::keys::BackupEmail, true);
  port_.SetBusyCursor(false);
  return added;
}

}  // namespace sources
