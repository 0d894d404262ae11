#pragma once

#include <variant>

#include <QList>
#include <QString>

// One recognised line of text. The box is given in fractions of the (upright) image, measured from its top
// left corner; the confidence lies in 0..1.
struct RecognizedLine {
    QString text;
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    double confidence = 0;

    friend bool operator==(const RecognizedLine&, const RecognizedLine&) = default;
};

// Why a recognition gave no lines: the bytes are no image, or the engine failed (with the message answered
// to the caller).
struct RecognitionFailure {
    enum class Kind { failed, invalidImage };
    Kind kind = Kind::failed;
    QString message;

    static RecognitionFailure failed(QString message) { return {Kind::failed, std::move(message)}; }
    static RecognitionFailure invalidImage() { return {Kind::invalidImage, {}}; }
};

// No language data is installed at all: this machine has no on-device recognition.
struct RecognitionUnavailable {};

using RecognitionOutcome = std::variant<QList<RecognizedLine>, RecognitionFailure, RecognitionUnavailable>;
