#pragma once

// The form of address in use on this device, which every screen asks when it chooses between a du text
// and a Sie text. It follows the practice's policy once bound to the practice row (at start-up); a
// questionnaire may set it per patient, and the next change of the practice row applies the policy again.

#include <memory>
#include <optional>

#include <QString>

#include "app/data/services/patients/salutation.h"
#include "platform/reactive/subscription.h"

class OfficeService;

class SalutationService {
public:
    // `office` gives the practice row to bind to; without one, bindToLocalOffice does nothing.
    explicit SalutationService(std::shared_ptr<OfficeService> office);
    ~SalutationService();
    SalutationService(const SalutationService&) = delete;
    SalutationService& operator=(const SalutationService&) = delete;

    Salutation current() const { return current_; }
    void setCurrent(Salutation salutation) { current_ = salutation; }
    const std::optional<QString>& officePolicyText() const { return officePolicyText_; }

    // The formal text when the current form is formal, else the informal one.
    QString pick(const QString& informalText, const QString& formalText) const
    {
        return current_ == Salutation::formal ? formalText : informalText;
    }
    // By value: a reference into the arguments would dangle when they are temporaries.
    template<class T>
    T pick(const T& informalText, const T& formalText) const
    {
        return current_ == Salutation::formal ? formalText : informalText;
    }

    // Keeps the policy text and sets the current form from it (ask gives informal).
    void setFromString(const std::optional<QString>& policyText);
    // The current form from the policy text last received.
    void resetToOffice();
    // The current form for a patient with that own choice under the policy last received; returned.
    Salutation applyForPatient(const std::optional<QString>& patientValue);
    // Follows the practice row from now on (its `patient_salutation`; empty without a row). A second call
    // does nothing; errors on the practice stream leave the last form in place.
    void bindToLocalOffice();

private:
    std::shared_ptr<OfficeService> office_;
    Salutation current_ = Salutation::informal;
    std::optional<QString> officePolicyText_;
    Subscription officeBinding_;
    bool bound_ = false;
};
