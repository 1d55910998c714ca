#pragma once
// "Encrypted Archive": one masked field for an archive's password. What is
// typed is never shown, echoed or kept beyond the answer.

#include <QDialog>
#include <string>

class QLineEdit;

namespace ui {

class PasswordDialog : public QDialog {
 public:
  PasswordDialog(const QString& caption, const QString& prompt, QWidget* parent = nullptr);
  ~PasswordDialog() override;
  std::string Password() const;

 private:
  QLineEdit* password_;
};

}  // namespace ui
