#pragma once

#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include "app/data/services/devices/scanner_device.h"
#include "platform/channels/binary_messenger.h"
#include "platform/errors/errors.h"

// The runner's scanner reported an error; the message is shown to the user.
class ScannerException : public LumrikError {
public:
    using LumrikError::LumrikError;
};

// The document scanners the runner knows, and one page scanned from one of them.
class ScannerService {
public:
    static inline const QString kChannel = QStringLiteral("de.lumrik.praxis/scanner");

    // Without a messenger (no runner) the service acts as on a platform without the channel.
    explicit ScannerService(QPointer<BinaryMessenger> messenger);
    virtual ~ScannerService();

    // The scanners (possibly none). An error answer is logged and gives none; other failures propagate.
    virtual QCoro::Task<QList<ScannerDevice>> listDevices();

    // The scanned page as JPEG, or nothing when the user closed the scanner window or scanning is not
    // available here. Throws ScannerException for an error answer; other failures propagate.
    virtual QCoro::Task<std::optional<QByteArray>> scan(QString deviceId);

private:
    QPointer<BinaryMessenger> messenger_;
};
