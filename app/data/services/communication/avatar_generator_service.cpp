/*
 * Asks one backend function for a picture and hands back its decoded bytes. The answer runs
 * through a chain of checks, from the call itself to the status, the image field and the Base64
 * decoding, and the first one that does not hold ends the call with nullopt, so a caller handles a
 * single kind of failure.
 */
#include "app/data/services/communication/avatar_generator_service.h"

#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

const QString AvatarGeneratorService::kFunction = u"gemini_avatar"_s;

AvatarGeneratorService::AvatarGeneratorService(std::shared_ptr<BackendClient> client) : client_(std::move(client)) {}

QCoro::Task<std::optional<QByteArray>> AvatarGeneratorService::generate(QString accentColor, QString description)
{
    const QString trimmed = description.trimmed();
    if (trimmed.size() < 3)
        co_return std::nullopt;
    // Held for the call: the service may go with its dialog while the answer is on its way.
    const std::shared_ptr<BackendClient> client = client_;
    std::optional<FunctionResponse> response;
    std::exception_ptr failure;
    try {
        QCoro::Task<FunctionResponse> invoking =
            client->invoke(kFunction, Row{{"description", trimmed.toStdString()}, {"accent_color", accentColor.toStdString()}});
        response = co_await invoking;
    } catch (...) {
        failure = std::current_exception();
    }
    // The response is empty only when the call threw, so the exception pointer is set here.
    if (!response) {
        devLog(u"❌ Avatar konnte nicht erzeugt werden: "_s + describeError(failure));
        co_return std::nullopt;
    }
    if (response->status < 200 || response->status >= 300) {
        // The error's details: their "detail" message when they carry one, else the details as they are.
        const Row& data = response->data;
        // A string detail is logged without JSON quotes and anything else as JSON text:
        // {"detail":"quota"} logs quota, {"code":7} logs the whole object.
        const Row detail = data.is_object() && data.contains("detail") ? data.at("detail") : data;
        devLog(u"❌ Avatar konnte nicht erzeugt werden ("_s + QString::number(response->status) + u"): "_s
               + (detail.is_string() ? QString::fromStdString(detail.get<std::string>())
                                     : QString::fromStdString(detail.dump())));
        co_return std::nullopt;
    }
    // The object check comes first because value() throws on other JSON types; a missing field
    // becomes null and fails the string test below.
    const Row image = response->data.is_object() ? response->data.value("image_base64", Row()) : Row();
    if (!image.is_string() || image.get<std::string>().empty())
        co_return std::nullopt;
    // Without the abort option Qt skips invalid characters, and damaged data would come back as
    // picture bytes.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(image.get<std::string>()),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        devLog(u"❌ Avatar konnte nicht erzeugt werden: Bilddaten sind kein gültiges Base64"_s);
        co_return std::nullopt;
    }
    co_return decoded.decoded;
}
