#pragma once
// The boxes the window shows for the core: messages, questions, the
// password box and the file and folder pickers. The window calls them on the
// GUI thread only; tests put a scripted set in their place.

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "platform/UserPort.h"

class QWidget;

namespace ui {

// The program's own title for a box the core gave none.
inline const QString ProgramTitle = QStringLiteral("Tallowick Backup!");

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void Message(QWidget* parent, const QString& title, const QString& text);
  virtual platform::Answer Ask(QWidget* parent, const QString& title, const QString& text, platform::Buttons buttons);
  // nullopt when cancelled; the text typed is never shown.
  virtual std::optional<std::string> Password(QWidget* parent, const QString& caption, const QString& prompt);
  // An existing archive (".HKN"), or a disc image holding archives, from
  // folder; empty when cancelled.
  virtual QString OpenArchive(QWidget* parent, const QString& folder);
  // One of items; empty when cancelled.
  virtual QString ChooseItem(QWidget* parent, const QString& title, const QString& label, const QStringList& items);
  // A folder; empty when cancelled.
  virtual QString ChooseFolder(QWidget* parent, const QString& start);
};

}  // namespace ui
