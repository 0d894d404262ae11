/*
 * Holds the entry of one new complaint while it is edited and saves it through the complaint
 * service. Every edit goes through updateEntry, which replaces the entry in the state; only the
 * description lives apart, in a text controller that save() reads. save() allows one run at a
 * time, fetches the office id first and then creates the complaint, and returns true only when one
 * was created.
 */
#include "app/ui/office/screens/patients/detail/patientdetail/complaints/create_complaint_view_model.h"

#include <cmath>
#include <exception>

#include "app/data/entities/pain_area_stroke_mapper.h"
#include "app/data/services/complaints/complaint_service.h"
#include "app/ui/shared/views/fields/text_controller.h"

using namespace Qt::StringLiterals;

CreateComplaintViewModel::CreateComplaintViewModel(Dependencies dependencies, qint64 patientId, QObject* parent)
    : StateViewModel<CreateComplaintState>(CreateComplaintState{}, dependencies.toasts, parent),
      d_(std::move(dependencies)), patientId_(patientId), description_(std::make_shared<TextController>())
{
}

CreateComplaintViewModel::~CreateComplaintViewModel() = default;

void CreateComplaintViewModel::updateEntry(const ComplaintEntry::Changes& changes)
{
    update([&](CreateComplaintState& s) { s.entry = s.entry.copyWith(changes); });
}

void CreateComplaintViewModel::addBodyPoint(std::optional<QPointF> point)
{
    // Works on a copy, since the state is changed only through update. An empty optional is
    // appended as an entry of its own, not skipped.
    PainAreaStrokeMapper::Points points = state().entry.bodyPoints;
    points.append(point);
    updateEntry({.bodyPoints = points});
}

void CreateComplaintViewModel::clearBodyPoints()
{
    // Passes a list that is set but empty, which differs from leaving the field out of the
    // changes.
    updateEntry({.bodyPoints = PainAreaStrokeMapper::Points()});
}

void CreateComplaintViewModel::updateDuration(const QString& duration)
{
    updateEntry({.complaintDuration = duration});
}

void CreateComplaintViewModel::updatePainLevel(double value)
{
    // llround rounds halves away from zero: 6.4 becomes 6 and 6.5 becomes 7.
    updateEntry({.painLevel = qint64(std::llround(value))});
}

void CreateComplaintViewModel::togglePainCharacter(const QString& character)
{
    // The toggle yields a whole new entry, from which only the pain characters are taken over.
    updateEntry({.painCharacter = state().entry.withPainCharacterToggled(character).painCharacter});
}

void CreateComplaintViewModel::updateOperated(bool operated)
{
    updateEntry({.operated = operated});
}

QCoro::Task<bool> CreateComplaintViewModel::save()
{
    if (state().isSaving)
        co_return false;
    // Text of spaces alone counts as empty. Either a description or a drawing is enough; a
    // duration or pain level without them is refused.
    const QString description = description_->text().trimmed();
    // A copy, so edits made during the waits below do not get into the complaint being saved.
    const ComplaintEntry entry = state().entry;
    if (description.isEmpty() && entry.bodyPoints.isEmpty()) {
        toastService().logError(dialogParent(), u"Bitte Beschreibung oder Beschwerde angeben."_s);
        co_return false;
    }
    // Set before the first wait, so a second press meanwhile fails the check at the top and
    // creates no second complaint.
    update([](CreateComplaintState& s) { s.isSaving = true; });
    const LifeGuard::Token alive = lifeToken();
    std::optional<Complaint> created;
    bool failed = false;
    try {
        QCoro::Task<qint64> office = d_.getOfficeId();
        const qint64 officeId = co_await office;
        if (!alive)
            co_return false;
        Row drawing = PainAreaStrokeMapper::drawingFromPoints(entry.bodyPoints);
        QCoro::Task<std::optional<Complaint>> create =
            d_.complaints->create(officeId, patientId_, description, entry.complaintDuration, entry.painLevel,
                                  entry.painCharacter, std::move(drawing), entry.operated);
        created = co_await create;
    } catch (...) {
        // Only noted here, so that an exception and an empty result share the failure path below.
        failed = true;
    }
    // Also reached after an exception, so the view model's life is checked again before the toast
    // and the state are used.
    if (!alive)
        co_return false;
    if (failed || !created) {
        toastService().logError(dialogParent(), u"Speichern fehlgeschlagen."_s);
        // Allows another attempt with the same input.
        update([](CreateComplaintState& s) { s.isSaving = false; });
        co_return false;
    }
    // The page closes: saving stays set so nothing is written twice meanwhile.
    toastService().logInfo(dialogParent(), u"Beschwerde gespeichert."_s);
    co_return true;
}
