#pragma once
// A second start of the desktop program brings the running one to the
// front: beside the working folder's lock, the running program listens on a
// local socket of this user, and a new start that reaches it asks it to
// show its window and ends.

#include <QObject>
#include <QString>

class QLocalServer;

namespace ui {

// The socket's name for a working folder: the user's and the folder's own.
QString InstanceSocketName(const std::string& workingFolder);
// Asks a running program to show itself; true when one answered.
bool ShowRunningInstance(const QString& name);

class InstanceServer : public QObject {
  Q_OBJECT
 public:
  explicit InstanceServer(QObject* parent = nullptr);
  // Only once the lock is held: a socket left by a program that died is
  // then known to be stale and is replaced.
  bool Listen(const QString& name);

 signals:
  void ShowRequested();

 private:
  QLocalServer* server_;
};

}  // namespace ui
