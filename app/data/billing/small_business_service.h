#pragma once

// The small-business usage of the current year from the local tables, for the appointment planning's
// warning and the invoice screens. The appointments with their details come from the same kind of source
// the therapist reassignment reads: the appointment data service's joined list.

#include <memory>

#include <QCoro/QCoroTask>

#include "app/data/billing/small_business.h"
#include "platform/time/clock.h"

class InvoiceItemDao;
class SchedulingDataSource;
class UniversalEntityService;

class SmallBusinessService {
public:
    struct Dependencies {
        std::shared_ptr<UniversalEntityService> entities; // prescriptions and invoices
        std::shared_ptr<InvoiceItemDao> invoiceItems;
        std::shared_ptr<SchedulingDataSource> appointments; // all appointments with their details
        const Clock* clock = &Clock::system();              // the current local year
    };

    explicit SmallBusinessService(Dependencies dependencies);

    // `smallBusinessUsageForYear` over the local rows for the current local year; a table that cannot be
    // read fails the call with its error.
    QCoro::Task<SmallBusinessUsage> usageForYear();

private:
    Dependencies dependencies_;
};
