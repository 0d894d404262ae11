#pragma once

// Live views of the prescriptions of the local mirror joined with their appointments, their linked
// treatments and the prescribed count per treatment. No writes: the screens that edit prescriptions write
// through the generic entity service.

#include <memory>
#include <optional>
#include <vector>

#include "app/data/entities/prescription_with_details.h"
#include "platform/reactive/stream.h"
#include "platform/reactive/subscription.h"

class UniversalAssociationService;
class UniversalDetailsService;
class UniversalEntityService;

class PrescriptionService {
public:
    virtual ~PrescriptionService() = default;

    // Every prescription of the practice (not deleted) with its appointments, its treatments and their
    // counts. One shared stream: a late listener first gets the latest list.
    virtual Stream<std::vector<PrescriptionWithDetails>> observePrescriptionsWithDetails() = 0;
    // The one prescription with its details; emits nothing while it does not exist. A new stream per call.
    virtual Stream<PrescriptionWithDetails> observePrescriptionWithDetailsById(qint64 id) = 0;
};

class PrescriptionServiceImpl final : public PrescriptionService {
public:
    struct Dependencies {
        std::shared_ptr<UniversalEntityService> entities;
        std::shared_ptr<UniversalAssociationService> links;
        std::shared_ptr<UniversalDetailsService> details;
    };

    explicit PrescriptionServiceImpl(Dependencies dependencies);
    ~PrescriptionServiceImpl() override;

    Stream<std::vector<PrescriptionWithDetails>> observePrescriptionsWithDetails() override;
    Stream<PrescriptionWithDetails> observePrescriptionWithDetailsById(qint64 id) override;

private:
    Dependencies dependencies_;
    std::optional<Stream<std::vector<Prescription>>> source_;
    std::optional<Stream<std::vector<PrescriptionWithDetails>>> withDetails_;
    // Keeps the shared join running while no screen listens, so that the latest list is always at hand.
    Subscription keepJoining_;
};
