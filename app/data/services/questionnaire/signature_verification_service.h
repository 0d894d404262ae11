#pragma once

// Whether a drawn signature is one: the backend's server function "verify_signature" looks at the image
// (flattened on white first, since the pad's strokes lie on a transparent background) and answers
// "signature", "scribble" or "empty". Every failure answers `unknown`, which the documents page treats as
// neither accepted nor rejected; the embedded backend has no AI service and always refuses.

#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include "platform/values/row.h"

class BackendClient;

enum class SignatureVerdict { signature, scribble, empty, unknown };

// What the signature panel's status line shows.
enum class SignatureFieldStatus { idle, checking, accepted, rejected };

// `checking` while a check runs; otherwise idle without a verdict or for `unknown`, accepted for a
// signature, rejected for a scribble or an empty pad.
SignatureFieldStatus signatureFieldStatusFor(bool checking, std::optional<SignatureVerdict> verdict);

// The verdict of the function's answer data: not a map, or a "verdict" other than the three known texts,
// is `unknown`.
SignatureVerdict signatureVerdictFromResponse(const Row& data);

// The PNG drawn over an opaque white rectangle of its own size, as PNG. Bytes that cannot be decoded or
// encoded are logged and returned unchanged.
QByteArray flattenOnWhite(const QByteArray& png);

class SignatureVerificationService {
public:
    virtual ~SignatureVerificationService() = default;
    // `formToken` is sent only when given and not empty.
    virtual QCoro::Task<SignatureVerdict> verify(QByteArray png, std::optional<QString> formToken = std::nullopt) = 0;
};

class SignatureVerificationServiceImpl final : public SignatureVerificationService {
public:
    static const QString kFunction; // "verify_signature"

    explicit SignatureVerificationServiceImpl(std::shared_ptr<BackendClient> client);

    QCoro::Task<SignatureVerdict> verify(QByteArray png, std::optional<QString> formToken = std::nullopt) override;

private:
    std::shared_ptr<BackendClient> client_;
};
