/*
 * Shows the patient filters as a bar of chips: two fixed ones, then one per therapist when there
 * is a choice. New values are turned into labels and selection flags and compared with those of
 * the current bar; only a difference replaces the bar, otherwise at most its shown state changes.
 * Chip changes go out through the callbacks.
 */
#include "app/ui/office/screens/patients/patients_filter_row.h"

#include <QAbstractButton>
#include <QVBoxLayout>

#include "app/ui/shared/views/controls/filter_chips_bar.h"

using namespace Qt::StringLiterals;

// Building a first bar here means `bar_` is set before setValues() reads it.
PatientsFilterRow::PatientsFilterRow(Callbacks callbacks, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), scheduler_(scheduler)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild({});
}

// Trimming removes the joining blank when one of the names is empty.
QString PatientsFilterRow::therapistChipLabel(const Therapist& therapist)
{
    return (therapist.firstName + u' ' + therapist.lastName).trimmed();
}

QStringList PatientsFilterRow::chipLabels() const
{
    return labels_;
}

void PatientsFilterRow::setValues(const Values& values)
{
    QStringList labels{u"Heute Geburtstag"_s, u"Nächster Termin"_s};
    QList<bool> selection{values.birthday, values.hasNextAppointment};
    // These rules must match those in rebuild(), in the same order, or the comparison below would
    // see a difference every time. With ids 3 and 5 and 5 selected, the flags end in false, true.
    if (values.therapists.size() > 1) {
        for (const Therapist& therapist : values.therapists) {
            if (!therapist.id)
                continue;
            labels << therapistChipLabel(therapist);
            selection << values.selectedTherapistIds.contains(*therapist.id);
        }
    }
    if (labels != labels_ || selection != selection_)
        rebuild(values);
    // A bar just rebuilt was given this state already; the step is for one that was kept.
    if (bar_->isShown() != values.shown)
        bar_->setShown(values.shown);
}

void PatientsFilterRow::rebuild(const Values& values)
{
    QList<FilterChipOption> options;
    options << FilterChipOption{u"Heute Geburtstag"_s, values.birthday, callbacks_.onBirthday};
    options << FilterChipOption{u"Nächster Termin"_s, values.hasNextAppointment, callbacks_.onHasNextAppointment};
    labels_ = QStringList{options[0].label, options[1].label};
    selection_ = QList<bool>{values.birthday, values.hasNextAppointment};
    if (values.therapists.size() > 1) {
        for (const Therapist& therapist : values.therapists) {
            // The id is what the chip reports and what the selection is looked up by, so a
            // therapist without one gets no chip.
            if (!therapist.id)
                continue;
            // Id and callback are copied into the chip's function, which outlives `values`.
            const qint64 id = *therapist.id;
            const bool selected = values.selectedTherapistIds.contains(id);
            auto onTherapist = callbacks_.onTherapist;
            // The therapist's own colour of the ten-colour palette.
            options << FilterChipOption{therapistChipLabel(therapist), selected,
                                        [onTherapist, id](bool value) {
                                            if (onTherapist)
                                                onTherapist(id, value);
                                        },
                                        therapist.getColor()};
            labels_ << therapistChipLabel(therapist);
            selection_ << selected;
        }
    }
    // Null only during the constructor's call.
    if (bar_) {
        // The old bar may be the sender of the change that led here.
        layout()->removeWidget(bar_);
        bar_->hide();
        bar_->deleteLater();
    }
    // A replaced bar is already in place, so no opening animation runs again.
    bar_ = new FilterChipsBar(values.shown, options, callbacks_.onClose, scheduler_, this);
    layout()->addWidget(bar_);
}
