/*
 * Declares the complaint service that joins the backend client, the local DAO and the generic
 * entity service. Creating and loading use the first two, changing an existing complaint uses the
 * third, and the live list needs the DAO alone.
 */
#pragma once

#include <memory>

#include "app/data/services/complaints/complaint_service.h"

class BackendClient;
class Clock;
class ComplaintDao;
class UniversalEntityService;

class ComplaintServiceImpl final : public ComplaintService {
public:
    // Without `entities` the complaint cannot be changed: markCompleted and softDelete answer false.
    ComplaintServiceImpl(std::shared_ptr<BackendClient> client, std::shared_ptr<ComplaintDao> dao, const Clock& clock,
                         std::shared_ptr<UniversalEntityService> entities = nullptr);
    ~ComplaintServiceImpl() override;

    QCoro::Task<std::optional<Complaint>> create(qint64 officeId, qint64 patientId, QString description,
                                                 QString complaintDuration, qint64 painLevel, QStringList painCharacter,
                                                 Row drawing, bool operated = false) override;
    QCoro::Task<std::vector<Complaint>> loadForPatient(qint64 patientId) override;
    Stream<std::vector<Complaint>> observeForPatient(qint64 patientId) override;
    QCoro::Task<bool> markCompleted(qint64 id, bool completed) override;
    QCoro::Task<bool> softDelete(qint64 id) override;

private:
    std::shared_ptr<BackendClient> client_;
    std::shared_ptr<ComplaintDao> dao_;
    // Held by reference, so the clock must outlive this service.
    const Clock& clock_;
    // May be null; every method that uses it has to check first.
    std::shared_ptr<UniversalEntityService> entities_;
};
