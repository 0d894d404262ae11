/*
 * Filters a list of treatments down to the selectable ones, shows them in an AssignmentTable and
 * reports ticks with the whole treatment. The table knows only ids and names, so setValues() keeps
 * the filtered list in shown_ and the toggle handler looks the treatment up there. List and rows
 * are therefore replaced together.
 */
#include "app/ui/office/screens/therapists/detail/treatment_section.h"

#include <QVBoxLayout>

#include "app/data/billing/treatment_kinds.h"
#include "app/ui/office/screens/therapists/detail/assignment_table.h"

using namespace Qt::StringLiterals;

namespace therapist_detail {

TreatmentSection::TreatmentSection(QString title, QString emptyText, Values values, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks))
{
    table_ = new AssignmentTable(
        {.title = std::move(title),
         .emptyText = std::move(emptyText),
         .emptyActionLabel = u"Zu den Leistungen"_s,
         .onEmptyAction = [this] {
             if (callbacks_.navigate)
                 callbacks_.navigate(LeistungenRoute());
         },
         .onToggle = [this](const AssignmentTable::Entry& entry, bool selected) {
             // Translates the row's id back into the Treatment that onToggle expects. A treatment
             // without an id never equals entry.id and so never matches.
             for (const Treatment& treatment : shown_) {
                 if (treatment.id == entry.id && callbacks_.onToggle)
                     callbacks_.onToggle(treatment, selected);
             }
         }},
        {}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    setValues(std::move(values));
}

void TreatmentSection::setValues(Values values)
{
    const QList<Treatment> selectable =
        selectableTreatments(QList<Treatment>(values.treatments.begin(), values.treatments.end()));
    shown_.assign(selectable.begin(), selectable.end());
    // Both flags are needed: edit mode alone leaves the ticks locked when the list is not
    // editable.
    AssignmentTable::Values rows{.interactive = values.editable && values.editMode};
    for (const Treatment& treatment : shown_) {
        if (treatment.id)
            rows.entries.push_back(
                {.id = *treatment.id, .name = treatment.name, .checked = values.assignedIds.contains(*treatment.id)});
    }
    table_->setValues(std::move(rows));
}

} // namespace therapist_detail
