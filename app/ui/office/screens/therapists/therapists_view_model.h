#pragma once

// The therapists tab: every therapist of the practice, filtered by the search text (name or treatment
// names) and by whether inactive therapists show, active ones always first; the practice's scheduling mode
// and the names of its service blocks for the cards.

#include <map>
#include <memory>
#include <vector>

#include <QString>

#include "app/data/entities/scheduling_mode.h"
#include "app/data/entities/therapist_with_details.h"
#include "app/data/entities/heilpraktiker_service_block.h"
#include "app/data/entities/office.h"
#include "app/data/services/access/office_permissions.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/reactive/stream.h"

struct TherapistsState {
    bool loaded = false;
    std::vector<TherapistWithDetails> allTherapists;
    std::vector<TherapistWithDetails> filteredTherapists;
    QString query;
    bool showInactive = false;
    bool showFilterRow = false;
    SchedulingMode schedulingMode = SchedulingMode::fixed;
    std::map<qint64, QString> serviceBlockNamesById;
    // Bumped with every list from a stream: the rows themselves need no equality.
    qint64 revision = 0;

    bool operator==(const TherapistsState& other) const
    {
        return loaded == other.loaded && query == other.query && showInactive == other.showInactive &&
               showFilterRow == other.showFilterRow && schedulingMode == other.schedulingMode &&
               serviceBlockNamesById == other.serviceBlockNamesById && revision == other.revision;
    }
};

class TherapistsViewModel final : public StateViewModel<TherapistsState> {
    Q_OBJECT
public:
    struct Dependencies {
        Stream<std::vector<TherapistWithDetails>> therapists;
        Stream<std::optional<Office>> office;
        Stream<std::vector<HeilpraktikerServiceBlock>> serviceBlocks;
        // The rights now, then every change; none: no permission service, so no requests are counted.
        std::optional<Stream<OfficePermissions>> permissions;
        std::shared_ptr<ToastService> toasts;
    };

    explicit TherapistsViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~TherapistsViewModel() override;

    const std::shared_ptr<TextController>& searchController() const { return search_; }
    const OfficePermissions& permissions() const { return permissions_; }

    void updateFilterQuery(const QString& text);
    void setShowInactive(bool value);
    void toggleFilterRow();
    bool hasNoAvailability(const TherapistWithDetails& therapist) const;
    int openAbsenceRequestCount(const TherapistWithDetails& therapist) const;
    void dispose();

    // Active before inactive; equal ones keep their order.
    static std::vector<TherapistWithDetails> activeFirst(std::vector<TherapistWithDetails> therapists);

private:
    void filterTherapists();

    Dependencies d_;
    std::shared_ptr<TextController> search_;
    bool hasPermissionService_ = false;
    OfficePermissions permissions_ = OfficePermissions::none();
};
