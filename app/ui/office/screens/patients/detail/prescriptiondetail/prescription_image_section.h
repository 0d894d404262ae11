#pragma once

// "Rezeptbild" (Scan): the stored or freshly captured scan. A stored PDF shows a document symbol and opens
// the PDF viewer; an image shows cropped to a 4:3 box and opens a preview that zooms from 1× to 4×.

#include <QByteArray>
#include <QString>

#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_card_parts.h"

// No captured bytes and the URL, lower-cased, ends with ".pdf".
bool isPdfScan(const QString& url, bool hasCapturedBytes);

class PrescriptionImageSection final : public PrescriptionCard {
    Q_OBJECT
public:
    PrescriptionImageSection(PrescriptionDetailViewModel& viewModel, PrescriptionCardContext context,
                             QWidget* parent = nullptr);

    bool showsPdf() const;
    // What a tap on the picture does.
    void open();

protected:
    QString key() const override;
    Section* buildSection() override;

private:
    QString url() const;
};

// The scan large, fitted into the window, zoomable from 1× to 4× with the wheel.
class ScanImagePreview final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinZoom = 1.0;
    static constexpr double kMaxZoom = 4.0;

    explicit ScanImagePreview(QImage image, QWidget* parent = nullptr);
    double zoom() const { return zoom_; }
    void setZoom(double zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QImage image_;
    double zoom_ = 1.0;
};
