/*
 * Lets a test drive a catalogue view model by hand and read its effects back from plain fields. A
 * test pushes lists into the subjects, runs an action, then checks what the callbacks left in
 * added, deleted, imports or toasts. viewModel() wires those callbacks to the struct itself
 * through a captured this, so the struct must stay at its address and outlive any use of the view
 * model it returns.
 */
#pragma once

// The service catalogue's view model over scripted streams: subjects for every list, recorded adds and
// deletes, a scripted import and the toasts shown.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/ui/office/screens/leistungen/leistungen_view_model.h"
#include "platform/reactive/subjects.h"
#include "tests/app/shell/fake_toast_service.h"

namespace leistungen_test {

// Wraps a plain value as an awaitable result. The value is taken by copy, so it lives in the
// coroutine frame and not in the caller's scope.
template<class T>
QCoro::Task<T> ready(T value)
{
    co_return value;
}

// Defaults to the physiotherapy type, so a test passes a type just for treatments that belong
// elsewhere.
inline Treatment treatment(qint64 id, const QString& name, const std::optional<QString>& shortName = std::nullopt,
                           qint64 priceCents = 2500, const QString& type = QStringLiteral("physiotherapie"))
{
    Treatment t;
    t.id = id;
    t.name = name;
    t.shortName = shortName;
    t.duration = 20;
    t.priceCents = priceCents;
    t.officeId = 1;
    t.therapyType = Treatment::TherapyType(type);
    return t;
}

// Takes several roles as one comma-separated string, such as "physiotherapist,sport_therapist".
inline Therapist therapistWithRoles(const QString& roles)
{
    Therapist t;
    t.id = 1;
    t.roles = roles;
    return t;
}

struct CatalogueStreams {
    Subject<std::vector<Treatment>> treatments;
    // Starts with an empty list, unlike the plain subjects beside it, which have nothing to
    // deliver until a test adds to them.
    BehaviorSubject<std::vector<Treatment>> allTreatments{std::vector<Treatment>{}};
    Subject<std::vector<HeilpraktikerServiceBlock>> blocks;
    Subject<std::vector<HeilpraktikerServiceBlockItem>> items;
    Subject<std::vector<Therapist>> therapists;
    Subject<std::optional<Office>> office;
    std::shared_ptr<ValueNotifier<bool>> loaded = std::make_shared<ValueNotifier<bool>>(false);
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    std::vector<Treatment> added;
    // Treatment and service block deletes share this list, so it shows the order of calls but not
    // which kind an id belongs to.
    std::vector<qint64> deleted;
    bool deleteSucceeds = true;
    int imports = 0;
    // Looked up at each import, so a test can replace it after the view model has been built.
    std::function<QCoro::Task<int>()> importResult = [] { return ready(0); };

    std::shared_ptr<LeistungenViewModel> viewModel()
    {
        // Serves both default imports, so imports counts them together.
        const auto import = [this](std::vector<Treatment>, qint64) {
            ++imports;
            return importResult();
        };
        return std::make_shared<LeistungenViewModel>(LeistungenViewModel::Dependencies{
            .treatments = treatments,
            .allTreatmentsIncludingDeleted = allTreatments,
            .serviceBlocks = blocks,
            .serviceBlockItems = items,
            .therapists = therapists,
            .office = office,
            .officeId = [] { return ready<qint64>(1); },
            .addTreatment =
                [this](Treatment t) {
                    added.push_back(t);
                    return ready(std::optional<Treatment>(t));
                },
            .deleteTreatment =
                [this](qint64 id) {
                    // Recorded before the result is chosen, so a delete that is set to fail still
                    // leaves its id here.
                    deleted.push_back(id);
                    return ready(deleteSucceeds);
                },
            .deleteServiceBlock =
                [this](qint64 id) {
                    deleted.push_back(id);
                    return ready(deleteSucceeds);
                },
            .importDefaultTreatments = import,
            .importDefaultSportTherapies = import,
            .initialBaseLoadDone = loaded,
            .toasts = toasts,
        });
    }
};

} // namespace leistungen_test
