#pragma once

// Turns the text lines that on-device recognition found on one prescription form into the scan-data map
// the prescription form is prefilled from, and rates how much the lines look like a prescription at all.
// The AI scan yields a map of the same keys and value types, so every reader takes both alike: texts
// (dates as "dd.MM.yyyy"), ints for counts and frequencies, `true` for "urgent", and for "treatments" a
// list of maps {"short_name": text, "count": int}.

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include "app/data/services/devices/ocr_line.h"
#include "platform/time/clock.h"

struct PrescriptionOcrParseResult {
    QVariantMap data;
    int score = 0;
    // score of at least kPlausibleScore
    bool plausible = false;
    // The form keywords found, in keyword-list order.
    QStringList keywords;
};

class PrescriptionOcrParser {
public:
    static constexpr int kPlausibleScore = 12;

    // The clock gives "today" for the plausibility of dates; it must outlive the parser.
    explicit PrescriptionOcrParser(const Clock& clock = Clock::system()) : clock_(clock) {}

    // Pure and synchronous; never throws. Lines blank after trimming are dropped first; without any line
    // left the result is empty with score 0.
    PrescriptionOcrParseResult parse(const QList<OcrLine>& lines) const;

private:
    const Clock& clock_;
};
