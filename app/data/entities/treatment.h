#pragma once

#include <optional>

#include <QString>

#include "platform/values/row.h"

// One service of the practice's treatment catalogue (backend table "treatment"). No encrypted columns.
struct Treatment {
    // The therapy type of a treatment: always "physiotherapie" or "sporttherapie", however it was set.
    class TherapyType {
    public:
        // Implicit, so that rows and designated initializers set it like a text.
        TherapyType(const std::optional<QString>& text = std::nullopt) // NOLINT(google-explicit-constructor)
            : value_(normalizeTherapyType(text))
        {
        }
        TherapyType(const QString& text) : value_(normalizeTherapyType(text)) {} // NOLINT(google-explicit-constructor)
        const QString& value() const { return value_; }

    private:
        QString value_;
    };

    std::optional<qint64> id;
    QString name;
    std::optional<QString> shortName;
    qint64 duration = 0; // minutes
    qint64 officeId = 0;
    std::optional<qint64> durationPrivate; // minutes for privately insured patients, when it differs
    qint64 priceCents = 0;
    std::optional<qint64> bgPriceCents; // accident-insurance cases
    std::optional<qint64> selfPayPriceCents;
    std::optional<QString> positionNumber;
    bool initialConsultation = false;
    TherapyType therapyType;
    bool withoutTherapist = false;
    bool deleted = false;

    // Older rows carry camelCase keys ("priceCents", "therapyType", ...); they are read when the snake_case
    // key is null. Throws RowReadError without "name", "duration", "office_id" or "without_therapist", or
    // on a value of the wrong kind (a price with a fraction, for one).
    static Treatment fromJson(const Row& row);
    Row toJson() const;

    // "sporttherapie" for that text (trimmed, any case); "physiotherapie" for everything else and none.
    static QString normalizeTherapyType(const std::optional<QString>& text);
};
