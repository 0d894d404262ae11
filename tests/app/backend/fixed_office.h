#pragma once

// A practice id source with a fixed answer, for services that need only the current practice's id.

#include <optional>

#include "app/data/services/office/office_id_source.h"
#include "platform/errors/errors.h"

namespace backend_test {

class FixedOffice final : public OfficeIdSource {
public:
    explicit FixedOffice(std::optional<qint64> id) : id_(id) {}
    QCoro::Task<qint64> getOfficeId() override
    {
        if (!id_)
            throw StateError(QStringLiteral("Keine Praxis gefunden."));
        co_return *id_;
    }
    QCoro::Task<std::optional<qint64>> getOfficeIdOrNull() override { co_return id_; }

private:
    std::optional<qint64> id_;
};

} // namespace backend_test
