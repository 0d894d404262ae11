/*
 * Sends an anamnesis form, as a photo or a PDF, to the backend for analysis and turns the answer
 * into form fields. Photos are first shrunk to a JPEG, PDFs go as they are, and both meet in
 * invoke, which builds the request, checks the status and has the answer parsed. Callers get a
 * result or none, with the cause of a failed call in the log. Ids come from the caller's idFor,
 * one for each field that is kept.
 */
#include "app/data/services/questionnaire/anamnesis_form_import_helper.h"

#include <stdexcept>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// Values that are no text come back as their JSON text, so a label sent as the number 5 becomes
// "5". Missing and null give an empty text.
QString textOf(const Row& map, const char* key)
{
    if (!map.contains(key))
        return {};
    const Row& value = map[key];
    if (value.is_string())
        return rowString(value);
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

QStringList trimmedTexts(const Row& map, const char* key)
{
    QStringList texts;
    if (!map.contains(key) || map[key].is_null())
        return texts;
    const Row& list = map[key];
    // Missing or null counts as an empty list, but any other shape throws. The handler in invoke
    // catches it, so one malformed list rejects the whole answer.
    if (!list.is_array())
        throw std::runtime_error(std::string(key) + " is not a list");
    for (const Row& element : list) {
        const QString text = element.is_string() ? rowString(element).trimmed()
                                                 : QString::fromStdString(element.dump()).trimmed();
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

} // namespace

AnamnesisFormImportHelper::AnamnesisFormImportHelper(std::shared_ptr<BackendClient> client)
    : client_(std::move(client))
{
}

AnamnesisFormImportHelper::~AnamnesisFormImportHelper() = default;

QCoro::Task<FunctionResponse> AnamnesisFormImportHelper::callAnalysis(Row body)
{
    QCoro::Task<FunctionResponse> calling = client_->invoke(u"analyze_anamnesis_form"_s, std::move(body));
    co_return co_await calling;
}

QByteArray AnamnesisFormImportHelper::compressImage(const QByteArray& image)
{
    QBuffer source;
    source.setData(image);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    QImage decoded = reader.read();
    if (decoded.isNull())
        throw std::runtime_error("Could not decode image");
    const int width = decoded.width();
    const int height = decoded.height();
    // Only images over the limit are scaled; smaller ones are not enlarged. One factor from the
    // longer side serves both sides: with a limit of 2000, a 3000 by 1500 image gets 2000/3000 and
    // becomes 2000 by 1000.
    if (width > kMaxImageSide || height > kMaxImageSide) {
        const double factor = width >= height ? double(kMaxImageSide) / width : double(kMaxImageSide) / height;
        // Both target sides already follow from the same factor, so Qt need not adjust the ratio
        // again.
        decoded = decoded.scaled(qRound(width * factor), qRound(height * factor), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
    }
    QByteArray jpeg;
    // The buffer writes straight into `jpeg`, which must therefore outlive it.
    QBuffer target(&jpeg);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, "jpeg");
    writer.setQuality(kJpegQuality);
    // JPEG has no transparency, so the picture is brought to an opaque format before it is
    // written.
    if (!writer.write(decoded.convertToFormat(QImage::Format_RGB32)))
        throw std::runtime_error("Could not encode image");
    return jpeg;
}

QCoro::Task<std::optional<AnamnesisFormImportResult>> AnamnesisFormImportHelper::analyzeImage(QByteArray image, IdFor idFor,
                                                                                              bool skipComplaintQuestions)
{
    QByteArray jpeg;
    // An image that cannot be decoded or re-encoded ends here, before any call to the backend.
    try {
        jpeg = compressImage(image);
    } catch (...) {
        devLog(u"Could not decode anamnesis form image: "_s + describeError(std::current_exception()));
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<AnamnesisFormImportResult>> calling =
        invoke(jpeg.toBase64(), u"image/jpeg"_s, std::move(idFor), skipComplaintQuestions);
    co_return co_await calling;
}

QCoro::Task<std::optional<AnamnesisFormImportResult>> AnamnesisFormImportHelper::analyzePdf(QByteArray pdf, IdFor idFor,
                                                                                            bool skipComplaintQuestions)
{
    // The PDF is neither checked nor shrunk on the device; its full size goes into the request,
    // about a third larger as Base64.
    QCoro::Task<std::optional<AnamnesisFormImportResult>> calling =
        invoke(pdf.toBase64(), u"application/pdf"_s, std::move(idFor), skipComplaintQuestions);
    co_return co_await calling;
}

QCoro::Task<std::optional<AnamnesisFormImportResult>> AnamnesisFormImportHelper::invoke(QByteArray base64, QString mimeType,
                                                                                        IdFor idFor,
                                                                                        bool skipComplaintQuestions)
{
    try {
        Row body{{"file_base64", base64.toStdString()},
                 {"mime_type", mimeType.toStdString()},
                 {"skip_complaint_questions", skipComplaintQuestions}};
        QCoro::Task<FunctionResponse> calling = callAnalysis(std::move(body));
        const FunctionResponse response = co_await calling;
        if (response.status != 200) {
            devLog(u"analyze_anamnesis_form failed: "_s + QString::number(response.status) + u" "_s
                   + QString::fromStdString(response.data.dump()));
            co_return std::nullopt;
        }
        // Parsing stays inside the try block because a malformed list and the caller's idFor may
        // throw; either then gives none instead of an exception.
        co_return parseResponse(response.data, idFor);
    } catch (...) {
        devLog(u"Error invoking analyze_anamnesis_form: "_s + describeError(std::current_exception()));
        co_return std::nullopt;
    }
}

std::optional<AnamnesisFormImportResult> AnamnesisFormImportHelper::parseResponse(const Row& data, const IdFor& idFor)
{
    // Without a "fields" list there is no result at all, while an empty list gives a result with
    // no fields.
    if (!data.is_object() || !data.contains("fields") || !data["fields"].is_array())
        return std::nullopt;
    AnamnesisFormImportResult result;
    for (const Row& element : data["fields"]) {
        // A single unusable entry, one that is no object or has a blank label, is dropped without
        // losing the rest of the form.
        if (!element.is_object())
            continue;
        const QString label = textOf(element, "label").trimmed();
        if (label.isEmpty())
            continue;
        AnamnesisFormField field;
        field.label = label;
        field.type = anamnesisFieldTypeFromValue(textOf(element, "type"));
        const bool choices = field.type == AnamnesisFieldType::select || field.type == AnamnesisFieldType::multiselect;
        if (choices) {
            field.options = trimmedTexts(element, "options");
            // A choice without options could not be answered, so it becomes a free text field.
            // Options that are blank after trimming do not count.
            if (field.options.isEmpty())
                field.type = AnamnesisFieldType::text;
        }
        const QString group = textOf(element, "group").trimmed();
        if (!group.isEmpty())
            field.group = group;
        // The number passed is the position among the fields kept so far, not in the answer. If
        // the first entry is dropped for its blank label, the second one gets 0.
        field.id = idFor(int(result.fields.size()));
        // Only a boolean true makes a field required; the text "true" does not. An info field is
        // not made required, whatever the answer says.
        field.required = element.contains("required") && element["required"].is_boolean()
                         && element["required"].get<bool>() && field.type != AnamnesisFieldType::info;
        result.fields.append(field);
    }
    // Read last, yet still able to reject everything: if "skipped" is present but no list, the
    // fields gathered above are lost with it.
    result.skipped = trimmedTexts(data, "skipped");
    return result;
}
