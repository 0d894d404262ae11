#pragma once

// The chart the assistant describes in words, as the client accepts it. The answer is read strictly:
// a source and a dimension the client does not know reject the whole answer; everything else it does not
// recognise is dropped or replaced by a safe default, so no text of the answer reaches a query.

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/values/row.h"

struct CustomChartSpec {
    QString title = QStringLiteral("KI-Chart");
    QString chartType = QStringLiteral("pie"); // "bar" or "pie"
    QString source;                            // "patients", "appointments", "prescriptions", "invoices"
    QString dimension;
    QString measure = QStringLiteral("count"); // "count", "sumEuro", "avgAppointments"
    std::vector<int> ageThresholds;            // ascending, each 1 … 120
    QStringList statusFilter;
    QStringList typeFilter;
    std::optional<int> monthsBack; // 1 … 120; none: the tab's time range

    bool operator==(const CustomChartSpec&) const = default;

    // None when the answer has no usable source and dimension.
    static std::optional<CustomChartSpec> fromJson(const Row& json);
};
