/*
 * Recognises the text lines of an encoded image with one Tesseract engine that is kept between
 * calls. A call finds the installed languages, decodes the image, loads the languages it needs,
 * runs the engine and turns its pixel boxes into fractions before the lines are ordered. load() is
 * the only place that replaces the engine, and both the language probe and recognition go through
 * it.
 */
#include "runner/text_recognition/tesseract_recognizer.h"

#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "runner/text_recognition/reading_order.h"
#include "runner/text_recognition/recognition_languages.h"

namespace {

constexpr int kAssumedDpi = 300;

QString failureText(const QString& reason)
{
    return QStringLiteral("Text konnte nicht erkannt werden: ") + reason;
}

} // namespace

TesseractRecognizer::TesseractRecognizer(QString dataPath) : dataPath_(std::move(dataPath)) {}

// Defined here because the header only declares TessBaseAPI, and the unique_ptr needs the full
// type to delete it.
TesseractRecognizer::~TesseractRecognizer() = default;

bool TesseractRecognizer::load(const QString& engineLanguages)
{
    if (api_ && loadedLanguages_ == engineLanguages)
        return true;
    // Cleared first, so after a failed Init neither engine nor name is left and the next call
    // tries again.
    loadedLanguages_.clear();
    api_ = std::make_unique<tesseract::TessBaseAPI>();
    const QByteArray path = dataPath_.toLocal8Bit();
    const QByteArray languages = engineLanguages.toLatin1();
    if (api_->Init(dataPath_.isEmpty() ? nullptr : path.constData(), languages.constData(), tesseract::OEM_LSTM_ONLY)
        != 0) {
        api_.reset();
        return false;
    }
    // A new engine starts with its default segmentation, so the mode is set after each Init.
    api_->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    loadedLanguages_ = engineLanguages;
    return true;
}

QStringList TesseractRecognizer::installedLanguages()
{
    if (installed_)
        return *installed_;
    // The data folder is known to the engine once it loaded some language; try the two this product reads.
    QStringList installed;
    for (const QString& probe : {QStringLiteral("deu"), QStringLiteral("eng")}) {
        if (!load(probe))
            continue;
        std::vector<std::string> languages;
        api_->GetAvailableLanguagesAsVector(&languages);
        for (const std::string& language : languages)
            installed.append(QString::fromStdString(language));
        break;
    }
    // An empty result is remembered too: language data added later is not noticed by this object.
    // The probed language stays loaded and is reused if the call asks for just that one.
    installed_ = installed;
    return installed;
}

RecognitionOutcome TesseractRecognizer::recognize(const QByteArray& bytes, const QStringList& requestedLanguages)
{
    omp_set_max_active_levels(0);
    const QStringList installed = installedLanguages();
    // Checked before decoding, so without language data even unreadable bytes give
    // RecognitionUnavailable.
    if (installed.isEmpty())
        return RecognitionUnavailable{};

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage decoded = reader.read();
    if (decoded.isNull() || decoded.width() == 0 || decoded.height() == 0)
        return RecognitionFailure::invalidImage();

    using namespace recognition_languages;
    const QString languages = engineLanguages(resolve(requestedLanguages, supportedTags(installed)), installed);
    if (!load(languages))
        return RecognitionFailure::failed(
            failureText(QStringLiteral("Die Sprachdaten „%1“ konnten nicht geladen werden.").arg(languages)));

    const QImage gray = decoded.convertToFormat(QImage::Format_Grayscale8);
    // The row length is passed separately because QImage pads rows to four bytes: a row 101 pixels
    // wide takes 104.
    api_->SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    // Tesseract expects the resolution after SetImage.
    api_->SetSourceResolution(kAssumedDpi);
    if (api_->Recognize(nullptr) != 0) {
        api_->Clear();
        return RecognitionFailure::failed(failureText(QStringLiteral("Die Erkennung ist fehlgeschlagen.")));
    }

    QList<RecognizedLine> lines;
    const double width = gray.width();
    const double height = gray.height();
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    if (it) {
        do {
            const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            const QString trimmed = text ? QString::fromUtf8(text.get()).trimmed() : QString();
            int left = 0, top = 0, right = 0, bottom = 0;
            // `continue` goes to the Next() test below, so a blank line is skipped without ending
            // the loop.
            if (trimmed.isEmpty() || !it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                continue;
            // Width and height are doubles, so nothing is cut to whole numbers: in an image 2000
            // pixels wide, a box from 500 to 900 gets left 0.25 and width 0.2. Tesseract's
            // confidence of 0 to 100 becomes 0 to 1.
            lines.append({trimmed, left / width, top / height, (right - left) / width, (bottom - top) / height,
                          double(it->Confidence(tesseract::RIL_TEXTLINE)) / 100.0});
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    // Frees the image and the results but keeps the loaded languages for the next call.
    api_->Clear();
    return inReadingOrder(std::move(lines));
}
