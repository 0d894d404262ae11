/*
 * Holds the answers of the anamnesis questionnaire and writes them out as signature rows. Choices
 * live in the state and change through update, while typed text stays in shared text controllers
 * and is read when checking or saving. The list of forms decides once between a practice form and
 * the fixed questions; saving tells the two apart by whether customFields is empty. A save writes
 * the record, marks the prescription and then writes the complaint proposals, and written_
 * remembers which of these are done so that a retry can skip them.
 */
#include "app/ui/office/screens/patients/questionnaire/patient_anamnese_view_model.h"

#include <cmath>

#include <QTimer>

#include "app/data/entities/appointment_type.h"
#include "app/data/entities/pain_area_stroke_mapper.h"
#include "app/data/entities/row_rules.h"
#include "app/data/services/questionnaire/patient_signature_writer.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

QString anamneseTrimmed(const std::shared_ptr<TextController>& controller)
{
    return controller ? controller->text().trimmed() : QString();
}

// A string comes back without quotes, anything else as its JSON text: false gives "false" and 0
// gives "0", so hasAnythingToSave counts both as answers.
QString anamneseValueText(const Row& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

} // namespace

// A field added to the state has to be added here too, or two states that differ only in it count
// as equal.
bool PatientAnamneseState::operator==(const PatientAnamneseState& other) const
{
    return complaints == other.complaints && conditions == other.conditions && activityLevel == other.activityLevel
           && customFields == other.customFields
           && formName == other.formName && showComplaints == other.showComplaints
           && customValues == other.customValues && missingCustomFieldIds == other.missingCustomFieldIds;
}

const QStringList PatientAnamneseViewModel::kConditions{u"Diabetes"_s, u"Herzerkrankung"_s, u"Bluthochdruck"_s,
                                                        u"Osteoporose"_s, u"Arthrose"_s, u"Rheuma"_s,
                                                        u"Keine Vorerkrankungen"_s};
const QString PatientAnamneseViewModel::kPregnancy = u"Schwangerschaft"_s;

// The base class is initialised before d_, so it reads dependencies.toasts before the struct is
// moved from. Without a given appointment type, the type is derived from the therapist's roles, or
// from an empty role list if there is no therapist; applyForms needs it to choose a form.
PatientAnamneseViewModel::PatientAnamneseViewModel(Dependencies dependencies, PatientWithDetails patient,
                                                   std::optional<QString> appointmentType,
                                                   std::optional<qint64> prescriptionId, QObject* parent)
    : StateViewModel<PatientAnamneseState>(PatientAnamneseState{}, dependencies.toasts, parent),
      d_(std::move(dependencies)),
      patient_(std::move(patient)),
      prescriptionId_(prescriptionId),
      medications_(std::make_shared<TextController>()),
      otherConditions_(std::make_shared<TextController>()),
      occupation_(std::make_shared<TextController>()),
      sport_(std::make_shared<TextController>())
{
    if (appointmentType) {
        appointmentType_ = *appointmentType;
    } else {
        const QList<TherapistRole> roles = patient_.therapist ? patient_.therapist->roleList() : QList<TherapistRole>();
        appointmentType_ = dbValue(appointmentTypeFromTherapistRoles(roles));
    }
    if (d_.setQuestionnaireMode) {
        d_.setQuestionnaireMode(true);
        modeOn_ = true;
    }
    // The page starts with one empty complaint, and deleteComplaint never removes the last one, so
    // the list is not empty from here on.
    addComplaint();
    // A form list that fails leaves the fixed questions.
    listenTo<std::vector<AnamnesisForm>>(
        d_.forms, [this](const std::vector<AnamnesisForm>& forms) { applyForms(forms); },
        [](std::exception_ptr) {});
}

PatientAnamneseViewModel::~PatientAnamneseViewModel()
{
    dispose();
}

// Runs twice when the owner disposes first and the destructor follows. modeOn_ is cleared before
// the callback, so questionnaire mode is switched off once, and only if this object had switched
// it on.
void PatientAnamneseViewModel::dispose()
{
    if (modeOn_) {
        modeOn_ = false;
        if (d_.setQuestionnaireMode)
            d_.setQuestionnaireMode(false);
    }
    ViewModelBase::dispose();
}

