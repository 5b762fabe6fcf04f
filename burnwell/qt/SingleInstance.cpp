#include "SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>

namespace {

constexpr int ConnectMs = 1000;
constexpr int SetUpLockMs = 5000;
constexpr QByteArrayView RaiseRequest = "raise\n";

QString socketName(const QString& key) {
    // One instance per user: the name carries the user, so that two users of a machine do not meet.
    QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME", "user"));
    return key + "-" + user;
}

} // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent)
    : QObject(parent), cName(socketName(key)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOverToRunning(const std::function<void()>& beforeHandOver) {
    QLocalSocket socket;
    socket.connectToServer(cName);
    if (!socket.waitForConnected(ConnectMs))
        return false;
    if (beforeHandOver)
        beforeHandOver();
    socket.write(RaiseRequest.data(), RaiseRequest.size());
    socket.waitForBytesWritten(ConnectMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen() {
    // Two programs started at the same moment both find nobody there; they set themselves up one after
    // the other, so that the second finds the first listening rather than taking its name.
    QLockFile settingUp(QDir::tempPath() + "/" + cName + ".lock");
    settingUp.tryLock(SetUpLockMs);
    // A socket that an instance answers on is the running one's; the server's listen would take its name
    // all the same (it puts its socket in place by a rename).
    QLocalSocket running;
    running.connectToServer(cName);
    if (running.waitForConnected(ConnectMs))
        return false;
    cServer.setSocketOptions(QLocalServer::UserAccessOption);
    if (!cServer.listen(cName)) {
        // A socket left behind by an instance that crashed: nobody answered on it, so it may go.
        QLocalServer::removeServer(cName);
        if (!cServer.listen(cName))
            return false;
    }
    connect(&cServer, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = cServer.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains("raise"))
                    emit activationRequested();
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return true;
}
