/*
 * Builds a modal prompt with one masked line edit and OK and Cancel buttons. The caller runs the
 * dialog, checks its result and then reads the typed text through Password() before the dialog is
 * destroyed.
 */
#include "ui/PasswordDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace ui {

PasswordDialog::PasswordDialog(const QString& caption, const QString& prompt, QWidget* parent) : QDialog(parent) {
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(prompt, this));
  password_ = new QLineEdit(this);
  password_->setObjectName("Password");
  password_->setEchoMode(QLineEdit::Password);
  password_->setToolTip(QStringLiteral("Type your archive password here"));
  // No completion, no input-method memory of the text.
  password_->setAttribute(Qt::WA_InputMethodEnabled, false);
  layout->addWidget(password_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  setMinimumWidth(340);
}

// Empties the field before the child widgets are torn down, so the typed text is dropped from the
// line edit with the dialog.
PasswordDialog::~PasswordDialog() { password_->clear(); }

// Reads the field afresh on each call. It must therefore be called while the dialog still exists,
// and it returns an empty string when nothing was typed.
std::string PasswordDialog::Password() const { return password_->text().toStdString(); }

}  // namespace ui
