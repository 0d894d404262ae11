// Reviewing what the patient proposed through the questionnaire: taking one proposed value into the record,
// closing proposals as accepted or rejected, turning proposed complaint items into complaints, and taking
// over the proposed availability by itself. Every write waits for the one before it; after each await the
// record checks that it still lives, and nothing here throws to the caller.

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/services/audit/audit_actor_service.h"
#include "app/data/services/complaints/complaint_service.h"
#include "app/data/services/patients/proposal_changes.h"
#include "app/data/services/patients/zip_geocoding.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/screens/patients/detail/patient_detail_view_model.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// Shared by applyProposalField and resolveProposal; the complaint paths use the two texts below,
// so the toast tells the user which step stopped.
const QString kFieldSaveFailed = u"Änderung konnte nicht gespeichert werden."_s;
const QString kProposalUpdateFailed = u"Vorschlag konnte nicht aktualisiert werden."_s;
const QString kComplaintsFailed = u"Beschwerden konnten nicht übernommen werden."_s;

// The patient columns a proposal writes and the editor field each one shows in.
const std::pair<const char*, PatientField> kEditorTextFields[] = {
    {"first_name", PatientField::firstName},
    {"last_name", PatientField::lastName},
    {"phone_number", PatientField::phone},
    {"email", PatientField::email},
    {"zip", PatientField::zip},
    {"city", PatientField::city},
    {"street", PatientField::street},
    {"house_number", PatientField::houseNumber},
    {"doctor", PatientField::doctor},
    {"availability", PatientField::availability},
    {"insurance_company", PatientField::insuranceCompany},
    {"insurance_number", PatientField::insuranceNumber},
    {"insured_person", PatientField::insuredPerson},
};

// Takes the plain column values and encrypts them here, at the last moment, so callers keep a
// readable row they can also apply to the local patient. The client is held by reference and must
// outlive the task; the fields are passed by value and live in the coroutine's own frame.
QCoro::Task<bool> sendPatientUpdate(BackendClient& client, qint64 patientId, Row fields)
{
    QCoro::Task<std::optional<Row>> request = client.from(u"patient"_s)
                                                  .update(encryptFieldUpdate(u"patient"_s, std::move(fields)))
                                                  .eq(u"id"_s, Row(patientId))
                                                  .select()
                                                  .maybeSingle();
    // The update asks for the changed row back, and success means that a row came. Without that
    // select, an update whose id matched nothing could not be told from one that worked.
    const std::optional<Row> row = co_await std::move(request);
    co_return row.has_value();
}

// Gives the column's new text, or the given current value when the key is missing or holds
// something other than a string. A null therefore keeps the old value too: {"city": null} over
// "Bonn" gives "Bonn", while {"city": ""} gives an engaged, empty text.
std::optional<QString> textOf(const Row& update, const char* key, const std::optional<QString>& current)
{
    const auto found = update.find(key);
    if (found == update.end())
        return current;
    if (found->is_string())
        return QString::fromStdString(found->get<std::string>());
    return current;
}

// Reads one value of a complaint item as text for the complaint service. Missing and null become
// an empty string, a string is taken as it is, and other JSON is written out, so a duration of 3
// arrives as "3" and is not lost.
QString itemText(const Row& item, const char* key)
{
    const auto found = item.find(key);
    if (found == item.end() || found->is_null())
        return {};
    if (found->is_string())
        return QString::fromStdString(found->get<std::string>());
    return QString::fromStdString(found->dump());
}

// Returns the proposed items in their original order, or an empty array when the data is absent or
// has another shape. Callers can loop over the result without further checks, and positions in it
// are the indices that the accept methods work with.
Row complaintItems(const PatientSignature& proposal)
{
    if (!proposal.proposedData || !proposal.proposedData->is_object())
        return Row::array();
    const auto found = proposal.proposedData->find("complaints");
    if (found == proposal.proposedData->end() || !found->is_array())
        return Row::array();
    return *found;
}

} // namespace

