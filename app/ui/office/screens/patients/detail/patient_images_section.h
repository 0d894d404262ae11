#pragma once

// A patient's photos, videos and documents as square tiles in a card (4 columns from 900 pixels, 3 from
// 600, else 2): a tile shows the kind and the title; a tap opens the item.

#include <functional>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QWidget>

#include "app/data/entities/patient_image.h"

class QGridLayout;

class PatientImageTile final : public QAbstractButton {
    Q_OBJECT
public:
    PatientImageTile(const PatientImage& image, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return {140, 140}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PatientImage image_;
};

class PatientImagesSection final : public QWidget {
    Q_OBJECT
public:
    PatientImagesSection(std::optional<qint64> patientId, std::vector<PatientImage> images, bool isLoading,
                         bool isUploading, std::function<void(int index)> onOpen, QWidget* parent = nullptr);

    static int columnsFor(int width);
    // The text shown in place of tiles; "" when tiles show.
    QString emptyText() const { return emptyText_; }
    const std::vector<PatientImageTile*>& tiles() const { return tiles_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();

    QString emptyText_;
    QWidget* grid_ = nullptr;
    QGridLayout* gridLayout_ = nullptr;
    std::vector<PatientImageTile*> tiles_;
    int columns_ = 0;
};
