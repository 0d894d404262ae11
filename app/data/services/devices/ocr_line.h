#pragma once

#include <optional>

#include <QString>

#include "platform/channels/encodable_value.h"

// One recognised line of text: its box in fractions of the image, measured from the top left corner.
struct OcrLine {
    QString text;
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    std::optional<double> confidence;

    // A line map of the recognition answer. Numbers may also come as text ("0.25"); what does not read as
    // a number is 0.0. A missing or null "confidence" leaves it empty; a missing "text" is empty text.
    static OcrLine fromMap(const EncodableMap& map);

    // OcrLine("text", left: 0.1, top: 0.2, width: 0.5, height: 0.05, confidence: null)
    QString toString() const;

    friend bool operator==(const OcrLine&, const OcrLine&) = default;

private:
    static double toDouble_(const EncodableValue& value);
};
