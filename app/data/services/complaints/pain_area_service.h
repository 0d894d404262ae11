#pragma once

// The patient's complaints as the body map reads them: the same rows, each as a pain area.

#include <memory>
#include <vector>

#include "app/data/entities/pain_area.h"
#include "platform/reactive/stream.h"

class ComplaintService;

class PainAreaService {
public:
    virtual ~PainAreaService() = default;
    // The live list of the patient's complaints, each turned into a pain area, in the same order.
    virtual Stream<std::vector<PainArea>> observePainAreasForPatient(qint64 patientId) = 0;
};

class PainAreaServiceImpl final : public PainAreaService {
public:
    explicit PainAreaServiceImpl(std::shared_ptr<ComplaintService> complaints);
    ~PainAreaServiceImpl() override;

    Stream<std::vector<PainArea>> observePainAreasForPatient(qint64 patientId) override;

private:
    std::shared_ptr<ComplaintService> complaints_;
};
