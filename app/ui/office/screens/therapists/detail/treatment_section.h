#pragma once

// A therapist's treatments of one kind ("Physiotherapeutische Behandlungen", "Sporttherapie-Behandlungen"):
// the selectable treatments of the list with a tick for those the therapist offers; ticked only while
// editable and in edit mode. Without any treatment, a way to the service catalogue.

#include <functional>
#include <set>
#include <vector>

#include <QWidget>

#include "app/data/entities/treatment.h"
#include "app/ui/office/navigation/routes.h"

namespace therapist_detail {

class AssignmentTable;

class TreatmentSection final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        std::vector<Treatment> treatments;
        std::set<qint64> assignedIds;
        bool editable = false;
        bool editMode = false;
    };
    struct Callbacks {
        std::function<void(const Treatment& treatment, bool selected)> onToggle;
        std::function<void(PageRouteInfo)> navigate;
    };

    TreatmentSection(QString title, QString emptyText, Values values, Callbacks callbacks, QWidget* parent = nullptr);

    void setValues(Values values);
    AssignmentTable* table() const { return table_; }

private:
    Callbacks callbacks_;
    std::vector<Treatment> shown_;
    AssignmentTable* table_ = nullptr;
};

} // namespace therapist_detail