// Picks the form in three steps: the one set on the patient, then the default for the appointment
// type, then the default for "physiotherapie". If none matches, the state is left alone and the
// fixed questions stay. An empty list, or one with only deleted forms, does not use up the single
// application, so a later list can still be applied.
void PatientAnamneseViewModel::applyForms(const std::vector<AnamnesisForm>& forms)
{
    std::vector<AnamnesisForm> live;
    for (const AnamnesisForm& form : forms) {
        if (!form.deleted)
            live.push_back(form);
    }
    // Applied once: a later change of the forms never replaces answers already given.
    if (live.empty() || formApplied_)
        return;
    formApplied_ = true;
    // Returns a pointer into live, which therefore must not change while chosen is in use.
    const auto firstWhere = [&live](const std::function<bool(const AnamnesisForm&)>& test) -> const AnamnesisForm* {
        for (const AnamnesisForm& form : live) {
            if (test(form))
                return &form;
        }
        return nullptr;
    };
    const std::optional<qint64> wanted = patient_.patient.anamnesisFormId;
    const AnamnesisForm* chosen = nullptr;
    if (wanted)
        chosen = firstWhere([&](const AnamnesisForm& form) { return form.id == wanted; });
    if (!chosen)
        chosen = firstWhere([&](const AnamnesisForm& form) { return form.defaultForType == appointmentType_; });
    if (!chosen)
        chosen = firstWhere([](const AnamnesisForm& form) { return form.defaultForType == u"physiotherapie"_s; });
    if (!chosen)
        return;

    const QList<AnamnesisFormField> fields = chosen->fieldList();
    Row initial = Row::object();
    for (const AnamnesisFormField& field : fields) {
        // Typed answers get a controller each; the other types keep their answer in customValues.
        // The controllers are created before the state changes, so whoever hears the change finds
        // them ready.
        if (field.type == AnamnesisFieldType::text || field.type == AnamnesisFieldType::number
            || field.type == AnamnesisFieldType::textarea)
            formControllers_[field.id] = std::make_shared<TextController>();
        // A multiselect starts as an empty array, so it has a list before the first choice;
        // hasAnythingToSave does not count an empty array as an answer.
        if (field.type == AnamnesisFieldType::multiselect)
            initial[field.id.toStdString()] = Row::array();
    }
    const QString name = chosen->name;
    const bool showComplaints = chosen->showComplaints;
    update([&](PatientAnamneseState& s) {
        s.customFields = fields;
        s.formName = name;
        s.showComplaints = showComplaints;
        for (const auto& [key, value] : initial.items())
            s.customValues[key] = value;
    });
}

// descriptions_ and complaints belong together by index. The controller is added first, so that a
// listener to the state change finds one for the new entry.
void PatientAnamneseViewModel::addComplaint()
{
    descriptions_.push_back(std::make_shared<TextController>());
    update([](PatientAnamneseState& s) { s.complaints.push_back(ComplaintEntry{}); });
}

void PatientAnamneseViewModel::deleteComplaint(int index)
{
    if (state().complaints.size() <= 1 || index < 0 || index >= int(state().complaints.size()))
        return;
    // The card still holds the controller until the page is drawn again.
    if (index < int(descriptions_.size())) {
        std::shared_ptr<TextController> gone = descriptions_[std::size_t(index)];
        descriptions_.erase(descriptions_.begin() + index);
        // The empty function exists only to hold the shared pointer: the reference is dropped
        // after the timer has fired on the next turn of the event loop.
        QTimer::singleShot(0, [gone] {});
    }
    update([index](PatientAnamneseState& s) { s.complaints.erase(s.complaints.begin() + index); });
}

// The shared way in for edits to a single complaint. An index outside the list is ignored without
// a state change, for example from a card whose complaint has just been deleted.
void PatientAnamneseViewModel::updateComplaint(int index, const std::function<void(ComplaintEntry&)>& change)
{
    if (index < 0 || index >= int(state().complaints.size()))
        return;
    update([&](PatientAnamneseState& s) { change(s.complaints[std::size_t(index)]); });
}

void PatientAnamneseViewModel::updateComplaintDuration(int index, const std::optional<QString>& value)
{
    updateComplaint(index, [&](ComplaintEntry& e) { e.complaintDuration = value.value_or(QString()); });
}

