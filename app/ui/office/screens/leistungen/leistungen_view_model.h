#pragma once

// The service catalogue: the practice's treatments, sport therapies and service blocks, kept live from the
// local mirror, filtered by the search text (and, for treatments, the initial-consultation chip); deletes
// and the default imports with their toasts; and, once per opening and only after the first full load,
// sport copies of treatments that look like device training or sport therapy.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/data/entities/heilpraktiker_service_block.h"
#include "app/data/entities/heilpraktiker_service_block_item.h"
#include "app/data/entities/office.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/treatment.h"
#include "app/data/services/appointmentfinder/therapist_role_usage.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/reactive/change_notifier.h"
#include "platform/reactive/stream.h"

struct LeistungenState {
    std::vector<Treatment> treatments;
    std::vector<HeilpraktikerServiceBlock> serviceBlocks;
    std::vector<HeilpraktikerServiceBlockItem> serviceBlockItems;
    std::optional<std::vector<Therapist>> therapists;
    bool roomManagementEnabled = false;
    bool showFilter = false;
    bool filteredInitialConsultation = false;
    // Bumped with every list from a stream: rows are compared by this, not field by field.
    qint64 revision = 0;

    bool operator==(const LeistungenState& other) const
    {
        return revision == other.revision && roomManagementEnabled == other.roomManagementEnabled
            && showFilter == other.showFilter && filteredInitialConsultation == other.filteredInitialConsultation;
    }
};

class LeistungenViewModel final : public StateViewModel<LeistungenState> {
    Q_OBJECT
public:
    struct Dependencies {
        Stream<std::vector<Treatment>> treatments;
        // Soft-deleted treatments included; its first value decides the sport-therapy conversion.
        Stream<std::vector<Treatment>> allTreatmentsIncludingDeleted;
        Stream<std::vector<HeilpraktikerServiceBlock>> serviceBlocks;
        Stream<std::vector<HeilpraktikerServiceBlockItem>> serviceBlockItems;
        Stream<std::vector<Therapist>> therapists;
        Stream<std::optional<Office>> office;
        std::function<QCoro::Task<qint64>()> officeId;
        std::function<QCoro::Task<std::optional<Treatment>>(Treatment)> addTreatment;
        // Soft deletes; true when the row changed.
        std::function<QCoro::Task<bool>(qint64)> deleteTreatment;
        std::function<QCoro::Task<bool>(qint64)> deleteServiceBlock;
        // The default imports: existing treatments, practice id → the number added.
        std::function<QCoro::Task<int>(std::vector<Treatment>, qint64)> importDefaultTreatments;
        std::function<QCoro::Task<int>(std::vector<Treatment>, qint64)> importDefaultSportTherapies;
        // The sync's "first full load done"; none counts as not done.
        std::shared_ptr<ValueNotifier<bool>> initialBaseLoadDone;
        std::shared_ptr<ToastService> toasts;
    };

    explicit LeistungenViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~LeistungenViewModel() override;

    const std::shared_ptr<TextController>& searchController() const { return search_; }

    std::vector<Treatment> sportTreatments() const;
    std::vector<Treatment> physioTreatments() const;
    std::vector<Treatment> filteredTreatments() const;
    std::vector<Treatment> filteredSportTreatments() const;
    std::vector<HeilpraktikerServiceBlock> filteredServiceBlocks() const;
    bool treatmentsMissing() const { return physioTreatments().empty(); }
    bool sportTherapiesMissing() const { return sportTreatments().empty(); }
    bool serviceBlocksMissing() const { return state().serviceBlocks.empty(); }
    // Every category counts as used while the therapists are not loaded.
    TherapistRoleUsage roleUsage() const;
    // Whether the search field holds more than blanks.
    bool isSearching() const;

    QCoro::Task<void> deleteTreatment(Treatment treatment);
    QCoro::Task<void> deleteServiceBlock(HeilpraktikerServiceBlock block);
    QCoro::Task<void> importDefaultTreatmentsAction();
    QCoro::Task<void> importSportTherapyDefaultsAction();
    void toggleFilter();
    void setInitialConsultationFilter(bool value);

    // Ends the subscriptions and the load listener as well (hides the base's dispose, which knows neither).
    void dispose();

private:
    QString query() const;
    void runSportTherapyConversion();
    QCoro::Task<void> convertSportTherapies();

    Dependencies dependencies_;
    std::shared_ptr<TextController> search_;
    Subscription baseLoadListener_;
    bool conversionAttempted_ = false;
};