// Repeats on a local copy what the write did to the stored row, without reading that row again. It
// expects the plain row that was sent, before encryption. Keys that the row lacks leave the
// patient's value alone, so a one-field proposal changes that field and whatever was sent along
// with it, such as the location or the name history.
Patient PatientDetailViewModel::patientWithProposalFields(const Patient& current, const Row& update) const
{
    Patient next = current;
    next.title = textOf(update, "title", current.title);
    next.gender = textOf(update, "gender", current.gender);
    // The names are plain strings in the patient, not optional ones. Passing nullopt as the
    // current value makes "no new name" visible as an empty result, and the assignment is then
    // skipped.
    if (const auto first = textOf(update, "first_name", std::nullopt))
        next.firstName = *first;
    if (const auto last = textOf(update, "last_name", std::nullopt))
        next.lastName = *last;
    if (const auto birth = update.find("birth_date"); birth != update.end() && birth->is_string()) {
        // A text that does not parse leaves the old birth date standing. A parsed one is turned
        // into local time, the same conversion applyProposalField makes before it formats the
        // date.
        if (const std::optional<DateTime> parsed = DateTime::tryParse(QString::fromStdString(birth->get<std::string>())))
            next.birthDate = parsed->toLocal();
    }
    next.street = textOf(update, "street", current.street);
    next.houseNumber = textOf(update, "house_number", current.houseNumber);
    next.zip = textOf(update, "zip", current.zip);
    next.location = textOf(update, "location", current.location);
    next.city = textOf(update, "city", current.city);
    next.phoneNumber = textOf(update, "phone_number", current.phoneNumber);
    next.email = textOf(update, "email", current.email);
    next.doctor = textOf(update, "doctor", current.doctor);
    next.availability = textOf(update, "availability", current.availability);
    next.insuranceType = textOf(update, "insurance_type", current.insuranceType);
    next.insuranceCompany = textOf(update, "insurance_company", current.insuranceCompany);
    next.insuranceNumber = textOf(update, "insurance_number", current.insuranceNumber);
    if (const auto beihilfe = update.find("beihilfe"); beihilfe != update.end() && beihilfe->is_boolean())
        next.beihilfe = beihilfe->get<bool>();
    next.insuredPerson = textOf(update, "insured_person", current.insuredPerson);
    // The renamed patient's history travels with the write; kept here so the local row matches it.
    if (const auto history = update.find("previous_names"); history != update.end() && !history->is_null())
        next.previousNames = history->is_string() ? QString::fromStdString(history->get<std::string>())
                                                  : QString::fromStdString(history->dump());
    return next;
}

// Brings the screen in line with a write that has already succeeded. Outside edit mode the whole
// record is loaded anew. In edit mode only the controls of the written columns are changed,
// because a full reload would overwrite what the user has typed in the other fields.
void PatientDetailViewModel::showWrittenProposalFields(const PatientWithDetails& next, const Row& written)
{
    update([&](PatientDetailState& s) { s.patient = next; });
    if (!state().patientEditMode) {
        initializeWithPatient(next);
        return;
    }
    const Patient& p = next.patient;
    // The texts come from the patient's own JSON form and not from the written row, so the editor
    // shows the value as the record now holds it.
    const Row row = p.toJson(false);
    for (const auto& [key, which] : kEditorTextFields) {
        if (written.contains(key))
            field(which).setText(rowValueText(row, QString::fromLatin1(key)));
    }
    // These five columns are held as typed values in the state and not as text controls, which is
    // why the table above does not list them.
    update([&](PatientDetailState& s) {
        if (written.contains("title"))
            s.title = titleTypeFromName(p.title);
        if (written.contains("gender"))
            s.gender = genderTypeFromValue(p.gender);
        if (written.contains("birth_date"))
            s.birthDate = p.birthDate;
        if (written.contains("insurance_type"))
            s.insuranceType = insuranceTypeFromDbValue(p.insuranceType);
        if (written.contains("beihilfe"))
            s.beihilfe = p.beihilfe;
    });
}

