#pragma once

#include <QList>

#include "app/data/services/devices/ocr_line.h"

// The lines of one recognised image, in reading order (rows top to bottom, left to right in a row).
struct OcrResult {
    QList<OcrLine> lines;

    bool isNotEmpty() const { return !lines.isEmpty(); }

    // No lines.
    static OcrResult empty() { return {}; }

    friend bool operator==(const OcrResult&, const OcrResult&) = default;
};
