/*
 * Lets a new start find the program already running on the same working folder and ask it to show
 * its window. The client sends one "show" line and counts the request as taken only once an "ok"
 * line comes back. The server writes that "ok", emits ShowRequested and then drops the connection.
 */
#include "ui/SingleInstance.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

namespace ui {
namespace {
constexpr char Request[] = "show\n";
}

QString InstanceSocketName(const std::string& workingFolder) {
  // Hashing gives a short, fixed-length name whatever the folder path holds, and the user id keeps
  // two users of one folder apart.
  const QByteArray hash =
      QCryptographicHash::hash(QByteArray::fromStdString(workingFolder), QCryptographicHash::Sha256).toHex().left(16);
  return QString("tallowick-%1-%2").arg(getuid()).arg(QString::fromLatin1(hash));
}

bool ShowRunningInstance(const QString& name) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(1000)) return false;
  socket.write(Request);
  if (!socket.waitForBytesWritten(1000)) return false;
  // The answer says the running program took the request.
  return socket.waitForReadyRead(3000) && socket.readAll().startsWith("ok");
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
  // Only this user may ask.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        // readyRead can fire before the whole line has come; returning waits for a later readyRead
        // that carries the rest.
        if (!socket->canReadLine()) return;
        if (socket->readLine() == Request) {
          socket->write("ok\n");
          socket->flush();
          emit ShowRequested();
        }
        socket->disconnectFromServer();
      });
    }
  });
}

bool InstanceServer::Listen(const QString& name) {
  // Removes a socket file left by a program that died, which would otherwise make listen fail.
  QLocalServer::removeServer(name);
  return server_->listen(name);
}

}  // namespace ui