void PatientAnamneseViewModel::updatePainLevel(int index, double value)
{
    // std::round rounds halves away from zero.
    updateComplaint(index, [&](ComplaintEntry& e) { e.painLevel = qint64(std::round(value)); });
}

void PatientAnamneseViewModel::togglePainCharacter(int index, const QString& character)
{
    updateComplaint(index, [&](ComplaintEntry& e) { e = e.withPainCharacterToggled(character); });
}

void PatientAnamneseViewModel::updateOperated(int index, bool value)
{
    updateComplaint(index, [&](ComplaintEntry& e) { e.operated = value; });
}

// A nullopt is appended like a point, as an entry of its own, and so also makes bodyPoints
// non-empty.
void PatientAnamneseViewModel::addBodyPoint(int index, std::optional<QPointF> point)
{
    updateComplaint(index, [&](ComplaintEntry& e) { e.bodyPoints.append(point); });
}

void PatientAnamneseViewModel::clearBodyPoints(int index)
{
    updateComplaint(index, [](ComplaintEntry& e) { e.bodyPoints.clear(); });
}

// Ticked conditions keep the order in which they were ticked, and that order goes into the
// payload.
void PatientAnamneseViewModel::toggleCondition(const QString& condition)
{
    update([&](PatientAnamneseState& s) {
        if (s.conditions.contains(condition))
            s.conditions.removeAll(condition);
        else
            s.conditions.append(condition);
    });
}

void PatientAnamneseViewModel::updateActivityLevel(const std::optional<QString>& value)
{
    update([&](PatientAnamneseState& s) { s.activityLevel = value.value_or(QString()); });
}

void PatientAnamneseViewModel::updateCustomValue(const QString& fieldId, const Row& value)
{
    update([&](PatientAnamneseState& s) { s.customValues[fieldId.toStdString()] = value; });
}

// Reads typed answers from the controllers and the others from customValues. The result replaces
// the earlier marks, so an empty one clears them; the caller gets the same list to act on.
QStringList PatientAnamneseViewModel::validateCustomFields()
{
    const QStringList missing =
        DynamicAnamnesisSection::missingRequiredFieldIds(formControllers_, state().customFields, state().customValues);
    update([&](PatientAnamneseState& s) { s.missingCustomFieldIds = missing; });
    return missing;
}

// Writes one line per complaint, such as "Knie | Dauer: 2 Wochen | Schmerz: 5/10 | stechend,
// ziehend (mit Markierung)". A complaint without description, points, pain character or duration
// is left out, even if its pain level or operated flag was changed. The result is empty when the
// form hides the complaints.
QString PatientAnamneseViewModel::complaintsText() const
{
    const PatientAnamneseState& s = state();
    if (!s.showComplaints)
        return {};
    QStringList lines;
    for (std::size_t i = 0; i < s.complaints.size(); ++i) {
        const ComplaintEntry& entry = s.complaints[i];
        const QString description = i < descriptions_.size() ? anamneseTrimmed(descriptions_[i]) : QString();
        if (description.isEmpty() && entry.bodyPoints.isEmpty() && entry.painCharacter.isEmpty()
            && entry.complaintDuration.trimmed().isEmpty())
            continue;
        lines << description + u" | Dauer: "_s + entry.complaintDuration + u" | Schmerz: "_s
                     + QString::number(entry.painLevel) + u"/10 | "_s + entry.painCharacter.join(u", "_s) + u" ("_s
                     + (entry.bodyPoints.isEmpty() ? u"ohne Markierung"_s : u"mit Markierung"_s) + u")"_s;
    }
    return lines.join(u'\n');
}

