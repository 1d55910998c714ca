#pragma once
// The desktop program for a test: the main window over the real core on a
// home of its own, started as the program starts it, and the few steps the
// tests take on it.

#include <QAbstractButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ScriptedDialogs.h"
#include "settings/FolderMonitors.h"
#include "settings/KeyTable.h"
#include "settings/Keys.h"
#include "support/TempDir.h"
#include "ui/MainWindow.h"

namespace ui_test {

struct Program {
  explicit Program(std::vector<std::string> arguments = {}) {
    window = std::make_unique<ui::MainWindow>(std::move(arguments), dialogs);
    window->Start();
    window->show();
    Settle();
  }
  ~Program() {
    Settle();
    window.reset();
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Waits until no work runs and nothing more is queued for the worker.
  bool Settle() {
    for (int i = 0; i < 3; ++i) {
      if (!QTest::qWaitFor([&] { return !window->Work().Busy(); }, 60'000)) return false;
      QTest::qWait(20);
    }
    return !window->Work().Busy();
  }
  template <class T = QWidget>
  T* Find(const char* name) const {
    return window->findChild<T*>(name);
  }
  void Click(const char* name) const {
    auto* button = Find<QAbstractButton>(name);
    QVERIFY2(button, name);
    QVERIFY2(button->isEnabled(), name);
    button->click();
  }
  settings::TSECURITYINI& Ini() { return window->Core().Settings(); }
  // A backup folder with plain archives (or encrypted ones) whose names
  // drop the leading "/".
  void BackUpInto(const std::string& dest, bool encrypt = false) {
    std::filesystem::create_directories(dest);
    Ini().Write(settings::keys::BackupPath, dest + "/");
    Ini().Write(settings::keys::Backupto, settings::Destination::Folder);
    Ini().Write(settings::keys::Method, settings::Method::FullPathWithoutDrive);
    Ini().Write(settings::keys::UseEncryption, encrypt);
    Ini().Write(settings::keys::Password, encrypt ? "secret" : "");
  }
  void Monitor(int n, const std::string& description, const std::string& folder) {
    settings::MonitorRecord r;
    r.description = description;
    r.jobType = 1;
    r.backupPath = folder;
    r.includeSubdirectories = 1;
    settings::WriteMonitor(Ini(), n, r, true);
    Ini().Write(settings::keys::Jobs, std::max(n, settings::HighestMonitor(Ini())));
  }

  testing_support::TempHome home;
  ScriptedDialogs dialogs;
  std::unique_ptr<ui::MainWindow> window;
};

inline void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace ui_test
