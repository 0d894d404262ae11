#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include "platform/backend/backend_client.h"

class OfficeIdSource;

// In-app feedback: one row in the backend table `feedback` per message, with an optional screenshot
// stored as a PNG in the bucket "images". Failures show only in the answers and the developer log; the
// caller decides what to tell the user.
class FeedbackService {
public:
    static inline const QString kBucket = QStringLiteral("images");

    // Where a stored message ends up: the embedded backend keeps it in its file on this computer, nobody
    // receives it; any other backend is a server the message is sent to.
    enum class Destination { server, thisDevice };

    // Without a destination it follows from the client: the embedded backend keeps it on this device.
    FeedbackService(std::shared_ptr<BackendClient> client, std::shared_ptr<OfficeIdSource> office,
                    std::optional<Destination> destination = std::nullopt);

    Destination destination() const { return destination_; }

    // Stores the picture under "<practice>/feedback/<uuid>.png" ("feedback/…" without a practice) and
    // answers its public address; none when it could not be stored.
    QCoro::Task<std::optional<QString>> uploadScreenshot(QByteArray png);
    // False at once for a message of only blanks; otherwise whether the row was written.
    QCoro::Task<bool> submitFeedback(QString message, std::optional<QString> screen = std::nullopt,
                                     std::optional<QString> imageUrl = std::nullopt);

private:
    std::shared_ptr<BackendClient> client_;
    std::shared_ptr<OfficeIdSource> office_;
    Destination destination_;
};