// Has two shapes. A practice form gives form_name, complaints and custom_fields; the fixed
// questions give complaints, conditions, medications, occupation, activity_level and sport. Label,
// type and options are stored with each custom answer, so the record can be read without the form.
Row PatientAnamneseViewModel::anamnesePayload() const
{
    const PatientAnamneseState& s = state();
    Row payload = Row::object();
    if (!s.customFields.isEmpty()) {
        payload["form_name"] = s.formName.toStdString();
        payload["complaints"] = complaintsText().toStdString();
        Row fields = Row::array();
        for (const AnamnesisFormField& field : s.customFields) {
            if (field.type == AnamnesisFieldType::info)
                continue;
            Row entry{{"id", field.id.toStdString()},
                      {"label", field.label.toStdString()},
                      {"type", dbValue(field.type).toStdString()}};
            const auto controller = formControllers_.find(field.id);
            if (field.type == AnamnesisFieldType::text || field.type == AnamnesisFieldType::textarea
                || field.type == AnamnesisFieldType::number) {
                entry["value"] = (controller != formControllers_.end() ? anamneseTrimmed(controller->second) : QString())
                                     .toStdString();
            } else {
                const std::string key = field.id.toStdString();
                // customValues is const here, and reading a missing key through [] is not allowed
                // on a const JSON object, so contains comes first. An unanswered question is
                // stored as null.
                entry["value"] = s.customValues.contains(key) ? s.customValues[key] : Row(nullptr);
            }
            if (!field.options.isEmpty())
                entry["options"] = wr::asIs(field.options);
            fields.push_back(std::move(entry));
        }
        payload["custom_fields"] = std::move(fields);
        return payload;
    }
    // The free text joins the ticked conditions as one last entry, on a copy, so the state does
    // not pick it up and a second save does not add it twice.
    QStringList conditions = s.conditions;
    if (const QString other = anamneseTrimmed(otherConditions_); !other.isEmpty())
        conditions << other;
    payload["complaints"] = complaintsText().toStdString();
    payload["conditions"] = wr::asIs(conditions);
    payload["medications"] = anamneseTrimmed(medications_).toStdString();
    payload["occupation"] = anamneseTrimmed(occupation_).toStdString();
    payload["activity_level"] = s.activityLevel.toStdString();
    payload["sport"] = anamneseTrimmed(sport_).toStdString();
    return payload;
}

// Stricter than complaintsText: a complaint needs a description or a body point. One with only a
// duration appears in the record's text but makes no proposal.
Row PatientAnamneseViewModel::proposalItems() const
{
    const PatientAnamneseState& s = state();
    Row items = Row::array();
    for (std::size_t i = 0; i < s.complaints.size(); ++i) {
        const ComplaintEntry& entry = s.complaints[i];
        const QString description = i < descriptions_.size() ? anamneseTrimmed(descriptions_[i]) : QString();
        if (description.isEmpty() && entry.bodyPoints.isEmpty())
            continue;
        items.push_back(Row{{"description", description.toStdString()},
                            {"duration", entry.complaintDuration.toStdString()},
                            {"pain_level", entry.painLevel},
                            {"pain_character", wr::asIs(entry.painCharacter)},
                            {"strokes", PainAreaStrokeMapper::drawingFromPoints(entry.bodyPoints)},
                            {"operated", entry.operated}});
    }
    return items;
}

// The fixed questions are always worth a record, even when blank. A practice form needs one
// non-empty value or some complaint text: null, blank text and an empty array do not count, while
// an array with one choice does.
bool PatientAnamneseViewModel::hasAnythingToSave(const Row& payload, bool practiceForm)
{
    if (!practiceForm)
        return true;
    if (payload.contains("custom_fields") && payload["custom_fields"].is_array()) {
        for (const Row& field : payload["custom_fields"]) {
            if (!field.is_object() || !field.contains("value") || field["value"].is_null())
                continue;
            const Row& value = field["value"];
            if (value.is_array() ? !value.empty() : !anamneseValueText(value).trimmed().isEmpty())
                return true;
        }
    }
    return payload.contains("complaints") && payload["complaints"].is_string()
           && !payload["complaints"].get<std::string>().empty();
}

// One row carries the whole list of complaints and starts as pending. The clock is read once, so
// signedAt and createdAt are equal.
PatientSignature PatientAnamneseViewModel::proposalRow(qint64 officeId, qint64 patientId, Row items) const
{
    const DateTime now = DateTime::now(*d_.clock);
    PatientSignature row;
    row.officeId = officeId;
    row.patientId = patientId;
    row.documentType = SignatureDocumentTypes::complaintProposal;
    row.documentVersion = kProposalDocumentVersion;
    row.proposedData = Row{{"complaints", std::move(items)}};
    row.reviewStatus = SignatureReviewStates::pending;
    row.signedAt = now;
    row.createdAt = now;
    return row;
}

