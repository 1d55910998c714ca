#pragma once
// The window's boxes answered from a script: every text shown is recorded
// with the thread it was shown on, so a test sees what the user would have
// seen and that a question from the worker was asked on the GUI thread.

#include <QCoreApplication>
#include <QThread>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/Dialogs.h"

namespace ui_test {

class ScriptedDialogs : public ui::Dialogs {
 public:
  struct Shown {
    QString kind, title, text;
    bool onGuiThread;
  };

  void Message(QWidget*, const QString& title, const QString& text) override { Note("message", title, text); }
  platform::Answer Ask(QWidget*, const QString& title, const QString& text, platform::Buttons) override {
    Note("ask", title, text);
    if (answers.empty()) return platform::Answer::Cancel;
    const auto a = answers.front();
    answers.pop_front();
    return a;
  }
  std::optional<std::string> Password(QWidget*, const QString& caption, const QString& prompt) override {
    Note("password", caption, prompt);
    if (whilePasswordAsked) whilePasswordAsked();
    if (passwords.empty()) return std::nullopt;
    auto p = passwords.front();
    passwords.pop_front();
    return p;
  }
  QString OpenArchive(QWidget*, const QString& folder) override {
    openFolders.push_back(folder);
    return archive;
  }
  QString ChooseFolder(QWidget*, const QString&) override { return folder; }
  QString ChooseItem(QWidget*, const QString& title, const QString& label, const QStringList& items) override {
    Note("choose", title, label + "\n" + items.join('\n'));
    return items.contains(item) ? item : QString();
  }

  bool Saw(const QString& text) const {
    for (const auto& s : shown)
      if (s.text == text) return true;
    return false;
  }
  bool SawStart(const QString& start) const {
    for (const auto& s : shown)
      if (s.text.startsWith(start)) return true;
    return false;
  }
  QString All() const {
    QString all;
    for (const auto& s : shown) all += s.kind + ": " + s.text + "\n";
    return all;
  }

  std::vector<Shown> shown;
  std::deque<platform::Answer> answers;
  std::deque<std::optional<std::string>> passwords;
  std::function<void()> whilePasswordAsked;
  QString archive, folder;
  QString item;  // what ChooseItem picks when it is among the items; else cancelled
  std::vector<QString> openFolders;

 private:
  void Note(const char* kind, const QString& title, const QString& text) {
    shown.push_back({kind, title, text, QThread::currentThread() == QCoreApplication::instance()->thread()});
  }
};

}  // namespace ui_test
