#pragma once

// The label prompt of a new free appointment ("Freier Termin") in a slot: the slot's line, an optional
// label and "Abbrechen" / "Erstellen". Any answer but a cancel is the text as typed, empty included; the
// caller trims it.

#include <optional>

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include "app/data/entities/therapist.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "platform/values/date_time.h"

class ButtonPrimary;
class FieldText;

class BlockerLabelDialogContent final : public QWidget {
    Q_OBJECT
public:
    BlockerLabelDialogContent(const Therapist& therapist, const DateTime& start, const DateTime& end,
                              DialogClose<QString> close, QWidget* parent = nullptr);

    FieldText* labelField() const { return field_; }
    ButtonPrimary* cancelButton() const { return cancel_; }
    ButtonPrimary* createButton() const { return create_; }

private:
    FieldText* field_ = nullptr;
    ButtonPrimary* cancel_ = nullptr;
    ButtonPrimary* create_ = nullptr;
};

QCoro::Task<std::optional<QString>> showBlockerLabelDialog(QWidget* context, Therapist therapist, DateTime start,
                                                           DateTime end);
