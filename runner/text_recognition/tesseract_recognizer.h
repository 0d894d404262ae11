#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "runner/text_recognition/recognized_line.h"

namespace tesseract {
class TessBaseAPI;
}

// The text recognition of one image on Tesseract. Not thread-safe: one worker thread owns it.
//
// Decided:
// - The LSTM engine stands for the accurate level; the loaded languages stay loaded until a call asks
//   for others, because loading them costs more than recognising a page.
// - Sparse-text segmentation: the automatic page layout joins a label and a value that stand on one row
//   into one line, while the forms this reads are laid out as separate fields.
// - Images carry no reliable resolution (an image without one reads as 96 dpi, as do the scans written
//   here), so a scanner's usual 300 dpi is assumed for every image.
// - The engine's OpenMP regions run on the calling thread alone: their helper threads wait by spinning,
//   and on a busy machine a page then takes a minute instead of seconds.
class TesseractRecognizer {
public:
    // `dataPath`: the folder with the language data; empty = Tesseract's own default.
    explicit TesseractRecognizer(QString dataPath = {});
    ~TesseractRecognizer();
    TesseractRecognizer(const TesseractRecognizer&) = delete;
    TesseractRecognizer& operator=(const TesseractRecognizer&) = delete;

    // The installed language data ("deu", "eng"), found once.
    QStringList installedLanguages();

    // Decodes `image` (EXIF orientation applied) and recognises its text lines in the requested language
    // tags, in reading order.
    RecognitionOutcome recognize(const QByteArray& image, const QStringList& requestedLanguages);

private:
    bool load(const QString& engineLanguages);

    QString dataPath_;
    std::unique_ptr<tesseract::TessBaseAPI> api_;
    QString loadedLanguages_;
    std::optional<QStringList> installed_;
};
