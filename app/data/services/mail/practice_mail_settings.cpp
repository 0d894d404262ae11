/*
 * Keeps a practice's mail server settings as one backend row and checks them before they are
 * stored. A save runs the check first and sends nothing when it finds a problem; a load returns
 * the row as it stands, without that check. Text is trimmed on both ways.
 */
#include "app/data/services/mail/practice_mail_settings.h"

#include <QUrl>

#include "platform/backend/backend_client.h"
#include "platform/errors/errors.h"
#include "platform/mail/mail_address.h"

using namespace Qt::StringLiterals;

namespace {

const QString kMailSettingsTable = u"office_mail_settings"_s;

// A missing key, a null and a value of another type all read as empty text, so an incomplete row
// still loads.
QString textOf(const Row& row, const char* key)
{
    const Row value = row.value(key, Row());
    return value.is_string() ? rowString(value).trimmed() : QString();
}

} // namespace

// Tests in a fixed order and returns the first problem only, so one message shows at a time.
std::optional<QString> PracticeMailSettings::problem() const
{
    const QString host = server.trimmed();
    if (host.isEmpty())
        return u"Bitte den Mailserver angeben, z. B. mail.example.de."_s;
    QUrl probe;
    probe.setScheme(u"smtps"_s);
    probe.setHost(host, QUrl::StrictMode);
    // A colon passes only in a bracketed address: "[::1]" gets through this test,
    // "mail.example.de:465" does not, which keeps the port in its own field.
    if (!probe.isValid() || host.contains(u'/') || (host.contains(u':') && !host.startsWith(u'[')))
        return u"Der Mailserver ist kein gültiger Name, z. B. mail.example.de (ohne smtps:// und ohne Port)."_s;
    if (port < 1 || port > 65535)
        return u"Der Port muss zwischen 1 und 65535 liegen (meist 465 oder 587)."_s;
    if (!isDeliverableMailAddress(splitMailbox(sender.trimmed()).address))
        return u"Der Absender ist keine gültige E-Mail-Adresse, z. B. \"Praxis Muster <praxis@example.de>\"."_s;
    return std::nullopt;
}

PracticeMailSettingsService::PracticeMailSettingsService(std::shared_ptr<BackendClient> client, Sender sender)
    : client_(std::move(client)), sender_(sender)
{
}

QCoro::Task<std::optional<PracticeMailSettings>> PracticeMailSettingsService::load(qint64 officeId)
{
    const std::vector<Row> rows =
        co_await client_->from(kMailSettingsTable).select().eq(u"office_id"_s, Row(officeId)).list();
    if (rows.empty())
        co_return std::nullopt;
    const Row& row = rows.front();
    PracticeMailSettings settings;
    settings.server = textOf(row, "server");
    const Row port = row.value("port", Row());
    // A port that is missing or not an integer, such as the text "587", loads as 465.
    settings.port = port.is_number_integer() ? int(port.get<qint64>()) : 465;
    settings.userName = textOf(row, "user_name");
    settings.sender = textOf(row, "sender");
    settings.caFile = textOf(row, "ca_file");
    co_return settings;
}

QCoro::Task<void> PracticeMailSettingsService::save(qint64 officeId, PracticeMailSettings settings)
{
    if (const std::optional<QString> problem = settings.problem())
        throw ArgumentError(*problem);
    Row row{{"office_id", officeId},
            {"server", settings.server.trimmed().toStdString()},
            {"port", settings.port},
            {"user_name", settings.userName.trimmed().toStdString()},
            {"sender", settings.sender.trimmed().toStdString()},
            {"ca_file", settings.caFile.trimmed().toStdString()}};
    // Named, not braced in the co_await expression: g++ 12 destroys those twice.
    const QStringList conflict{u"office_id"_s};
    // The conflict on office_id makes a second save replace the practice's row instead of adding
    // another.
    co_await client_->from(kMailSettingsTable).upsert(std::move(row), conflict).execute();
}
