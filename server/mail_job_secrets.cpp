/*
 * Keeps one secret per practice as a file named after the practice's id in a single folder, and
 * makes new random secrets. store() and read() must agree on the name: fileOf() builds it, the
 * pattern in read() takes it apart.
 */
#include "server/mail_job_secrets.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "app/data/services/mail/practice_mail_delivery.h"
#include "backend/postgres/pg_setup_command.h"

using namespace Qt::StringLiterals;

MailJobSecrets::MailJobSecrets(QString folder) : folder_(std::move(folder)) {}

QString MailJobSecrets::fileOf(qint64 officeId) const
{
    return QDir(folder_).filePath(u"practice-%1"_s.arg(officeId));
}

bool MailJobSecrets::store(qint64 officeId, const QString& secret, QString& problem) const
{
    return writeOwnerOnlyFile(folder_, fileOf(officeId), secret.toUtf8() + '\n', problem);
}

std::map<qint64, QString> MailJobSecrets::read(QStringList& problems) const
{
    // Eighteen digits at most always fit a qint64, and no leading zero means an id has just one
    // file name: practice-7 matches, practice-07 is passed over without a problem being reported.
    static const QRegularExpression name(u"^practice-([1-9][0-9]{0,17})$"_s);
    std::map<qint64, QString> secrets;
    for (const QString& file : QDir(folder_).entryList(QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch match = name.match(file);
        if (!match.hasMatch())
            continue;
        QString problem;
        if (const std::optional<QString> secret = passwordFromPrivateFile(QDir(folder_).filePath(file), problem))
            secrets[match.captured(1).toLongLong()] = *secret;
        else
            problems << problem;
    }
    return secrets;
}

QString MailJobSecrets::newSecret()
{
    QByteArray bytes(32, Qt::Uninitialized);
    // Filled as 8 words of 4 bytes; the 32 bytes become 43 URL-safe characters without padding.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / int(sizeof(quint32)));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
