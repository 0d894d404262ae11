/*
 * Wraps a StatusPill whose label, colour and tooltip are derived from the status once, at
 * construction, so a changed status needs a new badge.
 */
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_status_badge.h"

#include <QHBoxLayout>

#include "app/ui/shared/views/buttons/status_pill.h"

PrescriptionStatusBadge::PrescriptionStatusBadge(PrescriptionStatus status, bool hasUnplannedAppointments,
                                                 Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), status_(status),
      pill_(new StatusPill(label(status), badgeColor(status),
                           {.tooltip = badgeTooltip(status, hasUnplannedAppointments)}, scheduler, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(pill_);
    // Fixed in both directions, so a surrounding layout does not stretch the pill.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
