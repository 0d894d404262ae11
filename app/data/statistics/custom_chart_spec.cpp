/*
 * Checks a JSON answer against fixed word lists and builds the chart description from what passes.
 * The source is read first because it decides which dimensions, statuses, types and measures fit.
 * After source and dimension are accepted, each further field is judged by itself and keeps its
 * default when unusable.
 */
#include "app/data/statistics/custom_chart_spec.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// An unknown source gives an empty list, which makes fromJson reject the answer without a separate
// test.
QStringList dimensionsOf(const QString& source)
{
    if (source == u"patients"_s)
        return {u"age"_s, u"gender"_s, u"insurance"_s, u"city"_s, u"month"_s};
    if (source == u"appointments"_s)
        return {u"therapist"_s, u"status"_s, u"weekday"_s, u"hour"_s, u"month"_s, u"appointmentType"_s};
    if (source == u"prescriptions"_s)
        return {u"month"_s};
    if (source == u"invoices"_s)
        return {u"month"_s, u"status"_s};
    return {};
}

QStringList statusesOf(const QString& source)
{
    if (source == u"appointments"_s)
        return {u"planned"_s,           u"completed"_s,         u"didNotShowUp"_s,
                u"canceledByOffice"_s,  u"canceledByPatient"_s, u"canceledLate"_s};
    if (source == u"invoices"_s)
        return {u"draft"_s, u"issued"_s, u"paid"_s, u"cancelled"_s};
    return {};
}

// Tests presence and type before reading, since at() and get() throw on a missing key or another
// type.
std::optional<QString> textAt(const Row& json, const char* key)
{
    if (!json.is_object() || !json.contains(key) || !json.at(key).is_string())
        return std::nullopt;
    return QString::fromStdString(json.at(key).get<std::string>());
}

void appendOnce(QStringList& list, const QString& value)
{
    if (!list.contains(value))
        list.append(value);
}

} // namespace

std::optional<CustomChartSpec> CustomChartSpec::fromJson(const Row& json)
{
    const std::optional<QString> source = textAt(json, "source");
    const std::optional<QString> dimension = textAt(json, "dimension");
    if (!source || !dimension || !dimensionsOf(*source).contains(*dimension))
        return std::nullopt;

    CustomChartSpec spec;
    spec.source = *source;
    spec.dimension = *dimension;

    if (json.contains("ageThresholds") && json.at("ageThresholds").is_array()) {
        for (const Row& element : json.at("ageThresholds")) {
            if (!element.is_number())
                continue;
            const double value = element.get<double>();
            // The range is tested before rounding, so 0.6 is dropped, not raised to 1, and NaN
            // fails both comparisons. 17.5 becomes 18.
            if (value >= 1 && value <= 120)
                spec.ageThresholds.push_back(int(std::lround(value)));
        }
        // The age buckets rely on ascending thresholds.
        std::sort(spec.ageThresholds.begin(), spec.ageThresholds.end());
    }

    if (json.contains("statusFilter") && json.at("statusFilter").is_array()) {
        const QStringList allowed = statusesOf(spec.source);
        for (const Row& element : json.at("statusFilter")) {
            if (!element.is_string())
                continue;
            const QString status = QString::fromStdString(element.get<std::string>());
            // "canceled" is one status for invoices but stands for three for appointments.
            // appendOnce prevents duplicates when the answer also names one of them directly.
            if (status == u"canceled"_s && spec.source == u"invoices"_s) {
                appendOnce(spec.statusFilter, u"cancelled"_s);
            } else if (status == u"canceled"_s && spec.source == u"appointments"_s) {
                for (const QString& cancelled : {u"canceledByOffice"_s, u"canceledByPatient"_s, u"canceledLate"_s})
                    appendOnce(spec.statusFilter, cancelled);
            } else if (allowed.contains(status)) {
                appendOnce(spec.statusFilter, status);
            }
        }
    }

    if (spec.source == u"appointments"_s && json.contains("typeFilter") && json.at("typeFilter").is_array()) {
        const QStringList types{u"physiotherapie"_s, u"sporttherapie"_s, u"heilpraktiker"_s};
        for (const Row& element : json.at("typeFilter")) {
            if (!element.is_string())
                continue;
            const QString type = QString::fromStdString(element.get<std::string>());
            if (types.contains(type))
                appendOnce(spec.typeFilter, type);
        }
    }

    if (json.contains("monthsBack") && json.at("monthsBack").is_number()) {
        const double value = json.at("monthsBack").get<double>();
        // Infinity and NaN are ignored before the conversion to int; finite values are rounded and
        // clamped: 2.5 gives 3, 0 gives 1 and 500 gives 120.
        if (std::isfinite(value))
            spec.monthsBack = int(std::clamp<double>(std::round(value), 1, 120));
    }

    if (const std::optional<QString> title = textAt(json, "title"); title && !title->trimmed().isEmpty())
        spec.title = title->trimmed();

    // A measure that does not suit the source leaves "count" in place. The average is computed in
    // the month series alone, hence its extra condition on the dimension.
    const QString measure = textAt(json, "measure").value_or(QString());
    if (measure == u"sumEuro"_s && spec.source == u"invoices"_s)
        spec.measure = measure;
    else if (measure == u"avgAppointments"_s && spec.source == u"prescriptions"_s && spec.dimension == u"month"_s)
        spec.measure = measure;

    const QString chartType = textAt(json, "chartType").value_or(QString());
    // The || is evaluated before the ?:, so averages are drawn as bars whatever the answer asks
    // for, and a missing or unknown type gives a pie.
    spec.chartType = spec.measure == u"avgAppointments"_s || chartType == u"bar"_s ? u"bar"_s : u"pie"_s;
    return spec;
}
