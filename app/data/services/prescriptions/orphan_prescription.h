#pragma once

// A patient's placeholder prescription (type "orphan") that holds the appointments booked without a real
// prescription: the first usable one, or a new one.

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/data/entities/invoice.h"
#include "app/data/entities/prescription.h"
#include "app/data/entities/prescription_with_details.h"
#include "platform/reactive/stream.h"
#include "platform/time/clock.h"

class UniversalEntityService;

struct OrphanPrescriptionSource {
    Stream<std::vector<PrescriptionWithDetails>> prescriptions;
    Stream<std::vector<Invoice>> invoices;
    std::shared_ptr<UniversalEntityService> entities;
    const Clock* clock = &Clock::system();
};

// The first orphan of the patient that is not deleted, has an id and no billed invoice, in delivery order;
// otherwise a new one is stored. None when the lists cannot be read or the new row was not stored.
QCoro::Task<std::optional<Prescription>> findOrCreateOrphanPrescription(OrphanPrescriptionSource source, qint64 officeId,
                                                                        qint64 patientId);
