#pragma once

// The server's certificate: the practice's own (PEM files given on the command line) or one the server
// makes itself at its first start and keeps beside its data; devices pin its fingerprint either way.

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

struct ServerCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

// Reads the certificate and key; when neither file exists and `makeWhenMissing`, makes a self-signed one
// (EC P-256, ten years) for `hostName` first and writes both, the key readable only by this user.
// StateError with the reason when the files cannot be read, written or do not belong together.
ServerCertificate loadServerCertificate(const QString& certificatePath, const QString& keyPath, bool makeWhenMissing,
                                        const QString& hostName);

ServerCertificate makeSelfSignedCertificate(const QString& hostName);

QSslConfiguration serverTlsConfiguration(const ServerCertificate& certificate);
