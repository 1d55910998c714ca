/*
 * Implements the Dialogs boxes with Qt widgets; each runs modally in its own event loop and
 * reports a cancel as an empty string or nullopt. Ask translates the core's Buttons set into
 * standard buttons and the pressed button back into an Answer.
 */
#include "ui/Dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "ui/PasswordDialog.h"

namespace ui {

using platform::Answer;
using platform::Buttons;

void Dialogs::Message(QWidget* parent, const QString& title, const QString& text) {
  // An empty title from the core becomes the program's own title. The same applies in Ask.
  QMessageBox::information(parent, title.isEmpty() ? ProgramTitle : title, text);
}

Answer Dialogs::Ask(QWidget* parent, const QString& title, const QString& text, Buttons buttons) {
  QMessageBox box(QMessageBox::Question, title.isEmpty() ? ProgramTitle : title, text, QMessageBox::NoButton, parent);
  // Only the exact title "Warning!" changes the question icon to a warning.
  if (title == QLatin1String("Warning!")) box.setIcon(QMessageBox::Warning);
  struct Choice {
    QMessageBox::StandardButton button;
    Answer answer;
  };
  // Order matters: the last choice is the escape button and the fallback answer.
  std::vector<Choice> choices;
  switch (buttons) {
    case Buttons::Ok:
      choices = {{QMessageBox::Ok, Answer::Ok}};
      break;
    case Buttons::OkCancel:
      choices = {{QMessageBox::Ok, Answer::Ok}, {QMessageBox::Cancel, Answer::Cancel}};
      break;
    case Buttons::YesNo:
      choices = {{QMessageBox::Yes, Answer::Yes}, {QMessageBox::No, Answer::No}};
      break;
    case Buttons::AbortRetryIgnore:
      choices = {{QMessageBox::Abort, Answer::Abort},
                 {QMessageBox::Retry, Answer::Retry},
                 {QMessageBox::Ignore, Answer::Ignore}};
      break;
    case Buttons::YesNoNoToAllYesToAll:
      choices = {{QMessageBox::Yes, Answer::Yes},
                 {QMessageBox::No, Answer::No},
                 {QMessageBox::NoToAll, Answer::NoToAll},
                 {QMessageBox::YesToAll, Answer::YesToAll}};
      break;
  }
  QMessageBox::StandardButtons all;
  // The flags are OR-ed into one set.
  for (const auto& c : choices) all |= c.button;
  box.setStandardButtons(all);
  // Closing the box answers as its last button would (Cancel, No, Ignore).
  box.setEscapeButton(choices.back().button);
  // exec returns the value of the standard button pressed, so it can be matched against the
  // choices.
  const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const auto& c : choices)
    if (c.button == pressed) return c.answer;
  // A result matching no choice answers as the last one; for YesNoNoToAllYesToAll that is
  // YesToAll.
  return choices.back().answer;
}

std::optional<std::string> Dialogs::Password(QWidget* parent, const QString& caption, const QString& prompt) {
  PasswordDialog dialog(caption, prompt, parent);
  // Cancelling or closing gives nullopt. Only an accepted dialog returns its Password().
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Password();
}

QString Dialogs::OpenArchive(QWidget* parent, const QString& folder) {
  QFileDialog dialog(parent, QString(), folder,
                     QStringLiteral("Hoardkin Backup Archive (*.HKN);;Disc image holding archives (*.iso *.ISO)"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QStringLiteral("HKN"));
  // An accepted dialog with no selection also gives the empty string callers take as cancelled.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

QString Dialogs::ChooseItem(QWidget* parent, const QString& title, const QString& label, const QStringList& items) {
  bool ok = false;
  // The item list is not editable and its first item is preselected. ok is false when cancelled,
  // which maps to an empty string.
  const QString chosen = QInputDialog::getItem(parent, title, label, items, 0, false, &ok);
  return ok ? chosen : QString();
}

QString Dialogs::ChooseFolder(QWidget* parent, const QString& start) {
  // Qt returns an empty string when the picker is cancelled.
  return QFileDialog::getExistingDirectory(parent, QString(), start);
}

}  // namespace ui
