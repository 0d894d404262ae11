#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "app/data/entities/pain_area_stroke_mapper.h"

// The editable value of one complaint while the complaint form is filled in; never stored as such. A new
// form starts from the default value: no points, no duration, pain level 5, no pain character.
struct ComplaintEntry {
    PainAreaStrokeMapper::Points bodyPoints;
    QString complaintDuration;
    qint64 painLevel = 5; // 0 to 10
    QStringList painCharacter; // a set: each character once, in the order chosen
    bool operated = false;

    // Keep-on-null.
    struct Changes {
        std::optional<PainAreaStrokeMapper::Points> bodyPoints;
        std::optional<QString> complaintDuration;
        std::optional<bool> operated;
        std::optional<QStringList> painCharacter;
        std::optional<qint64> painLevel;
    };

    ComplaintEntry copyWith(const Changes& changes) const;
    // The entry with `character` ticked, or unticked when it was ticked.
    ComplaintEntry withPainCharacterToggled(const QString& character) const;

    bool operator==(const ComplaintEntry&) const = default;
};
