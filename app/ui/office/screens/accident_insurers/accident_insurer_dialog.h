#pragma once

// "Berufsgenossenschaft erstellen" / "Berufsgenossenschaft bearbeiten": seven fields (name, IK, street,
// house number, zip, city, e-mail). "Speichern" hands the edited insurer to the save callback without
// waiting for it and closes; the dialog does not check the name (the save ignores a blank one).

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/accident_insurer.h"

class QWidget;

class AccidentInsurerDialog {
public:
    // The texts of the seven fields.
    struct Texts {
        QString name;
        QString ik;
        QString street;
        QString houseNumber;
        QString zip;
        QString city;
        QString email;
    };

    // The fields' start texts: the insurer's values, empty where absent or without an insurer.
    static Texts textsOf(const std::optional<AccidentInsurer>& insurer);
    // What "Speichern" hands on: the given insurer (a fresh one of practice 0 without) with the trimmed
    // name and every other field trimmed, an empty one absent, so clearing a field clears its column.
    static AccidentInsurer edited(const std::optional<AccidentInsurer>& insurer, const Texts& texts);

    // Shows the dialog over `context`; ends when it closed.
    static QCoro::Task<void> show(QWidget* context, std::optional<AccidentInsurer> insurer,
                                  std::function<void(AccidentInsurer)> onSave);
};
