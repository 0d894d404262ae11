#pragma once

// "Heilpraktiker-Leistungen": the practice's service blocks with a tick for those the therapist offers;
// ticked and unticked only in the assignment edit mode. Without any block, a way to the practice settings.

#include <functional>
#include <set>
#include <vector>

#include <QWidget>

#include "app/data/entities/heilpraktiker_service_block.h"
#include "app/ui/office/navigation/routes.h"

namespace therapist_detail {

class AssignmentTable;

class TherapistServiceBlocksSection final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        std::vector<HeilpraktikerServiceBlock> serviceBlocks;
        std::set<qint64> assignedIds;
        bool assignmentEditMode = false;
    };
    struct Callbacks {
        std::function<void(qint64 serviceBlockId, bool selected)> onToggle;
        std::function<void(PageRouteInfo)> navigate;
    };

    TherapistServiceBlocksSection(Values values, Callbacks callbacks, QWidget* parent = nullptr);

    void setValues(Values values);
    AssignmentTable* table() const { return table_; }

private:
    Callbacks callbacks_;
    AssignmentTable* table_ = nullptr;
};

} // namespace therapist_detail
