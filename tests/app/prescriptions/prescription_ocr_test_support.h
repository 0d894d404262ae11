/*
 * Turns short texts into placed OCR lines and runs the prescription parser over them on a fixed
 * day. A test builds its page with ocrLine or stackedLines, then takes the whole result from
 * parseOnFixtureDay or just its map from scanDataOf.
 */
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include "app/data/services/devices/ocr_line.h"
#include "app/data/services/prescriptions/ocr/prescription_ocr_parser.h"
#include "platform/time/clock.h"
#include "tests/support/prescription_scan_fixtures.h"

namespace lumrik::test {

// A line of the usual height; boxes in fractions of the page.
inline OcrLine ocrLine(const QString& text, double left, double top, double width = 0.3, double height = 0.02)
{
    return OcrLine{text, left, top, width, height, std::nullopt};
}

// Lines stacked down the left column, 0.04 apart.
inline QList<OcrLine> stackedLines(const QStringList& texts, double top = 0.1)
{
    QList<OcrLine> lines;
    for (const QString& text : texts) {
        lines.append(ocrLine(text, 0.05, top));
        top += 0.04;
    }
    return lines;
}

inline PrescriptionOcrParseResult parseOnFixtureDay(const QList<OcrLine>& lines)
{
    // With the real time, rows near today's date, such as 16.03.2026 as tomorrow, would change
    // their result.
    const FakeClock clock(prescriptionFixtureToday().microsecondsSinceEpoch());
    return PrescriptionOcrParser(clock).parse(lines);
}

inline QVariantMap scanDataOf(const QList<OcrLine>& lines)
{
    return parseOnFixtureDay(lines).data;
}

} // namespace lumrik::test
