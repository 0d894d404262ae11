#include "platform/launch/app_links.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QUrl>

using namespace Qt::StringLiterals;

AppLinks::AppLinks(QObject* parent) : QObject(parent) {}

AppLinks::~AppLinks() = default;

bool AppLinks::setAddress(const QString& address)
{
    if (!isAcceptable(address))
        return false;
    address_ = address;
    emit addressReceived(address_);
    return true;
}

bool AppLinks::isAcceptable(const QString& text)
{
    if (text.isEmpty() || text.size() > kMaxLength || !text.startsWith(u"lumrik:"_s, Qt::CaseInsensitive))
        return false;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return QUrl(text, QUrl::StrictMode).isValid();
}

QString AppLinks::fromArguments(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (isAcceptable(arguments[i]))
            return arguments[i];
    }
    return {};
}

QString AppLinks::serverName()
{
    // Qt hands out the runtime folder only when it belongs to the user and nobody else may enter it.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + u"/lumrik-links"_s;
    // Else the user's own home folder, never a folder others may write to.
    return QDir::homePath() + u"/.lumrik-links"_s;
}

bool AppLinks::handOver(const QString& serverName, const QString& address, int timeoutMs)
{
    if (!isAcceptable(address))
        return false;
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(address.toUtf8() + '\n');
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return written;
}

bool AppLinks::listen(const QString& serverName)
{
    if (server_)
        return true;
    // A running program answers: it keeps its socket (Qt would otherwise move a new one over it).
    QLocalSocket probe;
    probe.connectToServer(serverName);
    if (probe.waitForConnected(200)) {
        probe.disconnectFromServer();
        return false;
    }
    // What is left is the socket file of a program that ended without cleaning up.
    QLocalServer::removeServer(serverName);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(serverName)) {
        delete server;
        return false;
    }
    server_ = server;
    connect(server, &QLocalServer::newConnection, this, &AppLinks::accept);
    return true;
}

void AppLinks::accept()
{
    while (server_ && server_->hasPendingConnections()) {
        QLocalSocket* socket = server_->nextPendingConnection();
        auto buffer = std::make_shared<QByteArray>();
        const auto take = [this, socket, buffer] {
            buffer->append(socket->readAll());
            // Longer than any acceptable address (UTF-8 up to 4 bytes a character): dropped unread.
            if (buffer->size() > 4 * kMaxLength + 1) {
                buffer->clear();
                socket->abort();
                return;
            }
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0)
                return;
            const QString text = QString::fromUtf8(buffer->left(end)).trimmed();
            buffer->clear();
            socket->disconnectFromServer();
            setAddress(text);
        };
        connect(socket, &QLocalSocket::readyRead, this, take);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            take();
    }
}

AppLinks& AppLinks::system()
{
    static AppLinks links;
    return links;
}
