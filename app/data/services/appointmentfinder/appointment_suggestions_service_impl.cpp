/*
 * Reads an availability text either with the local parser or through the Gemini service. A text
 * holding a pause, exclusion, month or week word is sent out; other text is read on the spot. The
 * answer comes back as JSON and is turned into date-time ranges, and when the service reports
 * itself unavailable here the same text falls back to the local parser. Failures on the Gemini
 * path end as no value rather than as an exception.
 */
#include "app/data/services/appointmentfinder/appointment_suggestions_service_impl.h"

#include <array>

#include <QRegularExpression>

#include "app/data/services/appointmentfinder/date_time_range_parsing.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"
#include "platform/values/row.h"

using namespace Qt::StringLiterals;

namespace {

// Plain substrings: "mai" also matches inside longer words, on purpose.
constexpr std::array<const char16_t*, 16> kAiMarkers{
    u"pause", u"außer", u"sonst", u"nicht", u"januar", u"feb", u"mär", u"april",
    u"mai", u"jun", u"jul", u"aug", u"sep", u"okt", u"nov", u"dez",
};

// A bare array and an object with a "slots" array are both accepted; another shape throws, which
// the caller's catch turns into no value. An empty array gives an empty list, which is not the
// same as no value.
QList<DateTimeRange> rangesFromAnswer(const QString& answer)
{
    const Row decoded = Row::parse(answer.toStdString());
    const Row* slotList = nullptr;
    if (decoded.is_array())
        slotList = &decoded;
    else if (decoded.is_object() && decoded.contains("slots") && decoded["slots"].is_array())
        slotList = &decoded["slots"];
    if (!slotList)
        throw FormatError(u"Unexpected JSON format for availability response"_s);
    QList<DateTimeRange> ranges;
    for (const Row& slot : *slotList)
        ranges.append(DateTimeRangeParsing::fromMap(slot));
    return ranges;
}

} // namespace

AppointmentSuggestionsServiceImpl::AppointmentSuggestionsServiceImpl(std::shared_ptr<AvailabilityService> availability,
                                                                     std::shared_ptr<AvailabilityServiceGemini> gemini)
    : availability_(std::move(availability)), gemini_(std::move(gemini))
{
}

bool AppointmentSuggestionsServiceImpl::needsAi(const QString& text)
{
    // The word boundaries keep "wochenende" and "wochentagen" from matching, while "woche" and
    // "wochen", as in "alle 2 wochen", do match.
    static const QRegularExpression weekPattern(uR"(\bwochen?\b)"_s);
    const QString lower = text.toLower();
    for (const char16_t* marker : kAiMarkers) {
        if (lower.contains(QStringView(marker)))
            return true;
    }
    return weekPattern.match(lower).hasMatch();
}

QCoro::Task<std::optional<QList<DateTimeRange>>> AppointmentSuggestionsServiceImpl::fetchAndParseAvailability(
    QString text, int numberOfWeeks)
{
    if (text.isEmpty())
        co_return std::nullopt;
    if (!needsAi(text))
        co_return availability_->fetchAvailability(text, numberOfWeeks);

    // The services are process-wide; the caller keeps this one alive while it waits.
    const std::shared_ptr<AvailabilityService> availability = availability_;
    try {
        QCoro::Task<AvailabilityServiceGemini::Answer> asking = gemini_->requestAvailability(text);
        const AvailabilityServiceGemini::Answer answer = co_await asking;
        if (answer.unavailableHere) {
            devLog(u"⚠️ gemini_text ist im lokalen Betrieb nicht verfügbar, Verfügbarkeit lokal gelesen."_s);
            co_return availability->fetchAvailability(text, numberOfWeeks);
        }
        // Thrown only to reach the catch below, so that a missing text ends like a failed request.
        if (!answer.text)
            throw StateError(u"no answer"_s);
        devLog(u"Received availability response from Gemini: "_s + *answer.text);
        co_return rangesFromAnswer(*answer.text);
    } catch (...) {
        devLog(u"Zududuvirezu-KI antwortet nicht."_s);
        co_return std::nullopt;
    }
}
