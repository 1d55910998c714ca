#pragma once
// "Network Server" setup over the core's network form.

#include <QDialog>

#include "remote/NetworkServer.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;

namespace platform {
class UserPort;
}

namespace ui {

class Dialogs;

class NetworkDialog : public QDialog {
  Q_OBJECT
 public:
  NetworkDialog(settings::TSECURITYINI& ini, platform::UserPort& port, Dialogs& dialogs, QWidget* parent = nullptr);
  // "Done": the fields written, the server line as the core gives it.
  void Done();

 signals:
  void ServerLineChanged(const QString& text, bool red);
  void HelpRequested(int topic);

 private:
  void ShowEnabled();

  remote::TNetworkForm form_;
  platform::UserPort& port_;
  Dialogs& dialogs_;
  QCheckBox* server_;
  QButtonGroup* type_;
  QLineEdit* path_;
  QPushButton* browse_;
};

}  // namespace ui
