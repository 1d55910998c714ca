/*
 * Tests TEmailForm, a paged form that locates mail programs in a fixture home and lets the user
 * tick the programs to back up, and the Thunderbird profiles where there are any. On Done it adds
 * monitors through a MonitorList and sets BackupEmail in the ini. The pages are taken in order:
 * Next leads to the locate page, Locate fills clientList, ticks enable Next, the next Next shows
 * the final page, and Done saves. Messages go to a ScriptedPort so that status text can be
 * checked.
 */
#include <gtest/gtest.h>

#include "engine/MonitorList.h"
#include "platform/UserPort.h"
#include "settings/FolderMonitors.h"
#include "sources/EmailStores.h"
#include "sources/FixtureHome.h"

namespace {

using sources::TEmailForm;

class EmailTest : public ::testing::Test {
 protected:
  settings::MonitorRecord Monitor(int n) { return settings::ReadMonitor(fixture.ini, n, settings::EditDefaults); }
  // Through the first two pages with these programs ticked.
  void ChooseClients(TEmailForm& form, const std::vector<std::string>& names) {
    form.Next();
    form.Locate();
    for (std::size_t i = 0; i < form.clientList.size(); ++i)
      for (const auto& n : names)
        if (form.clientList[i] == n) form.TickClient(i, true);
    form.Next();
  }

  testing_support::FixtureHome fixture;
  platform::ScriptedPort port;
  engine::MonitorList list{fixture.ini, fixture.WorkingFolder(), port};
};

TEST_F(EmailTest, LocateFindsWhatTheHomeHolds) {
  TEmailForm form(fixture.ini, port);
  form.Next();
  EXPECT_EQ(form.panelText, TEmailForm::LocateText);
  // Next stays disabled until at least one program is ticked.
  EXPECT_FALSE(form.nextEnabled);
  form.Locate();
  EXPECT_EQ(form.clientList,
            (std::vector<std::string>{"Mozilla Thunderbird", "Evolution", "Mail folders in my home (Maildir, mbox)"}));
  EXPECT_EQ(form.panelText, TEmailForm::FoundText);
  form.TickClient(1, true);
  EXPECT_TRUE(form.nextEnabled);
  form.TickClient(1, false);
  EXPECT_FALSE(form.nextEnabled);

  // In the Claws Mail list, the relative mh path is taken under the home, the absolute one is kept
  // as it is, and the imap folder is skipped, which leaves two stores. The kmail file brings the
  // program count to five.
  fixture.Write(".claws-mail/folderlist.xml",
                "<folderlist>\n<folder type=\"mh\" name=\"Mailbox\" path=\"Mail\" sort=\"0\">\n"
                "</folder>\n<folder type=\"imap\" name=\"work\" path=\"x\"/>\n"
                "<folder type=\"mh\" name=\"Old\" path=\"/srv/oldmail\"/>\n</folderlist>\n");
  fixture.Write(".config/kmail2rc", "[General]\n");
  form.Locate();
  EXPECT_EQ(form.clientList.size(), 5u);
  auto claws = sources::MailStores(sources::MailProgram::ClawsMail);
  ASSERT_EQ(claws.size(), 2u);
  EXPECT_EQ(claws[0].folder, fixture.Path("Mail"));
  EXPECT_EQ(claws[1].folder, "/srv/oldmail");
}

// Both Thunderbird profiles lie in the same Profiles folder, so one monitor on that folder, with
// sub-folders included, covers them both.
TEST_F(EmailTest, TwoThunderbirdProfilesInOneFolderGiveOneMonitor) {
  TEmailForm form(fixture.ini, port);
  ChooseClients(form, {"Mozilla Thunderbird"});
  // Two blanks after "from": the sentence's own and the program's.
  EXPECT_EQ(form.finalText, "Mail from  Mozilla Thunderbird, will be backed up.");
  EXPECT_EQ(port.Records().back().text, TEmailForm::SearchingProfiles);
  EXPECT_EQ(form.nextCaption, "Done");
  ASSERT_EQ(form.profileList.size(), 2u);
  // Each profile entry shows the profile path followed by "- last used : [" and ends with "]".
  EXPECT_TRUE(form.profileList[0].starts_with(fixture.Path(".thunderbird/Profiles/w1.work") + "- last used : ["));
  EXPECT_TRUE(form.profileList[0].ends_with("]"));
  EXPECT_FALSE(form.nextEnabled);  // "Done" waits for a profile
  form.TickProfile(0, true);
  form.TickProfile(1, true);
  EXPECT_TRUE(form.nextEnabled);

  auto added = form.Done(list);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(Monitor(added[0]).description, "Mozilla Thunderbird backup - folder 1");
  EXPECT_EQ(Monitor(added[0]).backupPath, fixture.Path(".thunderbird/Profiles/"));
  EXPECT_EQ(Monitor(added[0]).includeSubdirectories, 1);
  EXPECT_TRUE(fixture.ini.ReadBool("Main", "BackupEmail", false));
}

TEST_F(EmailTest, OtherProgramsInTheirOrderAndOnceOnly) {
  TEmailForm form(fixture.ini, port);
  ChooseClients(form, {"Mail folders in my home (Maildir, mbox)", "Evolution"});
  // The programs appear in clientList order, not in the order they were ticked.
  EXPECT_EQ(form.finalText, "Mail from  Evolution, my home mail folders, will be backed up.");
  EXPECT_TRUE(form.nextEnabled);  // no profiles to choose
  EXPECT_TRUE(form.profileList.empty());
  auto added = form.Done(list);
  // Evolution gives two monitors, one for mail and one for the address book, and the home mail
  // folders give one for Maildir.
  ASSERT_EQ(added.size(), 3u);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"Evolution Email Backup", fixture.Path(".local/share/evolution/mail")},
      {"Evolution Address Book", fixture.Path(".local/share/evolution/addressbook")},
      {"Maildir Email Backup", fixture.Path("Maildir")},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(Monitor(added[i]).description, expected[i].first);
    EXPECT_EQ(Monitor(added[i]).backupPath, expected[i].second);
  }
  // Going back and through again keeps the earlier choice and adds nothing new.
  form.Back();
  EXPECT_EQ(form.nextCaption, "Next >");
  form.Next();
  EXPECT_TRUE(form.Done(list).empty());
}

}  // namespace
