#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// The QR code of a questionnaire link: 200 × 200, white square modules on a transparent ground (error
// correction level L).
class FormQrCode final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 200;

    explicit FormQrCode(const QString& data, QWidget* parent = nullptr);

    QString data() const { return data_; }
    // The code as drawn; a null image when the text cannot be encoded.
    QImage image() const { return image_; }

    QSize sizeHint() const override { return {kSize, kSize}; }

    // The modules of `data` (true = dark module), one row after another, and the side length; empty when
    // the text cannot be encoded.
    static QList<QList<bool>> modules(const QString& data);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString data_;
    QImage image_;
};
