/*
 * Loads state outlines and cities once in the constructor, then draws them for whatever camera it
 * is given. paint draws states first so that labels lie on top; both passes return early while
 * loaded_ is false. paintStates takes its outlines from statesAt, which projects and simplifies
 * them per zoom and keeps the results, so panning at one zoom only shifts finished paths. City
 * labels are not kept: each paint picks them anew for the camera.
 */
#include "app/ui/office/screens/statistics/offline_germany_layers.h"

#include <stdexcept>

#include <QFile>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/shared/theme/app_fonts.h"
#include "platform/log/dev_log.h"

using namespace germany_map;

namespace {

// Throws when the file cannot be opened; the constructor catches this together with parse errors,
// so a bad asset does not stop the program.
QByteArray readAsset(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Datei nicht lesbar: " + path.toStdString());
    return file.readAll();
}

const QColor kStateFill(0xF8, 0xFA, 0xF9);
const QColor kStateBorder(0xD5, 0xDD, 0xDA);
const QColor kCityDot(0x8F, 0xA3, 0x9E);
const QColor kBigCityText(0x3D, 0x51, 0x4C);
const QColor kCityText(0x5C, 0x70, 0x6B);

} // namespace

OfflineGermanyLayers::OfflineGermanyLayers() : OfflineGermanyLayers(kStatesAsset, kCitiesAsset) {}

OfflineGermanyLayers::OfflineGermanyLayers(const QString& statesPath, const QString& citiesPath)
{
    // loaded_ turns true only after both files were read and parsed. The catch takes
    // std::exception, so an exception of another type would leave the constructor.
    try {
        data_ = parseGeodata(readAsset(statesPath), readAsset(citiesPath));
        loaded_ = true;
    } catch (const std::exception& error) {
        data_ = {};
        devLog(QStringLiteral("❌ Offline-Kartendaten nicht ladbar: ") + QString::fromStdString(error.what()));
    }
}

// The returned reference points into cachedZooms_ and holds only until the next call, which may
// erase or move entries.
const std::vector<OfflineGermanyLayers::SimplifiedState>& OfflineGermanyLayers::statesAt(double zoom)
{
    // Exact comparison of doubles is enough for an unchanged camera zoom; even a slightly
    // different fractional zoom gets its own entry.
    for (const auto& [cachedZoom, states] : cachedZooms_) {
        if (cachedZoom == zoom)
            return states;
    }
    constexpr std::size_t kZoomLevelsKept = 4;
    // Evicts by age of creation, not by last use: a hit does not move its entry to the back.
    if (cachedZooms_.size() >= kZoomLevelsKept)
        cachedZooms_.erase(cachedZooms_.begin());
    std::vector<SimplifiedState>& cachedStates = cachedZooms_.emplace_back(zoom, std::vector<SimplifiedState>()).second;
    cachedStates.reserve(data_.states.size());
    // Projection comes before simplification because the tolerance is in pixels of this zoom. The
    // result therefore cannot serve another zoom.
    const auto simplifiedRing = [zoom](const Ring& ring) {
        std::vector<QPointF> points;
        points.reserve(ring.size());
        for (const GeoPosition& position : ring)
            points.push_back(project(position, zoom));
        return simplifyPoints(points, kSimplificationTolerance);
    };
    for (const StatePolygon& state : data_.states) {
        std::vector<std::vector<QPointF>> rings;
        rings.push_back(simplifiedRing(state.outline));
        for (const Ring& hole : state.holes)
            rings.push_back(simplifiedRing(hole));
        SimplifiedState simplified;
        simplified.path.setFillRule(Qt::OddEvenFill);
        for (const std::vector<QPointF>& ring : rings) {
            // Simplifying can shrink a small ring to a point or a line, which encloses no area.
            if (ring.size() < 3)
                continue;
            simplified.path.addPolygon(QPolygonF(QList<QPointF>(ring.begin(), ring.end())));
            simplified.path.closeSubpath();
        }
        // right < left means that no point has been taken yet; the first point sets all four
        // edges. Only the outline, rings.front(), is measured, as holes lie within it.
        double left = 0, top = 0, right = -1, bottom = -1;
        for (const QPointF& point : rings.front()) {
            if (right < left) {
                left = right = point.x();
                top = bottom = point.y();
            }
            left = std::min(left, point.x());
            right = std::max(right, point.x());
            top = std::min(top, point.y());
            bottom = std::max(bottom, point.y());
        }
        simplified.bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
        cachedStates.push_back(std::move(simplified));
    }
    return cachedStates;
}

void OfflineGermanyLayers::paint(QPainter& painter, const MapCamera& camera)
{
    paintStates(painter, camera);
    paintCityLabels(painter, camera);
}

void OfflineGermanyLayers::paintStates(QPainter& painter, const MapCamera& camera)
{
    if (!loaded_)
        return;
    const QPointF origin = camera.origin();
    const QRectF view(origin, camera.size);
    // Each state on its own path: its holes are cut out by the odd-even rule, neighbours never.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen border(kStateBorder, 1);
    border.setCapStyle(Qt::RoundCap);
    border.setJoinStyle(Qt::RoundJoin);
    painter.setPen(border);
    painter.setBrush(kStateFill);
    // The paths stay in world pixels; the painter moves them to the view.
    painter.translate(-origin);
    for (const SimplifiedState& state : statesAt(camera.zoom)) {
        // The extra pixel on each side keeps a state whose border just reaches into the view.
        if (!state.bounds.adjusted(-1, -1, 1, 1).intersects(view))
            continue;
        painter.drawPath(state.path);
    }
    painter.restore();
}

void OfflineGermanyLayers::paintCityLabels(QPainter& painter, const MapCamera& camera) const
{
    if (!loaded_)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const CityLabel& label : declutteredCityLabels(data_.cities, camera)) {
        const QPointF at = camera.toScreen(label.city->position);
        // label.width covers dot, gap and name. A big label 80 wide has a 6-pixel dot, a gap of 4
        // and 70 pixels left for text.
        const QRectF box(at.x(), at.y() - 10, label.width, 20);
        const double dot = label.big ? 6 : 4;
        painter.setPen(Qt::NoPen);
        painter.setBrush(kCityDot);
        painter.drawEllipse(QPointF(box.left() + dot / 2, at.y()), dot / 2, dot / 2);
        painter.setFont(appFont(QString::fromLatin1(kRobotoFamily), label.fontSize,
                                label.big || label.medium ? QFont::DemiBold : QFont::Normal));
        painter.setPen(label.big ? kBigCityText : kCityText);
        const QRectF text(box.left() + dot + 4, box.top(), box.width() - dot - 4, box.height());
        // The inner save and restore confine the clip to this name; otherwise the next city's dot
        // would be cut by it.
        painter.save();
        painter.setClipRect(text);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label.city->name);
        painter.restore();
    }
    painter.restore();
}
