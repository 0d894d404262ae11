/*
 * Shows where the patients live as a heat map around the practice. The section's constructor
 * decides once between a "no data" chart section and a map card; in the second case it turns the
 * patient points into map options, names the map by its key and hands it to the card. The card has
 * no layout: it stacks header and map by hand and places both on every resize. Later changes of
 * the points do not reach a built section, so new data needs a new one.
 */
#include "app/ui/office/screens/statistics/statistics_catchment_section.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/ui/office/screens/statistics/germany_map_widget.h"
#include "app/ui/office/screens/statistics/statistics_sections.h"
#include "app/ui/office/screens/statistics/statistics_widgets.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::Literals::StringLiterals;
using namespace germany_map;

namespace {

constexpr int kCardHeight = 462;
constexpr int kNoDataHeight = 404;
constexpr int kHeaderInset = 12;
const Symbol kMapSymbol{0xE55B};
const QString kTitle = u"Einzugsgebiet der Praxis"_s;
const QString kSubtitle = u"Patienten nach Region"_s;

// The dark header card over the map. Qt Widgets cannot blur the map beneath cheaply; at alpha 215 the
// fill covers it almost fully anyway.
class CatchmentHeader final : public QWidget {
public:
    explicit CatchmentHeader(QWidget* parent) : QWidget(parent)
    {
        setObjectName(u"catchmentHeader"_s);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(10);
        row->addWidget(new PracticeIcon(kMapSymbol, 22, ThemeHelpers::white()), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(0);
        TextStyle title = ThemeHelpers::titleSmall().withColor(ThemeHelpers::white());
        title.font.setBold(true);
        texts->addWidget(statisticsText(kTitle, title, 1));
        texts->addWidget(statisticsText(kSubtitle, ThemeHelpers::bodySmall().withColor(ThemeHelpers::white(0.6)), 1));
        row->addLayout(texts, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill(0x06, 0x67, 0x5F);
        fill.setAlpha(215);
        painter.setPen(QPen(Section::defaultBorderColor(), 1));
        painter.setBrush(fill);
        // The half-pixel inset keeps the 1 px border inside the widget, where it would otherwise
        // be cut in half at the edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    }
};

// The map card with the header laid over its top.
class CatchmentCard final : public QWidget {
public:
    // Takes the map over as a child, so the map lives and dies with the card.
    CatchmentCard(GermanyMapWidget* map, QWidget* parent = nullptr)
        : QWidget(parent), map_(map), header_(new CatchmentHeader(this))
    {
        map_->setParent(this);
        // The header became a child before the map did, so the map would lie on top of it without
        // this call.
        header_->raise();
        setFixedHeight(kCardHeight);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        map_->setGeometry(rect());
        // Below 24 px of width the insets would leave a negative width; it stops at 0.
        const int headerWidth = std::max(0, width() - 2 * kHeaderInset);
        header_->setGeometry(kHeaderInset, kHeaderInset, headerWidth, header_->sizeHint().height());
    }

private:
    GermanyMapWidget* map_;
    CatchmentHeader* header_;
};

} // namespace

QString StatisticsCatchmentSection::mapKey(const GeoPosition& praxisLocation)
{
    // The shortest text that reads back as the same double, so even a tiny move of the practice
    // changes the key. Latitude 52.5 and longitude 13.4 give "einzugsgebiet-52.5-13.4".
    const auto number = [](double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); };
    return u"einzugsgebiet-"_s + number(praxisLocation.latitude) + u'-' + number(praxisLocation.longitude);
}

StatisticsCatchmentSection::StatisticsCatchmentSection(const std::vector<StatisticsPatientHeatPoint>& points,
                                                       const GeoPosition& praxisLocation, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // This early return leaves map_ null, so callers of map() must check it.
    if (points.empty()) {
        layout->addWidget(statistics_ui::chartSection(kMapSymbol, kTitle, kSubtitle, new StatisticsNoData(kNoDataHeight)));
        return;
    }
    GermanyMapWidget::Options options;
    options.center = praxisLocation;
    options.zoom = 10;
    // The practice is both the centre and the marker, whatever the patients' positions are.
    options.marker = praxisLocation;
    options.cornerRadius = 32;
    for (const StatisticsPatientHeatPoint& point : points)
        options.heatPoints.push_back({{point.latitude, point.longitude}, point.weight});
    map_ = new GermanyMapWidget(std::move(options));
    map_->setObjectName(mapKey(praxisLocation));
    layout->addWidget(new CatchmentCard(map_));
}
