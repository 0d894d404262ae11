#pragma once

// A patient's photos, videos and documents as square tiles in a card (4 columns from 900 pixels, 3 from
// 600, else 2, 12 apart): a tile shows the picture's thumbnail, a video's first frame or a document's first
// page (the kind's symbol while it loads and when there is none) and the title; a tap opens the item. The
// grid paints every tile itself, so many pictures make no widgets; a tile loads its picture when first
// painted.

#include <functional>
#include <optional>
#include <vector>

#include <QImage>
#include <QWidget>

#include "app/data/entities/patient_image.h"
#include "platform/async/life_guard.h"

class ImageThumbnails;

class PatientImageGrid final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 12;

    PatientImageGrid(std::vector<PatientImage> images, std::function<void(int index)> onOpen,
                     ImageThumbnails& thumbnails, QWidget* parent = nullptr);

    int count() const { return int(images_.size()); }
    int columns() const;
    // Where tile `index` lies in the grid.
    QRect tileRect(int index) const;
    // The tile under `position`; -1 between tiles.
    int tileAt(const QPoint& position) const;
    // What a tap on tile `index` does.
    void tapTile(int index);
    // A secondary click on a tile manages it.
    void setOnManage(std::function<void(int index)> onManage) { onManage_ = std::move(onManage); }
    void manageTile(int index);
    // The thumbnail tile `index` draws; null while it loads and when it failed.
    QImage thumbnailOf(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The thumbnail of tile `index`, asked for once while it is not there.
    QImage thumbnailFor(int index);

    std::vector<PatientImage> images_;
    std::function<void(int)> onOpen_;
    std::function<void(int)> onManage_;
    ImageThumbnails& thumbnails_;
    std::vector<bool> asked_;
    int pressed_ = -1;
    LifeGuard life_;
};

class PatientImagesSection final : public QWidget {
    Q_OBJECT
public:
    // `thumbnails`: the process's when none.
    PatientImagesSection(std::optional<qint64> patientId, std::vector<PatientImage> images, bool isLoading,
                         bool isUploading, std::function<void(int index)> onOpen,
                         ImageThumbnails* thumbnails = nullptr, QWidget* parent = nullptr);

    static int columnsFor(int width);
    // The text shown in place of tiles; "" when tiles show.
    QString emptyText() const { return emptyText_; }
    // Null while the empty text shows.
    PatientImageGrid* grid() const { return grid_; }

private:
    QString emptyText_;
    PatientImageGrid* grid_ = nullptr;
};
