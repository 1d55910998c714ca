#pragma once
// "Backup your Email" over the core's e-mail form: the introduction, the
// mail programs found (with "Locate"), and the final page with the
// Thunderbird profiles to tick. "Done" is the window's: it adds the
// monitors on the worker.

#include <QDialog>

#include "sources/EmailStores.h"

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace ui {

class EmailDialog : public QDialog {
  Q_OBJECT
 public:
  EmailDialog(sources::TEmailForm& form, QWidget* parent = nullptr);

  // Shows the form's page, texts, lists and buttons.
  void ShowStep();
  // While the monitors are added: nothing to press, no closing.
  void SetBusy(bool busy);
  void reject() override;

 signals:
  void DoneRequested();
  void HelpRequested(int topic);

 private:
  sources::TEmailForm& form_;
  QStackedWidget* pages_;
  QLabel *panelText_, *finalText_, *profilesText_;
  QListWidget *clients_, *profiles_;
  QPushButton *next_, *back_, *locate_;
  bool busy_ = false;
  bool filling_ = false;
};

}  // namespace ui
