#pragma once

// The secrets of the practice server's own accounts for the mailing jobs, one per practice, so that the
// jobs run while no device is signed in. A practice's administrator makes the account once
// (lumrik-server --enable-mail-jobs): its secret stays in a file of the server's data folder that only the
// server's user may read, never in a log line; the database keeps only the digest of its derived key, as
// for every password.

#include <map>

#include <QString>
#include <QStringList>

class MailJobSecrets {
public:
    explicit MailJobSecrets(QString folder);

    QString fileOf(qint64 officeId) const;
    // Keeps the secret of practice `officeId`; false with the German reason.
    bool store(qint64 officeId, const QString& secret, QString& problem) const;
    // Every practice's secret; a file that cannot be used is left out, with its reason in `problems`.
    std::map<qint64, QString> read(QStringList& problems) const;
    // A new random secret (256 bits).
    static QString newSecret();

private:
    QString folder_;
};
