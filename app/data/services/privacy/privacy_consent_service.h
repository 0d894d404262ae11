#pragma once

#include <memory>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/prefs/preferences.h"

// Which version of the privacy notice and terms this device has accepted ("privacy_accepted_version").
// The privacy step of the set-up is due while it differs from the current one.
class PrivacyConsentService {
public:
    // Privacy notice | terms.
    static inline const QString kCurrentVersion = QStringLiteral("2026-09-03|2026-06-23");
    static inline const QString kKey = QStringLiteral("privacy_accepted_version");

    explicit PrivacyConsentService(std::shared_ptr<Preferences> preferences);
    virtual ~PrivacyConsentService() = default;

    // Also true when the store cannot be read: consent is asked for, never assumed.
    virtual QCoro::Task<bool> needsOnboarding();
    virtual QCoro::Task<void> markAccepted();
    virtual QCoro::Task<void> reset();

private:
    std::shared_ptr<Preferences> preferences_;
};