// Writes one proposed column into the patient and leaves the proposal itself open; closing it is
// resolveProposal's part. The result is true when the value was written, and also when the
// proposal holds nothing usable for the key. It is false when no patient is loaded, when the write
// fails, or when the view model goes away during an await.
QCoro::Task<bool> PatientDetailViewModel::applyProposalField(PatientSignature proposal, QString key)
{
    const LifeGuard::Token alive = lifeToken();
    // Data that is missing or not an object is treated as an empty object, so the lookup below
    // finds nothing and the method ends with true and no write.
    const Row data = proposal.proposedData && proposal.proposedData->is_object() ? *proposal.proposedData : Row::object();
    if (!state().patient)
        co_return false;

    Row fields = Row::object();
    const std::string column = key.toStdString();
    if (const auto found = data.find(column); found != data.end()) {
        if (key == u"birth_date"_s) {
            // Written as the calendar date, as the record's own save writes it: a date-time text in the
            // encrypted date column would not read back as the same date everywhere.
            const std::optional<DateTime> parsed =
                found->is_string() ? DateTime::tryParse(QString::fromStdString(found->get<std::string>())) : std::nullopt;
            if (const std::optional<QString> date = formatDateOnly(parsed ? std::optional<DateTime>(parsed->toLocal()) : std::optional<DateTime>()))
                fields[column] = date->toStdString();
        } else if (key == u"beihilfe"_s) {
            // Read as the review row shows it: "ja" is yes.
            const std::optional<bool> flag
                = found->is_boolean() ? std::optional<bool>(found->get<bool>()) : proposedFlag(proposedValueText(data, key));
            if (flag)
                fields[column] = *flag;
        } else if ((key == u"insurance_type"_s || key == u"title"_s || key == u"gender"_s) && found->is_string()) {
            // The stored value of a German label ("Gesetzlich" is "law"), as the review row compared it.
            const QString value = normalizeForCompare(key, proposedValueText(data, key));
            if (!value.isEmpty())
                fields[column] = value.toStdString();
        } else if (found->is_string() && !found->get<std::string>().empty()) {
            // Plain text columns take non-empty strings only. An empty proposal text therefore
            // does not clear the stored value, and a number or null is passed over.
            fields[column] = *found;
        }
    }
    if (fields.empty())
        co_return true;

    std::exception_ptr failure;
    try {
        const Patient current = state().patient->patient;
        // The lookup gets the proposed fields together with the current patient and may extend the
        // row. Its result, not the single proposed column, is what goes on to the name history and
        // the write.
        QCoro::Task<Row> locating = addGeocodedLocationToFields(std::move(fields), current, d_.patients);
        const Row located = co_await std::move(locating);
        if (!alive)
            co_return false;
        // This row is both sent and later applied to the local patient, so the name history has to
        // be in it before either happens.
        const Row send = current.withNameHistoryForUpdate(located, *d_.clock);
        const qint64 patientId = proposal.patientId;
        bool written = false;
        // With an audit actor present the write runs inside withSource, on the client handed to
        // the action; otherwise it goes straight to the view model's client. The lambda captures
        // copies of the id and the row, so it does not depend on this frame or on the view model.
        if (d_.auditActor) {
            const std::shared_ptr<AuditActorService> actor = d_.auditActor;
            std::function<QCoro::Task<bool>(BackendClient&)> action = [patientId, send](BackendClient& client) {
                return sendPatientUpdate(client, patientId, send);
            };
            QCoro::Task<bool> writing = actor->withSource<bool>(std::move(action));
            written = co_await std::move(writing);
        } else {
            QCoro::Task<bool> writing = sendPatientUpdate(*d_.client, patientId, send);
            written = co_await std::move(writing);
        }
        if (!alive)
            co_return false;
        if (!written) {
            toastService().logError(context(), kFieldSaveFailed);
            co_return false;
        }
        // The state may have changed during the awaits, so the patient is looked up again.
        // Building on this copy and not on the one read before the write keeps changes that
        // reached the state in the meantime.
        if (!state().patient)
            co_return false;
        PatientWithDetails next = *state().patient;
        next.patient = patientWithProposalFields(next.patient, send);
        // The local store is updated before the screen, and the token is checked again afterwards
        // because the next call touches the view model.
        if (d_.storePatientLocally) {
            QCoro::Task<void> storing = d_.storePatientLocally(next.patient);
            co_await std::move(storing);
            if (!alive)
                co_return false;
        }
        showWrittenProposalFields(next, send);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    // The exception was only captured in the handler and is reported here, after the token check:
    // the toast service and the context belong to a view model that may be gone by now.
    if (!alive)
        co_return false;
    devLog(u"❌ Failed to apply proposal field "_s + key + u": "_s + describeError(failure));
    toastService().logError(context(), kFieldSaveFailed);
    co_return false;
}

// Closes a master data proposal. The keys are not written here, only their presence counts: an
// empty set stores "rejected", one or more keys store "accepted". A caller accepting values has to
// write them through applyProposalField itself.
QCoro::Task<void> PatientDetailViewModel::resolveProposal(PatientSignature proposal, QSet<QString> acceptedKeys)
{
    if (!proposal.id || closedProposals_.contains(*proposal.id))
        co_return;
    const LifeGuard::Token alive = lifeToken();
    const QString status = acceptedKeys.isEmpty() ? u"rejected"_s : u"accepted"_s;
    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    QCoro::Task<bool> writing = entities->updateFields<PatientSignature>(*proposal.id, Row{{"review_status", status.toStdString()}});
    const bool written = co_await std::move(writing);
    if (!alive)
        co_return;
    if (!written) {
        toastService().logError(context(), kFieldSaveFailed);
        co_return;
    }
    // Remembered only after the status write succeeded, so a failed attempt can be repeated, while
    // a second call for a closed proposal ends at the check on top.
    closedProposals_.insert(*proposal.id);
    if (d_.storeSignatureLocally) {
        // The status is already written at this point. A failing local copy is therefore logged
        // and does not turn the closing into an error for the user.
        try {
            QCoro::Task<void> storing = d_.storeSignatureLocally(proposal.copyWith(status));
            co_await std::move(storing);
        } catch (...) {
            devLog(u"⚠️ Closed proposal not stored locally: "_s + describeError(std::current_exception()));
        }
    }
}

QCoro::Task<void> PatientDetailViewModel::rejectAllProposals()
{
    const LifeGuard::Token alive = lifeToken();
    // Both lists are copied before the first proposal is closed, so the loops do not run over
    // something that the closing itself changes.
    const std::vector<PatientSignature> masters = actionableMasterDataProposals();
    const std::vector<PatientSignature> complaints = actionableComplaintProposals();
    for (const PatientSignature& proposal : masters) {
        QCoro::Task<void> closing = resolveProposal(proposal, QSet<QString>());
        co_await std::move(closing);
        if (!alive)
            co_return;
    }
    for (const PatientSignature& proposal : complaints) {
        QCoro::Task<void> closing = rejectComplaintProposal(proposal);
        co_await std::move(closing);
        if (!alive)
            co_return;
    }
    toastService().logInfo(context(), u"Alle Änderungswünsche abgelehnt."_s);
}

// Stores the final status of a complaint proposal and remembers it as closed. The id is
// dereferenced unchecked, so callers must have made sure it is set, as rejectComplaintProposal and
// settleComplaintProposal do. False tells them that the status was not written or that the view
// model is gone.
QCoro::Task<bool> PatientDetailViewModel::writeComplaintProposalStatus(PatientSignature proposal, QString status)
{
    const LifeGuard::Token alive = lifeToken();
    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    QCoro::Task<bool> writing = entities->updateFields<PatientSignature>(*proposal.id, Row{{"review_status", status.toStdString()}});
    const bool written = co_await std::move(writing);
    if (!alive)
        co_return false;
    if (!written) {
        toastService().logError(context(), kProposalUpdateFailed);
        co_return false;
    }
    closedProposals_.insert(*proposal.id);
    if (d_.storeSignatureLocally) {
        try {
            QCoro::Task<void> storing = d_.storeSignatureLocally(proposal.copyWith(status));
            co_await std::move(storing);
        } catch (...) {
            devLog(u"⚠️ Closed proposal not stored locally: "_s + describeError(std::current_exception()));
        }
    }
    co_return true;
}

QCoro::Task<void> PatientDetailViewModel::rejectComplaintProposal(PatientSignature proposal)
{
    if (!proposal.id || closedProposals_.contains(*proposal.id))
        co_return;
    QCoro::Task<bool> closing = writeComplaintProposalStatus(std::move(proposal), u"rejected"_s);
    co_await std::move(closing);
}

// Turns proposal items into complaints one after another; nullopt for the indices means all of
// them. It stops at the first item the service does not create and returns false, which keeps
// settleComplaintProposal from closing the proposal. With items A, B, C and indices {0, 2}, a
// refused C leaves A created and marked, so the next accept creates only C.
QCoro::Task<bool> PatientDetailViewModel::createComplaintItems(PatientSignature proposal, std::optional<QSet<int>> indices)
{
    const LifeGuard::Token alive = lifeToken();
    // The ids are dereferenced without a check. settleComplaintProposal has tested them, and they
    // are read before the first await, so the state cannot have changed in between.
    const qint64 proposalId = *proposal.id;
    const qint64 patientId = *state().patient->patient.id;
    const Row items = complaintItems(proposal);
    QCoro::Task<qint64> readingOffice = d_.officeId();
    const qint64 officeId = co_await std::move(readingOffice);
    if (!alive)
        co_return false;
    const std::shared_ptr<ComplaintService> complaints = d_.complaintService;
    if (!complaints) {
        toastService().logError(context(), kComplaintsFailed);
        co_return false;
    }
    for (int index = 0; index < int(items.size()); ++index) {
        const Row& item = items[std::size_t(index)];
        // The index is the position in the proposal's full array. Skipped entries and entries that
        // are not objects still count, otherwise the user's selection would shift to other items.
        if ((indices && !indices->contains(index)) || !item.is_object())
            continue;
        // Marked before the write, so a second accept running meanwhile skips the item too.
        if (createdComplaintItems_[proposalId].contains(index))
            continue;
        createdComplaintItems_[proposalId].insert(index);
        QStringList characters;
        if (const auto found = item.find("pain_character"); found != item.end() && found->is_array()) {
            for (const Row& character : *found)
                characters << (character.is_string() ? QString::fromStdString(character.get<std::string>())
                                                     : QString::fromStdString(character.dump()));
        }
        // The middle value 5 stands in when the level is missing or not a whole number: 7 is taken
        // as 7, while 7.5 or "7" gives 5.
        qint64 painLevel = 5;
        if (const auto found = item.find("pain_level"); found != item.end() && found->is_number_integer())
            painLevel = found->get<qint64>();
        Row strokes = Row::object();
        if (const auto found = item.find("strokes"); found != item.end() && found->is_object())
            strokes = *found;
        const auto operated = item.find("operated");
        const bool wasOperated = operated != item.end() && operated->is_boolean() && operated->get<bool>();
        QCoro::Task<std::optional<Complaint>> creating =
            complaints->create(officeId, patientId, itemText(item, "description"), itemText(item, "duration"), painLevel,
                               characters, std::move(strokes), wasOperated);
        const std::optional<Complaint> created = co_await std::move(creating);
        if (!alive)
            co_return false;
        if (!created) {
            // The mark is taken back because no complaint came of it; left in place, the item
            // would be skipped on the next try.
            createdComplaintItems_[proposalId].remove(index);
            toastService().logError(context(), kComplaintsFailed);
            co_return false;
        }
    }
    co_return true;
}

// Rejects when nothing was chosen and otherwise creates the chosen items. The empty case has to be
// sorted out here, because settleComplaintProposal reads an empty set as "all items" and nullopt
// as "none".
QCoro::Task<void> PatientDetailViewModel::resolveComplaintProposal(PatientSignature proposal, QSet<int> acceptedIndices)
{
    if (acceptedIndices.isEmpty())
        return settleComplaintProposal(std::move(proposal), std::nullopt, u"rejected"_s,
                                       u"❌ Failed to accept complaint items: "_s);
    return settleComplaintProposal(std::move(proposal), std::move(acceptedIndices), u"accepted"_s,
                                   u"❌ Failed to accept complaint items: "_s);
}

QCoro::Task<void> PatientDetailViewModel::acceptComplaintProposal(PatientSignature proposal)
{
    return settleComplaintProposal(std::move(proposal), QSet<int>{}, u"accepted"_s,
                                   u"❌ Failed to accept complaint proposal: "_s);
}

// The common path of accepting and rejecting complaint items: create first, then write the status.
// In this order a failed creation leaves the proposal open for another try. A nullopt for creating
// skips the first step and only writes the status.
QCoro::Task<void> PatientDetailViewModel::settleComplaintProposal(PatientSignature proposal,
                                                                 std::optional<QSet<int>> creating, QString status,
                                                                 QString failureLog)
{
    if (!proposal.id || !state().patient || !state().patient->patient.id || closedProposals_.contains(*proposal.id))
        co_return;
    const LifeGuard::Token alive = lifeToken();
    if (creating) {
        // An empty set creates every item of the proposal.
        const std::optional<QSet<int>> indices =
            creating->isEmpty() ? std::nullopt : std::optional<QSet<int>>(std::move(*creating));
        std::exception_ptr failure;
        bool created = false;
        try {
            QCoro::Task<bool> making = createComplaintItems(proposal, indices);
            created = co_await std::move(making);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive)
            co_return;
        if (failure) {
            devLog(failureLog + describeError(failure));
            toastService().logError(context(), kComplaintsFailed);
            co_return;
        }
        if (!created)
            co_return;
    }
    QCoro::Task<bool> closing = writeComplaintProposalStatus(std::move(proposal), std::move(status));
    co_await std::move(closing);
}

// Writes the proposed availability into the patient without asking, and leaves the proposals'
// review status as it is. A failed write is not shown to the user; the marker is cleared, so the
// next arrival of the list can try again.
QCoro::Task<void> PatientDetailViewModel::autoApplyAvailabilityFromProposals(std::vector<PatientSignature> proposals)
{
    if (!state().patient || !state().patient->patient.id || patientDeleted_)
        co_return;
    std::optional<QString> candidate;
    for (const PatientSignature& proposal : proposals) {
        const QString text = proposedValueText(proposal, u"availability"_s);
        // The last non-empty text wins: "Mo", "", "Di" in list order gives "Di".
        if (!text.isEmpty())
            candidate = text;
    }
    // An equal value ends here, so once the availability is stored, later arrivals of the same
    // list cause no further write.
    if (!candidate || state().patient->patient.availability.value_or(QString()).trimmed() == *candidate)
        co_return;
    // The list arrives again while the write runs; one write per value is enough.
    if (availabilityInFlight_ == candidate)
        co_return;
    availabilityInFlight_ = candidate;
    const LifeGuard::Token alive = lifeToken();
    const qint64 patientId = *state().patient->patient.id;
    try {
        const std::shared_ptr<UniversalEntityService> entities = d_.entities;
        QCoro::Task<bool> writing = entities->updateFields<Patient>(patientId, Row{{"availability", candidate->toStdString()}});
        const bool written = co_await std::move(writing);
        if (!alive)
            co_return;
        availabilityInFlight_.reset();
        // Another patient may have been loaded while the write ran; the id check keeps this
        // availability out of that record.
        if (!written || !state().patient || state().patient->patient.id != patientId)
            co_return;
        PatientWithDetails next = *state().patient;
        next.patient.availability = *candidate;
        if (d_.storePatientLocally) {
            QCoro::Task<void> storing = d_.storePatientLocally(next.patient);
            co_await std::move(storing);
            if (!alive)
                co_return;
        }
        showWrittenProposalFields(next, Row{{"availability", candidate->toStdString()}});
    } catch (...) {
        if (alive)
            availabilityInFlight_.reset();
    }
}

void PatientDetailViewModel::notifyAllProposalsAccepted()
{
    toastService().logInfo(context(), u"Alle Änderungswünsche übernommen."_s);
}
