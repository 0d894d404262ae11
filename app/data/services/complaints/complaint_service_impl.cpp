/*
 * Creates, loads and changes complaints with the backend as the leading side. create and
 * loadForPatient talk to the backend table directly and then put the decoded answer into the local
 * table through the DAO. markCompleted and softDelete go through the generic entity service with a
 * single changed field. observeForPatient reads the DAO alone, so what it shows depends on those
 * local writes.
 */
#include "app/data/services/complaints/complaint_service_impl.h"

#include <exception>
#include <utility>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/database/daos/complaint_dao.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/time/clock.h"

using namespace Qt::StringLiterals;

namespace {

const QString kTable = u"pain_areas"_s;

} // namespace

// The clock is passed on to Complaint::fromJson whenever a backend row is decoded.
ComplaintServiceImpl::ComplaintServiceImpl(std::shared_ptr<BackendClient> client, std::shared_ptr<ComplaintDao> dao,
                                           const Clock& clock, std::shared_ptr<UniversalEntityService> entities)
    : client_(std::move(client)), dao_(std::move(dao)), clock_(clock), entities_(std::move(entities))
{
}

ComplaintServiceImpl::~ComplaintServiceImpl() = default;

QCoro::Task<std::optional<Complaint>> ComplaintServiceImpl::create(qint64 officeId, qint64 patientId, QString description,
                                                                   QString complaintDuration, qint64 painLevel,
                                                                   QStringList painCharacter, Row drawing, bool operated)
{
    const QString patient = QString::number(patientId);
    devLog(u"➕ Creating complaint for patient "_s + patient + u"..."_s);
    Row characters = Row::array();
    for (const QString& character : painCharacter)
        characters.push_back(character.toStdString());
    // The row has no id: the complaint's id is taken from the backend's answer below. The row
    // starts as live and not completed whatever the caller passes.
    Row row = Row::object();
    row["patient_id"] = patientId;
    row["office_id"] = officeId;
    row["description"] = description.toStdString();
    row["complaint_duration"] = complaintDuration.toStdString();
    row["pain_level"] = painLevel;
    row["pain_character"] = std::move(characters);
    row["data"] = std::move(drawing);
    row["is_completed"] = false;
    row["operated"] = operated;
    row["deleted"] = false;

    std::exception_ptr failure;
    try {
        // The row passes through encryptEntityJson before it is sent. The order of the three steps
        // matters: the local table gets the row as the backend returned it, including its id, and
        // gets nothing if the insert fails.
        const Row inserted = co_await client_->from(kTable).insert(encryptEntityJson(kTable, std::move(row))).single();
        const Complaint complaint = Complaint::fromJson(inserted, clock_);
        co_await dao_->insertOrUpdate(complaint);
        devLog(u"✅ Created complaint "_s + QString::number(complaint.id.value_or(0)) + u" for patient "_s + patient + u"."_s);
        co_return complaint;
    } catch (...) {
        // Insert, decoding and local write share this handler. As the local write comes last, its
        // failure also ends in none although the backend has already accepted the row.
        failure = std::current_exception();
    }
    // C++ exceptions carry no stack trace: the description is what there is.
    devLog(u"❌ Failed to create complaint for patient "_s + patient + u": "_s + describeError(failure));
    co_return std::nullopt;
}

QCoro::Task<std::vector<Complaint>> ComplaintServiceImpl::loadForPatient(qint64 patientId)
{
    const QString patient = QString::number(patientId);
    devLog(u"⬇️ Loading complaints for patient "_s + patient + u"..."_s);
    std::exception_ptr failure;
    try {
        // Rows marked by softDelete are left out by the "deleted" filter, and the order of this
        // query is the order of the returned list.
        const std::vector<Row> rows = co_await client_->from(kTable)
                                          .select()
                                          .eq(u"patient_id"_s, Row(patientId))
                                          .eq(u"deleted"_s, Row(false))
                                          .order(u"created_at"_s, false)
                                          .list();
        std::vector<Complaint> complaints;
        complaints.reserve(rows.size());
        for (const Row& row : rows)
            complaints.push_back(Complaint::fromJson(row, clock_));
        // An empty answer skips the local write and leaves the local table as it is.
        if (!complaints.empty())
            co_await dao_->insertAll(complaints);
        devLog(u"✅ Loaded "_s + QString::number(complaints.size()) + u" complaints for patient "_s + patient + u"."_s);
        co_return complaints;
    } catch (...) {
        failure = std::current_exception();
    }
    devLog(u"❌ Failed to load complaints for patient "_s + patient + u": "_s + describeError(failure));
    // The caller gets the same empty list for a failed request as for a patient without
    // complaints; only the log tells them apart.
    co_return std::vector<Complaint>();
}

// Sends no request. Rows that exist only in the backend appear here after loadForPatient has
// stored them locally.
Stream<std::vector<Complaint>> ComplaintServiceImpl::observeForPatient(qint64 patientId)
{
    return dao_->observeByPatientId(patientId);
}

QCoro::Task<bool> ComplaintServiceImpl::markCompleted(qint64 id, bool completed)
{
    devLog(u"✏️ Marking complaint "_s + QString::number(id) + u" as completed="_s + (completed ? u"true"_s : u"false"_s)
           + u"..."_s);
    // Without the entity service nothing is written, and false tells the caller that the complaint
    // is unchanged.
    if (!entities_)
        co_return false;
    // Only the changed field is handed over, so the description, drawing and other values are not
    // part of the write.
    Row fields = Row::object();
    fields["is_completed"] = completed;
    co_return co_await entities_->updateFields<Complaint>(id, std::move(fields));
}

QCoro::Task<bool> ComplaintServiceImpl::softDelete(qint64 id)
{
    devLog(u"🗑️ Soft-deleting complaint "_s + QString::number(id) + u"..."_s);
    if (!entities_)
        co_return false;
    // The row itself stays; the flag is what loadForPatient filters on, so the complaint is
    // missing from its next answer.
    Row fields = Row::object();
    fields["deleted"] = true;
    co_return co_await entities_->updateFields<Complaint>(id, std::move(fields));
}
