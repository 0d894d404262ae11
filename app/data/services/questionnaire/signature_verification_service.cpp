/*
 * Checks a drawn signature with a backend function and maps the answer to a status for display.
 * The verify call flattens the drawing, sends it as base64 and reads the verdict from the returned
 * data; the status function then combines that verdict with whether a check is running. Errors
 * along this path are logged and turned into a fallback value instead of reaching the caller.
 */
#include "app/data/services/questionnaire/signature_verification_service.h"

#include <exception>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

const QString SignatureVerificationServiceImpl::kFunction = u"verify_signature"_s;

SignatureFieldStatus signatureFieldStatusFor(bool checking, std::optional<SignatureVerdict> verdict)
{
    // A running check hides an earlier verdict: checking with a stored scribble still shows as
    // checking.
    if (checking)
        return SignatureFieldStatus::checking;
    if (!verdict)
        return SignatureFieldStatus::idle;
    switch (*verdict) {
    case SignatureVerdict::signature:
        return SignatureFieldStatus::accepted;
    case SignatureVerdict::scribble:
    case SignatureVerdict::empty:
        return SignatureFieldStatus::rejected;
    case SignatureVerdict::unknown:
        break;
    }
    return SignatureFieldStatus::idle;
}

SignatureVerdict signatureVerdictFromResponse(const Row& data)
{
    if (!data.is_object())
        return SignatureVerdict::unknown;
    const auto found = data.find("verdict");
    // The type is tested before the text is read, because get<std::string> throws on a number or
    // null.
    if (found == data.end() || !found->is_string())
        return SignatureVerdict::unknown;
    const std::string verdict = found->get<std::string>();
    if (verdict == "signature")
        return SignatureVerdict::signature;
    if (verdict == "scribble")
        return SignatureVerdict::scribble;
    if (verdict == "empty")
        return SignatureVerdict::empty;
    return SignatureVerdict::unknown;
}

QByteArray flattenOnWhite(const QByteArray& png)
{
    // The two throws below land in this function's own catch, so an unreadable image and a failed
    // encoding share one log line and one fallback.
    try {
        const QImage image = QImage::fromData(png);
        if (image.isNull())
            throw FormatError(u"Bild nicht lesbar"_s);
        // RGB32 has no alpha channel, so the fill gives each pixel the transparent drawing leaves
        // open a solid white.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        {
            // The inner block ends the painter before the image is saved; painting must be
            // finished by then.
            QPainter painter(&flat);
            painter.drawImage(0, 0, image);
        }
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        if (!flat.save(&buffer, "PNG"))
            throw FormatError(u"PNG nicht schreibbar"_s);
        return out;
    } catch (...) {
        devLog(u"⚠️ Unterschrift konnte nicht auf weiß gelegt werden: "_s + describeError(std::current_exception()));
        return png;
    }
}

SignatureVerificationServiceImpl::SignatureVerificationServiceImpl(std::shared_ptr<BackendClient> client)
    : client_(std::move(client))
{
}

QCoro::Task<SignatureVerdict> SignatureVerificationServiceImpl::verify(QByteArray png, std::optional<QString> formToken)
{
    // Held for the call: the page may go while the answer is on its way.
    const std::shared_ptr<BackendClient> client = client_;
    std::exception_ptr failure;
    try {
        const QByteArray flat = flattenOnWhite(png);
        Row body{{"image_base64", flat.toBase64().toStdString()}};
        if (formToken && !formToken->isEmpty())
            body["token"] = formToken->toStdString();
        QCoro::Task<FunctionResponse> invoking = client->invoke(kFunction, std::move(body));
        const FunctionResponse response = co_await invoking;
        // Another status gives unknown without a log line; only exceptions reach the log below.
        if (response.status != 200)
            co_return SignatureVerdict::unknown;
        co_return signatureVerdictFromResponse(response.data);
    } catch (...) {
        failure = std::current_exception();
    }
    devLog(u"⚠️ Unterschrift-Prüfung fehlgeschlagen: "_s + describeError(failure));
    co_return SignatureVerdict::unknown;
}
