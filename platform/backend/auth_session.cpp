/*
 * Maps each auth change event to a fixed name, such as TokenRefreshed to "tokenRefreshed".
 */
#include "platform/backend/auth_session.h"

QString authChangeEventName(AuthChangeEvent event)
{
    switch (event) {
    case AuthChangeEvent::InitialSession:
        return QStringLiteral("initialSession");
    case AuthChangeEvent::SignedIn:
        return QStringLiteral("signedIn");
    case AuthChangeEvent::SignedOut:
        return QStringLiteral("signedOut");
    case AuthChangeEvent::TokenRefreshed:
        return QStringLiteral("tokenRefreshed");
    case AuthChangeEvent::UserUpdated:
        return QStringLiteral("userUpdated");
    case AuthChangeEvent::PasswordRecovery:
        return QStringLiteral("passwordRecovery");
    }
    // Reached only by a value outside the enumerators, giving a null QString; without a default
    // label, compilers can warn about an unhandled new event.
    return {};
}
