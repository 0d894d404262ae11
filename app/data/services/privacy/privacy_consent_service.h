#pragma once

#include <QCoro/QCoroTask>

// Whether the person at this device still has to accept the current privacy terms (asked by the
// onboarding layer before it shows its privacy step).
class PrivacyConsentService {
public:
    virtual ~PrivacyConsentService() = default;
    virtual QCoro::Task<bool> needsOnboarding() = 0;
};
