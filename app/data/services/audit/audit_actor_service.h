#pragma once

// Tells the backend who acts: every request carries the name (Base64 of its UTF-8 bytes) and the role of
// the person using the device, kept in step with the app lock. The source marker of changes taken over
// from a patient's questionnaire goes only on the requests of that one action: they are sent through a
// view of the client that adds the header (BackendClient::withHeaders), so that whatever else the
// application sends meanwhile is not marked.

#include <functional>
#include <memory>
#include <type_traits>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/services/access/app_lock_service.h"
#include "platform/backend/backend_client.h"
#include "platform/reactive/subscription.h"

class AuditActorService {
public:
    static const QString kNameHeader;   // "x-actor-name-b64"
    static const QString kRoleHeader;   // "x-actor-role"
    static const QString kSourceHeader; // "x-actor-source"
    static const QString kQuestionnaireSource; // "questionnaire"

    AuditActorService(std::shared_ptr<BackendClient> client, std::shared_ptr<AppLockService> appLock);

    // Applies the current app-lock state at once and every later one.
    void start();

    // Runs `action` with a client whose requests carry the source marker "questionnaire"; the action must
    // send its writes through that client. Its result or failure is passed on.
    template<class T>
    QCoro::Task<T> withSource(std::function<QCoro::Task<T>(BackendClient& client)> action);

    // Therapist access with a known therapist: "first last", trimmed. Otherwise the signed-in user's
    // e-mail address, or the empty text.
    static QString actorName(const AppLockState& state);

private:
    void apply(const AppLockState& state);

    std::shared_ptr<BackendClient> client_;
    std::shared_ptr<AppLockService> appLock_;
    Subscription subscription_;
};

template<class T>
QCoro::Task<T> AuditActorService::withSource(std::function<QCoro::Task<T>(BackendClient& client)> action)
{
    std::unique_ptr<BackendClient> marked = client_->withHeaders({{kSourceHeader, kQuestionnaireSource}});
    if constexpr (std::is_void_v<T>)
        co_await action(*marked);
    else
        co_return co_await action(*marked);
}
