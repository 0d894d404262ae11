#pragma once

// The dialogs of a free slot: what to create there (a patient appointment, a free appointment or an
// absence), and what to do with a slot during a therapist's weekly meeting. Both bring their own buttons
// inside the kit's alert frame.

#include <optional>

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include "app/data/entities/therapist.h"
#include "platform/values/date_time.h"

class QAbstractButton;

enum class SlotCreateAction { patientAppointment, blocker, absence };

// The slot in one line: "Anna Berg · 05.03.2025, 09:00 – 09:30 Uhr".
QString slotDescription(const Therapist& therapist, const DateTime& start, const DateTime& end);

// The chooser's body: the slot line, the three choices and "Abbrechen".
class SlotActionDialogContent final : public QWidget {
    Q_OBJECT
public:
    SlotActionDialogContent(const Therapist& therapist, const DateTime& start, const DateTime& end,
                            std::function<void(std::optional<SlotCreateAction>)> close, QWidget* parent = nullptr);

    // The buttons by label ("Patiententermin", "Freier Termin", "Abbrechen", …); null when absent.
    QAbstractButton* button(const QString& label) const;
};

// "Neu erstellen" over the window of `context`; none when cancelled or dismissed.
QCoro::Task<std::optional<SlotCreateAction>> showSlotActionDialog(QWidget* context, Therapist therapist, DateTime start,
                                                                  DateTime end);

enum class MeetingSlotChoice { createAnyway, manageMeetings };

// "Meeting": "<name> ist zu dieser Zeit nicht verfügbar (<title>)." with "Termin trotzdem erstellen",
// "Meetings verwalten" and "Abbrechen" (none).
QCoro::Task<std::optional<MeetingSlotChoice>> showMeetingSlotDialog(QWidget* context, Therapist therapist,
                                                                    QString meetingTitle);
