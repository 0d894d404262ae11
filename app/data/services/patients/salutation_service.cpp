/*
 * Keeps the current salutation, derived from the practice's policy text and, through
 * applyForPatient, from a patient's own value. Once bindToLocalOffice has subscribed, each
 * practice row that arrives stores its policy text and sets the current form anew from it.
 */
#include "app/data/services/patients/salutation_service.h"

#include <exception>

#include "app/data/entities/office.h"
#include "app/data/services/office/office_service.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

SalutationService::SalutationService(std::shared_ptr<OfficeService> office) : office_(std::move(office)) {}

SalutationService::~SalutationService() = default;

void SalutationService::setFromString(const std::optional<QString>& policyText)
{
    // The raw text is kept, because applyForPatient and resetToOffice evaluate it again later.
    officePolicyText_ = policyText;
    current_ = SalutationPolicy::fromString(policyText) == SalutationPolicy::formal ? Salutation::formal
                                                                                     : Salutation::informal;
}

void SalutationService::resetToOffice()
{
    setFromString(officePolicyText_);
}

Salutation SalutationService::applyForPatient(const std::optional<QString>& patientValue)
{
    current_ = resolveSalutation(officePolicyText_, patientValue);
    return current_;
}

void SalutationService::bindToLocalOffice()
{
    if (bound_ || !office_)
        return;
    // Set before listening, so that a call made while subscribing does not bind twice; the catch
    // clears it again, which lets a later call retry.
    bound_ = true;
    try {
        // The subscription is the service's own: the callback never outlives it.
        officeBinding_ = office_->observeOffice().listen(
            [this](const std::optional<Office>& office) {
                // No practice row means no policy text, which gives the informal form.
                setFromString(office ? office->patientSalutation : std::nullopt);
            },
            [](std::exception_ptr) {});
    } catch (...) {
        bound_ = false;
        devLog(u"⚠️ Anrede konnte nicht an die Praxis gebunden werden: "_s + describeError(std::current_exception()));
    }
}
