/*
 * Keeps the name and role headers of one backend client in step with the app lock. start() applies
 * the current state and then subscribes. Both ways lead through apply(), which derives the two
 * values from the state it is handed and writes them into the client's header set.
 */
#include "app/data/services/audit/audit_actor_service.h"

#include <utility>

#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

const QString AuditActorService::kNameHeader = u"x-actor-name-b64"_s;
const QString AuditActorService::kRoleHeader = u"x-actor-role"_s;
const QString AuditActorService::kSourceHeader = u"x-actor-source"_s;
const QString AuditActorService::kQuestionnaireSource = u"questionnaire"_s;

AuditActorService::AuditActorService(std::shared_ptr<BackendClient> client, std::shared_ptr<AppLockService> appLock)
    : client_(std::move(client)), appLock_(std::move(appLock))
{
}

void AuditActorService::start()
{
    apply(appLock_->state());
    subscription_ = appLock_->observeState().listen([this](const AppLockState& state) { apply(state); });
}

QString AuditActorService::actorName(const AppLockState& state)
{
    if (state.activeAccessType == ActiveAccessType::therapist) {
        if (const std::optional<Therapist> therapist = state.activeTherapist())
            return (therapist->firstName + u' ' + therapist->lastName).trimmed();
    }
    return state.authenticatedUser ? state.authenticatedUser->email : QString();
}

void AuditActorService::apply(const AppLockState& state)
{
    try {
        // Base64 keeps the header value ASCII whatever letters the name has: "Jö" is 4A C3 B6 in
        // UTF-8 and becomes "SsO2".
        const QString name = QString::fromLatin1(actorName(state).toUtf8().toBase64());
        // The existing set is changed and written back, so that other headers stay. setHeaders
        // comes last: a throw before it leaves the client with its former headers.
        BackendHeaders headers = client_->headers();
        headers.insert(kNameHeader, name);
        headers.insert(kRoleHeader, dbValue(state.effectiveRole()));
        client_->setHeaders(std::move(headers));
    } catch (...) {
        devLog(u"⚠️ AuditActorService: could not set headers: "_s + describeError(std::current_exception()));
    }
}