// Gives true when everything is stored or there was nothing to store, false when a step failed and
// may be retried, and nullopt when a save is already running or this object went away during a
// wait. After a wait no member is touched until alive has been checked, which is why the nullopt
// exits leave saving_ as it is.
QCoro::Task<std::optional<bool>> PatientAnamneseViewModel::saveAnamnese(qint64 patientId)
{
    if (saving_)
        co_return std::nullopt;
    saving_ = true;
    const LifeGuard::Token alive = lifeToken();
    // Read before the first wait, so a later state change cannot alter which steps this save
    // takes.
    const bool showComplaints = state().showComplaints;
    const bool practiceForm = !state().customFields.isEmpty();

    bool record = false;
    std::optional<Row> items;
    try {
        const Row payload = anamnesePayload();
        // No proposals are lost by leaving here: a complaint with a description or a point would
        // have put text into the payload. The prescription is not marked in this case.
        if (!hasAnythingToSave(payload, practiceForm)) {
            saving_ = false;
            co_return true;
        }
        items = proposalItems();
        // A retry after a partial failure repeats only what failed; changed answers are a new record.
        const QString answers = QString::fromStdString(payload.dump() + items->dump());
        if (!written_ || written_->answers != answers)
            written_ = Written{answers};
        if (!written_->record) {
            QCoro::Task<qint64> reading = d_.officeId();
            const qint64 officeId = co_await reading;
            if (!alive)
                co_return std::nullopt;
            QCoro::Task<void> writing =
                d_.writeRow(PatientSignature::anamneseRecord(officeId, patientId, payload, DateTime::now(*d_.clock)));
            co_await writing;
            if (!alive)
                co_return std::nullopt;
            // Set only after the write has returned. If marking the prescription then fails, the
            // save gives false, and a retry with the same answers skips this record and starts
            // with the marking.
            written_->record = true;
        }
        if (!written_->marked) {
            QCoro::Task<bool> marking = markPrescription();
            const bool marked = co_await marking;
            if (!alive)
                co_return std::nullopt;
            written_->marked = marked;
        }
        record = written_->marked;
    } catch (...) {
        devLog(u"❌ Failed to save anamnese data: "_s + describeError(std::current_exception()));
        record = false;
    }
    // An exception may have come out of a wait during which this object went away, so the check is
    // needed again before written_ is read.
    if (!alive)
        co_return std::nullopt;
    bool result = record;
    // The proposals are attempted even when the record failed. If they succeed, written_ notes it
    // and a retry with the same answers leaves them out, while the result stays false until the
    // record succeeds too.
    if (showComplaints) {
        bool proposals = written_ && written_->proposals;
        if (!proposals) {
            // items is empty only if an exception came before the list was built; the proposals
            // are then taken from the current state.
            QCoro::Task<bool> proposing = writeProposals(patientId, items.value_or(proposalItems()));
            proposals = co_await proposing;
            if (!alive)
                co_return std::nullopt;
            if (written_)
                written_->proposals = proposals;
        }
        result = record && proposals;
    }
    saving_ = false;
    co_return result;
}

// Without a prescription there is nothing to mark, which counts as done. An exception becomes
// false, so the caller keeps the record as written and repeats only this step.
QCoro::Task<bool> PatientAnamneseViewModel::markPrescription()
{
    if (!prescriptionId_)
        co_return true;
    try {
        const QString at = DateTime::now(*d_.clock).toUtc().toIso8601String();
        QCoro::Task<bool> updating = d_.updatePrescription(*prescriptionId_, Row{{"anamnesis_completed_at", at.toStdString()}});
        // Waiting inside the try block matters: handing the task back unawaited would let its
        // exception pass this catch.
        co_return co_await updating;
    } catch (...) {
        devLog(u"❌ Failed to mark anamnesis completed: "_s + describeError(std::current_exception()));
        co_return false;
    }
}

// An empty list counts as done and writes no row. Exceptions end here as false, so saveAnamnese
// still reaches the line that clears saving_.
QCoro::Task<bool> PatientAnamneseViewModel::writeProposals(qint64 patientId, Row items)
{
    if (items.empty())
        co_return true;
    try {
        QCoro::Task<qint64> reading = d_.officeId();
        const qint64 officeId = co_await reading;
        QCoro::Task<void> writing = d_.writeRow(proposalRow(officeId, patientId, std::move(items)));
        co_await writing;
        co_return true;
    } catch (...) {
        devLog(u"❌ Failed to save complaint proposal: "_s + describeError(std::current_exception()));
        co_return false;
    }
}
