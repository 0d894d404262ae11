/*
 * Stores feedback rows and their screenshots through the backend client. A caller uploads the
 * picture first and passes the returned address to submitFeedback as `imageUrl`. Both coroutines
 * catch their failures, log them and answer with an empty optional or false, so callers need no
 * handler of their own.
 */
#include "app/ui/shared/main/feedback_service.h"

#include <QUuid>

#include "app/data/services/office/office_id_source.h"
#include "backend/local_backend.h"
#include "app/utils/client_labels.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

// The cast reads the member client_, not the moved-from parameter, which works because client_ is
// declared before destination_.
FeedbackService::FeedbackService(std::shared_ptr<BackendClient> client, std::shared_ptr<OfficeIdSource> office,
                                 std::optional<Destination> destination)
    : client_(std::move(client)), office_(std::move(office)),
      destination_(destination.value_or(std::dynamic_pointer_cast<LocalBackend>(client_) ? Destination::thisDevice
                                                                                           : Destination::server))
{
}

QCoro::Task<std::optional<QString>> FeedbackService::uploadScreenshot(QByteArray png)
{
    // A local copy keeps the client alive across the awaits.
    const std::shared_ptr<BackendClient> client = client_;
    try {
        const std::optional<qint64> officeId = office_ ? co_await office_->getOfficeIdOrNull() : std::nullopt;
        // Practice 7 gives "7/feedback/<uuid>.png"; without an office source or id the path starts
        // at "feedback/". The fresh UUID keeps names distinct, which matters as upsert is off.
        const QString folder = officeId ? QString::number(*officeId) + u"/feedback"_s : u"feedback"_s;
        const QString path = folder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + u".png"_s;
        // Named before the await: g++ 12 destroys an aggregate temporary of a co_await twice.
        const UploadOptions options{.contentType = u"image/png"_s, .cacheControl = u"3600"_s, .upsert = false};
        co_await client->upload(kBucket, path, std::move(png), options);
        co_return client->publicUrl(kBucket, path);
    } catch (...) {
        devLog(u"❌ Failed to upload feedback screenshot: "_s + describeError(std::current_exception()));
        co_return std::nullopt;
    }
}

QCoro::Task<bool> FeedbackService::submitFeedback(QString message, std::optional<QString> screen,
                                                  std::optional<QString> imageUrl)
{
    const QString text = message.trimmed();
    if (text.isEmpty())
        co_return false;
    const std::shared_ptr<BackendClient> client = client_;
    try {
        devLog(u"💬 Submitting app feedback (praxis)..."_s);
        Row row{{"message", rowValue(text)}, {"source", rowValue(client_labels::kAppRole)}};
        const std::optional<AuthSession> session = client->currentSession();
        // An explicit empty Row stands in when there is no session or no address, so the key is
        // present either way. The optional fields below are left out instead.
        row["user_email"] = session && !session->user.email.isEmpty() ? rowValue(session->user.email) : Row();
        // Trimming only decides whether there is a screen name; the text is stored as given.
        if (screen && !screen->trimmed().isEmpty())
            row["screen"] = rowValue(*screen);
        if (imageUrl && !imageUrl->isEmpty())
            row["image_url"] = rowValue(*imageUrl);
        // A missing practice does not stop the message; the row is then written without office_id.
        const std::optional<qint64> officeId = office_ ? co_await office_->getOfficeIdOrNull() : std::nullopt;
        if (officeId)
            row["office_id"] = *officeId;
        co_await client->from(u"feedback"_s).insert(std::move(row)).execute();
        devLog(u"✅ Feedback gespeichert."_s);
        co_return true;
    } catch (...) {
        // No stack trace here: the error's description is what there is.
        devLog(u"❌ Failed to submit feedback: "_s + describeError(std::current_exception()));
        co_return false;
    }
}
