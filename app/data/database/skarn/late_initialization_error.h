#pragma once

#include <QString>

#include "platform/errors/errors.h"

// An assign-once field read before it was set, or set a second time.
class LateInitializationError : public StateError {
public:
    static LateInitializationError notInitialized(const QString& field)
    {
        return LateInitializationError(QStringLiteral("Field '%1' has not been initialized.").arg(field));
    }
    static LateInitializationError alreadyInitialized(const QString& field)
    {
        return LateInitializationError(QStringLiteral("Field '%1' has already been initialized.").arg(field));
    }

private:
    using StateError::StateError;
};
