#pragma once

// The prescriptions of the practice with their appointments and treatments, as the booking screens read
// them. Other prescription operations join this interface as their screens arrive.

#include <memory>
#include <optional>
#include <vector>

#include "app/data/entities/prescription_with_details.h"
#include "platform/reactive/stream.h"

class UniversalAssociationService;
class UniversalDetailsService;
class UniversalEntityService;

class PrescriptionService {
public:
    virtual ~PrescriptionService() = default;

    // Every prescription of the practice (not deleted) with its appointments, its treatments and their
    // counts. One shared stream: a late listener first gets the latest list.
    virtual Stream<std::vector<PrescriptionWithDetails>> observePrescriptionsWithDetails() = 0;
    // The one prescription with its details, none while it does not exist (deleted rows as the mirror
    // holds them). A new stream per call.
    virtual Stream<std::optional<PrescriptionWithDetails>> observePrescriptionWithDetailsById(qint64 id) = 0;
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
    Stream<std::optional<PrescriptionWithDetails>> observePrescriptionWithDetailsById(qint64 id) override;

private:
    Dependencies dependencies_;
    std::optional<Stream<std::vector<Prescription>>> source_;
    std::optional<Stream<std::vector<PrescriptionWithDetails>>> withDetails_;
};
