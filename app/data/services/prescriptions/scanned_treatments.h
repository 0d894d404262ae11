#pragma once

// Reading the treatments of a scanned prescription: the scan's "treatments" value (a list of maps or
// texts, or one text with commas) becomes (short name, count) pairs, which are then looked up among the
// practice's treatments by short name, by the standard short name of the text, or by full name. Also the
// scan's word on the doctor's signature.

#include <optional>
#include <vector>

#include <QList>
#include <QString>
#include <QVariantMap>

#include "app/data/entities/treatment.h"
#include "platform/values/date_time.h"

struct ScannedTreatment {
    // Trimmed and lower-cased.
    QString shortName;
    // Positive.
    qint64 count = 1;
    bool operator==(const ScannedTreatment&) const = default;
};

namespace scanned_treatments {

// "KG: 6" / "KG=6" → ("kg", 6); "10x MT" / "10 MT" → ("mt", 10); anything else → (text, defaultCount). A
// count of 0 falls back to `defaultCount`; a blank text gives none.
std::optional<ScannedTreatment> parseTreatmentToken(const QString& text, qint64 defaultCount);
// The pairs of the scan's "treatments", in order; the default count is "number_of_appointments" (1 when
// it is no integer).
std::vector<ScannedTreatment> parseScannedTreatments(const QVariantMap& scanData);
// The practice's treatment a scanned short name stands for: equal short name, else the short name of the
// standard rule the text matches, else equal name (all compared trimmed and lower-cased).
std::optional<Treatment> matchScannedTreatment(const QString& shortName, const QList<Treatment>& treatments);
// True only when the scan says the signature is missing (false, "no", "false", "nein"); "unknown" is no.
bool scanMissesDoctorSignature(const QVariantMap& scanData);
// A scanned date: a text with "-" as an ISO date, any other strictly as "dd.MM.yyyy" (local midnight);
// none for a blank text or one that does not parse.
std::optional<DateTime> parseScanDate(const QString& text);

} // namespace scanned_treatments
