#pragma once

// The catchment map: a Web-Mercator view of the offline Germany with a heat map of where the patients live
// and a marker at the practice. Dragging moves it, the wheel zooms around the pointer; it never rotates.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include "app/ui/office/screens/statistics/germany_map_math.h"

class OfflineGermanyLayers;

class GermanyMapWidget final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        germany_map::GeoPosition center;
        double zoom = 10;
        std::vector<germany_map::HeatPoint> heatPoints;
        std::optional<germany_map::GeoPosition> marker;
        // Rounds the map's corners (0 = square).
        double cornerRadius = 0;
    };

    explicit GermanyMapWidget(Options options, QWidget* parent = nullptr);
    ~GermanyMapWidget() override;

    const germany_map::MapCamera& camera() const { return camera_; }
    void setCamera(const germany_map::MapCamera& camera);
    OfflineGermanyLayers& layers() { return *layers_; }
    // How often the heat image was computed; it is kept while the points and the zoom stay.
    int heatImageBuilds() const { return heatImageBuilds_; }

    // Draws the heat map alone switched off or on (for comparing frame costs).
    void setHeatMapShown(bool shown);
    void setCityLabelsShown(bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void paintHeatMap(QPainter& painter);
    void paintMarker(QPainter& painter) const;

    Options options_;
    germany_map::MapCamera camera_;
    std::unique_ptr<OfflineGermanyLayers> layers_;
    std::optional<QPoint> dragFrom_;
    bool heatShown_ = true;
    bool labelsShown_ = true;

    std::uint64_t heatKey_ = 0;
    double heatZoom_ = -1;
    QRect heatArea_;
    QImage heatImage_;
    int heatImageBuilds_ = 0;
};
