#pragma once
// The e-mail backup assistant (TEmailform, "Backup your Email"): finds the
// mail programs of a Linux desktop by their own configuration, lets the
// user tick which to back up (and, for the program with several profiles,
// which profiles), and turns each store folder into a folder monitor.

#include <array>
#include <string>
#include <vector>

#include "sources/ProfilesIni.h"

namespace engine {
class MonitorList;
}
namespace platform {
class UserPort;
}
namespace settings {
class TSECURITYINI;
}

namespace sources {

enum class MailProgram { Thunderbird, Evolution, KMail, ClawsMail, HomeMail };

struct MailProgramText {
  MailProgram program;
  const char* listText;   // in ClientList
  const char* finalText;  // in the final page's sentence
};

// In the order they are detected, listed and named in the final text.
inline constexpr std::array<MailProgramText, 5> MailPrograms{{
    {MailProgram::Thunderbird, "Mozilla Thunderbird", " Mozilla Thunderbird,"},
    {MailProgram::Evolution, "Evolution", " Evolution,"},
    {MailProgram::KMail, "KMail", " KMail,"},
    {MailProgram::ClawsMail, "Claws Mail", " Claws Mail,"},
    {MailProgram::HomeMail, "Mail folders in my home (Maildir, mbox)", " my home mail folders,"},
}};

// Where each program keeps its mail on this desktop.
bool MailProgramPresent(MailProgram program);
// Every Thunderbird profile whose folder exists (also in the snap and
// flatpak homes), in the order of their profiles.ini files.
std::vector<MozillaProfile> ThunderbirdProfiles();
// The folders and monitor descriptions of a program (Thunderbird's come
// from the ticked profiles instead).
struct MailStore {
  std::string description;
  std::string folder;
};
std::vector<MailStore> MailStores(MailProgram program);

class TEmailForm {
 public:
  static constexpr const char* Caption = "Backup your Email";
  static constexpr const char* LocateText =
      "Please click the locate buttton to locate mail clients installed on your computer.";
  static constexpr const char* FoundText =
      "Tallowick Backup! has determined that the following email clients are installed on your computer. Please "
      "tick the boxes of the email client's data you want to backup.";
  static constexpr const char* SearchingProfiles = "Searching for Thunderbird profiles. Please be Patient";
  static constexpr const char* ProfilesText =
      "Mozilla Thunderbird. Tallowick Backup! has located the following Thunderbird profiles. The ones with the most "
      "recent dates are probably the ones in use. Please check the Thunderbird profiles you want backed up.";
  static constexpr const char* ProfileFolderMonitor = "Mozilla Thunderbird backup - folder ";
  static constexpr int HelpTopic = 120;

  TEmailForm(settings::TSECURITYINI& ini, platform::UserPort& port) : ini_(ini), port_(port) {}

  // The page: 0 introduction, 1 clients, 2 final.
  int step = 0;
  std::string nextCaption = "Next >";
  bool nextEnabled = true, backEnabled = false;
  std::string panelText;
  // ClientList: the programs found, with their ticks.
  std::vector<std::string> clientList;
  std::vector<bool> clientTicks;
  // OutlookList's part: the profiles found, as shown, with their ticks.
  std::vector<MozillaProfile> profiles;
  std::vector<std::string> profileList;
  std::vector<bool> profileTicks;
  std::string finalText;
  // The programs chosen so far; cleared only when the dialog opens.
  std::array<bool, MailPrograms.size()> flags{};

  void Locate();
  void TickClient(std::size_t i, bool ticked);
  void TickProfile(std::size_t i, bool ticked);
  void Next();
  void Back();
  // "Done": the monitors (numbers of those added), then BackupEmail.
  std::vector<int> Done(engine::MonitorList& list);

 private:
  settings::TSECURITYINI& ini_;
  platform::UserPort& port_;
};

}  // namespace sources
