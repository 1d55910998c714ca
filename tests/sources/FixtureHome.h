#pragma once
// A user's home as a Linux desktop leaves it, built in a temporary folder:
// renamed user folders, a web browser profile, two mail profiles of one
// mail program, a second mail program's store, a Maildir, menu entries with
// and without a start-in folder, and a flatpak application's data.

#include <filesystem>
#include <string>

#include "settings/KeyTable.h"
#include "settings/Passphrases.h"
#include "settings/SecurityIni.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace testing_support {

class FixtureHome {
 public:
  FixtureHome() {
    std::filesystem::create_directories(home.WorkingFolder());
    Write(".config/user-dirs.dirs",
          "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
          "XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n"
          "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    for (auto f : {"Schreibtisch", "Bilder", "Musik", "Videos", "Vorlagen", "Downloads", ".cache", ".local/share/fonts",
                   ".local/share/applications"})
      std::filesystem::create_directories(Path(f));
    Write("Schreibtisch/note.txt", "n");
    Write("Bilder/a.jpg", "a");
    Write("Bilder/trip/b.jpg", "b");

    Write(".mozilla/firefox/profiles.ini",
          "[Profile0]\nName=default\nIsRelative=1\nPath=ab12.default\n\n"
          "[Profile1]\nName=default-release\nIsRelative=1\nPath=cd34.default-release\nDefault=1\n\n"
          "[Install4F96D1932A9F858E]\nDefault=cd34.default-release\nLocked=1\n");
    Write(".mozilla/firefox/ab12.default/prefs.js", "p");
    Write(".mozilla/firefox/cd34.default-release/cookies.sqlite", "c");
    Write(".mozilla/firefox/cd34.default-release/bookmarkbackups/bookmarks-2026-12-01.jsonlz4", "b");

    Write(".thunderbird/profiles.ini",
          "[Profile1]\nName=work\nIsRelative=1\nPath=Profiles/w1.work\n\n"
          "[Profile0]\nName=default\nIsRelative=1\nPath=Profiles/d0.default\nDefault=1\n\n"
          "[General]\nStartWithLastProfile=1\n");
    Write(".thunderbird/Profiles/w1.work/Mail/Local Folders/Inbox", "From a\n");
    Write(".thunderbird/Profiles/d0.default/ImapMail/imap.example.org/INBOX", "From b\n");
    Write(".local/share/evolution/mail/local/folders.db", "e");
    Write(".local/share/evolution/addressbook/system/contacts.db", "c");
    for (auto d : {"Maildir/cur", "Maildir/new", "Maildir/tmp"}) std::filesystem::create_directories(Path(d));
    Write("Maildir/cur/1.mail", "m");

    // Menu entries: one with a start-in folder, one found by its id, one
    // hidden, one system tool, one excluded by its name.
    Write(".local/share/applications/org.example.Editor.desktop",
          "[Desktop Entry]\nType=Application\nName=Example Editor\nName[de]=Beispiel-Editor\nExec=exeditor %F\n"
          "Path=" +
              Path("Projects/editor") + "\nIcon=exeditor\nCategories=Office;\n");
    std::filesystem::create_directories(Path("Projects/editor"));
    Write(".local/share/applications/inkwell.desktop",
          "[Desktop Entry]\nType=Application\nName=Inkwell\nExec=/usr/bin/inkwell --new-window %U\n"
          "Categories=Graphics;\n");
    Write(".config/inkwell/settings.ini", "s");
    Write(".inkwell/history", "h");
    Write(".local/share/applications/hidden.desktop",
          "[Desktop Entry]\nType=Application\nName=Hidden Helper\nExec=helper\nNoDisplay=true\n");
    Write(".local/share/applications/monitor.desktop",
          "[Desktop Entry]\nType=Application\nName=Task Monitor\nExec=taskmon\nCategories=System;Monitor;\n");
    Write(".config/taskmon/x", "x");
    Write(".local/share/applications/calc.desktop",
          "[Desktop Entry]\nType=Application\nName=Calculator\nExec=calc\nCategories=Utility;\n");
    Write(".config/calc/x", "x");
    // A flatpak application: its menu entry in the export folder, its data
    // in its own home.
    Write(".local/share/flatpak/exports/share/applications/org.example.Notes.desktop",
          "[Desktop Entry]\nType=Application\nName=Notes\nExec=/usr/bin/flatpak run org.example.Notes\n");
    Write(".var/app/org.example.Notes/data/notes.db", "n");
  }

  std::string Path(const std::string& rel) const { return home.path() + "/" + rel; }
  void Write(const std::string& rel, const std::string& text) const { WriteWhole(Path(rel), text); }
  std::string WorkingFolder() const { return home.WorkingFolder(); }

  TempHome home;
  settings::TSECURITYINI ini{home.WorkingFolder() + "tallowickbackup.ini", settings::ProgramPassphrases};
};

}  // namespace testing_support
