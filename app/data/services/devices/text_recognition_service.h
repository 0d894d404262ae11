#pragma once

#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include "app/data/services/devices/ocr_result.h"
#include "platform/channels/binary_messenger.h"
#include "platform/errors/errors.h"

// The runner's text recognition reported an error; the message is shown to the user.
class TextRecognitionException : public LumrikError {
public:
    using LumrikError::LumrikError;
};

// Asks the runner's text recognition for the text lines of an image (German and English).
class TextRecognitionService {
public:
    static inline const QString kChannel = QStringLiteral("de.lumrik.praxis/ocr");

    // Without a messenger (no runner) the service acts as on a platform without the channel.
    explicit TextRecognitionService(QPointer<BinaryMessenger> messenger);
    virtual ~TextRecognitionService();

    // The recognised lines (possibly none), or nothing when text recognition is not available here.
    // Throws TextRecognitionException for an error answer; other failures propagate.
    virtual QCoro::Task<std::optional<OcrResult>> recognize(QByteArray imageBytes);

private:
    QPointer<BinaryMessenger> messenger_;
};
