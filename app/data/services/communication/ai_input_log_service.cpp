/*
 * Writes one backend row per accepted input and remembers the source and text of the last row, so
 * that an immediate repeat sends nothing. Whatever the office lookup or the insert throws is
 * turned into a line in the developer log.
 */
#include "app/data/services/communication/ai_input_log_service.h"

#include <exception>

#include "app/data/services/office/office_id_source.h"
#include "platform/backend/backend_client.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

AiInputLogService::AiInputLogService(std::shared_ptr<BackendClient> client, std::shared_ptr<OfficeIdSource> office)
    : client_(std::move(client)), office_(std::move(office))
{
}

QCoro::Task<void> AiInputLogService::log(QString source, QString input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        co_return;
    const QString key = source + u'|' + text;
    // Only the latest key is compared: inputs A, B, A from one source give three rows, while A, A
    // gives one.
    if (lastKey_ == key)
        co_return;
    QString failure;
    try {
        const qint64 officeId = co_await office_->getOfficeId();
        Row row;
        row["office_id"] = officeId;
        row["source"] = source.toStdString();
        row["input"] = text.toStdString();
        co_await client_->from(u"ai_field_input"_s).insert(std::move(row)).list();
        lastKey_ = key;
        co_return;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = u"unbekannter Fehler"_s;
    }
    devLog(u"⚠️ AiInputLogService.log fehlgeschlagen: "_s + failure);
}
