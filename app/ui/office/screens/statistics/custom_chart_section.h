#pragma once

// The card of the assistant's chart: the chart's title, "KI-Auswertung — lokal berechnet", a remove button,
// and the points the view model computed as a bar chart or a pie with its legend.

#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "app/data/statistics/custom_chart_data.h"
#include "app/data/statistics/custom_chart_spec.h"

namespace custom_chart {

// A value as text: euros via formatEuro for "sumEuro", one decimal for "avgAppointments", else whole.
QString formatValue(const QString& measure, double value);

} // namespace custom_chart

class CustomChartSection final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        std::optional<CustomChartSpec> spec;
        std::vector<CustomChartPoint> points;
        // The width the card's content has (compact pie below 420).
        int contentWidth = 800;
    };

    CustomChartSection(Values values, std::function<void()> onRemove, QWidget* parent = nullptr);

    // The bottom labels shown by the bar chart (empty for a pie or no data).
    const std::vector<bool>& shownLabels() const { return shownLabels_; }

private:
    std::vector<bool> shownLabels_;
};
