/*
 * Builds a practice with staff and treatments and opens wizard view models on it. The constructor
 * stores the therapists and treatments through added() and then settles, so a test begins with the
 * seeded rows in place. The practice row is not among them: the office subject holds nullopt until
 * setPractice() pushes a row. View models from wizard() share this world's entities, links, toasts
 * and clock, so a test drives the view model and then reads the outcome from toasts or linksOf().
 */
#pragma once

// The new-patient wizard against the embedded backend on the fake clock: practice A with a physiotherapist
// and a sport therapist, three treatments (one an initial consultation), the practice row fed by the test.

#include <memory>

#include "app/data/entities/prescription_treatment.h"
#include "app/ui/office/screens/patients/wizard/patient_wizard_view_model.h"
#include "platform/reactive/subjects.h"
#include "tests/app/patients/patient_world.h"
#include "tests/app/shell/fake_toast_service.h"

namespace wizard_test {

using namespace Qt::StringLiterals;

struct WizardWorld : patient_test::PatientWorld {
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    // Hides the base member of the same name, which supplies the office id; that one is reachable
    // only as PatientWorld::office.
    BehaviorSubject<std::optional<Office>> office{std::optional<Office>()};
    Therapist physio;
    Therapist sport;
    Treatment krankengymnastik;
    Treatment massage;
    Treatment befund;
    Treatment training;

    explicit WizardWorld(bool twoTherapists = true)
    {
        links.setOfficeIdSource([ids = PatientWorld::office] { return ids->getOfficeId(); });
        physio = addTherapistWithRole(u"Kraft"_s, u"physiotherapist"_s);
        // Without the second therapist, sport stays a default-constructed Therapist that was never
        // stored.
        if (twoTherapists)
            sport = addTherapistWithRole(u"Sommer"_s, u"sport_therapist"_s);
        krankengymnastik = addTreatment(u"Krankengymnastik"_s, u"KG"_s);
        massage = addTreatment(u"massage"_s, u"MT"_s);
        befund = addTreatment(u"Befund"_s, u"BEF"_s, true);
        training = addTreatment(u"Gerätetraining"_s, u"KGG"_s, false, u"sporttherapie"_s);
        settle();
    }

    Therapist addTherapistWithRole(const QString& lastName, const QString& role)
    {
        Therapist therapist;
        therapist.firstName = u"Tina"_s;
        therapist.lastName = lastName;
        therapist.officeId = officeA;
        therapist.roles = role;
        return added(std::move(therapist));
    }

    Treatment addTreatment(const QString& name, const QString& shortName, bool initial = false,
                           const QString& kind = u"physiotherapie"_s)
    {
        Treatment treatment;
        treatment.officeId = officeA;
        treatment.name = name;
        treatment.shortName = shortName;
        treatment.duration = 30;
        treatment.initialConsultation = initial;
        treatment.therapyType = kind;
        return added(std::move(treatment));
    }

    // Pushes a whole new row, so an argument left out clears what an earlier call had set.
    void setPractice(std::optional<bool> gkv, std::optional<QString> scope = std::nullopt)
    {
        Office row;
        row.id = officeA;
        row.gkvEnabled = gkv;
        row.insuranceScope = scope;
        office.add(row);
        settle();
    }

    // The view model receives &clock as a plain pointer into this world, so it must be destroyed
    // before the world is.
    std::unique_ptr<PatientWizardViewModel> wizard(PatientWizardArgs args = {})
    {
        auto vm = std::make_unique<PatientWizardViewModel>(
            PatientWizardViewModel::Dependencies{
                .therapists = entities.observe<Therapist>(),
                .treatments = entities.observe<Treatment>(),
                .office = office,
                .entities = sync_test::unowned(entities),
                .links = sync_test::unowned(links),
                .officeIds = PatientWorld::office,
                .toasts = toasts,
                .clock = &clock,
            },
            std::move(args));
        settle();
        return vm;
    }

    std::vector<Row> linksOf(qint64 prescriptionId)
    {
        std::vector<Row> found;
        for (const Row& row : rowsOf(u"prescription_treatment"_s)) {
            // A row without the key reads as 0 and so matches no real prescription id.
            if (row.value("prescription_id", qint64(0)) == prescriptionId)
                found.push_back(row);
        }
        return found;
    }
};

} // namespace wizard_test
