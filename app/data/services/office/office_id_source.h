#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QtGlobal>

// The current practice's id, as the practice service knows it: the device registry and the media uploads
// need nothing else of it.
class OfficeIdSource {
public:
    virtual ~OfficeIdSource() = default;

    // Fails when there is no practice row (or it has no id).
    virtual QCoro::Task<qint64> getOfficeId() = 0;
    // The same without failing.
    virtual QCoro::Task<std::optional<qint64>> getOfficeIdOrNull() = 0;
};
