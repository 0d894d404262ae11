/*
 * Turns the practice's service blocks into rows of an AssignmentTable and passes the table's
 * events on to the owner's callbacks, either of which may be empty. The constructor creates the
 * table without rows and then fills it through setValues(), the same path later updates take.
 * Ticks are not stored here; they are derived from assignedIds on each call.
 */
#include "app/ui/office/screens/therapists/detail/therapist_service_blocks_section.h"

#include <QVBoxLayout>

#include "app/ui/office/screens/therapists/detail/assignment_table.h"

using namespace Qt::StringLiterals;

namespace therapist_detail {

TherapistServiceBlocksSection::TherapistServiceBlocksSection(Values values, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks))
{
    table_ = new AssignmentTable(
        {.title = u"Heilpraktiker-Leistungen"_s,
         .emptyText = u"Es wurden noch keine Leistungsblöcke erstellt"_s,
         .emptyActionLabel = u"Zur Praxis"_s,
         .onEmptyAction = [this] {
             if (callbacks_.navigate)
                 callbacks_.navigate(OfficeRoute());
         },
         .onToggle = [this](const AssignmentTable::Entry& entry, bool selected) {
             if (callbacks_.onToggle)
                 callbacks_.onToggle(entry.id, selected);
         }},
        {}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    setValues(std::move(values));
}

void TherapistServiceBlocksSection::setValues(Values values)
{
    AssignmentTable::Values rows{.interactive = values.assignmentEditMode};
    for (const HeilpraktikerServiceBlock& block : values.serviceBlocks) {
        // A block without an id gets no row, since a toggle could not be reported for it. An
        // assigned id that matches no block has no effect.
        if (block.id)
            rows.entries.push_back({.id = *block.id, .name = block.name, .checked = values.assignedIds.contains(*block.id)});
    }
    table_->setValues(std::move(rows));
}

} // namespace therapist_detail
