/*
 * Compares the accepted version in the preferences with the current one as whole text, so a change
 * to either half of kCurrentVersion makes the privacy step due again. Only the reading handles
 * errors itself; an exception while accepting or resetting reaches the awaiting caller.
 */
#include "app/data/services/privacy/privacy_consent_service.h"

#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

PrivacyConsentService::PrivacyConsentService(std::shared_ptr<Preferences> preferences)
    : preferences_(std::move(preferences))
{
}

QCoro::Task<bool> PrivacyConsentService::needsOnboarding()
{
    try {
        co_return preferences_->getString(kKey) != kCurrentVersion;
    } catch (...) {
        devLog(QStringLiteral("⚠️ needsOnboarding fehlgeschlagen: ") + describeError(std::current_exception()));
        co_return true;
    }
}

QCoro::Task<void> PrivacyConsentService::markAccepted()
{
    preferences_->setString(kKey, kCurrentVersion);
    co_return;
}

QCoro::Task<void> PrivacyConsentService::reset()
{
    preferences_->remove(kKey);
    co_return;
}
