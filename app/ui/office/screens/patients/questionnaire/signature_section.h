#pragma once

// The signature panel of the documents page: the place with today's date, the pad on which the patient
// signs with mouse, pen or finger, and a status line with the check's result. Every finished stroke is
// captured as a PNG and handed to the page. While the documents are not read to the end, a locked area
// stands in for the pad.

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QString>
#include <QWidget>

#include "app/data/services/questionnaire/signature_verification_service.h"
#include "app/ui/office/screens/patients/questionnaire/signature_painter.h"

class BaseText;
class ButtonOutlined;
class FieldOutlinedText;
class QLabel;
class QStackedWidget;
class TextController;

// The drawing surface: 140 high, the pointer grabbed from press to release so a surrounding scroll area
// never takes a stroke.
class SignaturePad final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 140;

    struct Callbacks {
        // A finished stroke: the pad as PNG.
        std::function<void(QByteArray)> onSigned;
        std::function<void()> onCleared;
    };

    SignaturePad(Callbacks callbacks, std::optional<QByteArray> storedImage, QWidget* parent = nullptr);

    const SignaturePainter& painter() const { return painter_; }
    bool hasStoredImage() const { return !storedImage_.isNull(); }
    // Strokes, the stroke being drawn and the stored image go; the page is told.
    void clear();

    QSize sizeHint() const override { return {400, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void begin(const QPointF& globalPosition);
    void extend(const QPointF& globalPosition);
    void end();
    void placeClearButton();
    void refreshClearButton();

    Callbacks callbacks_;
    SignaturePainter painter_;
    QImage storedImage_;
    bool drawing_ = false;
    ButtonOutlined* clearButton_ = nullptr;
};

class SignatureSection final : public QWidget {
    Q_OBJECT
public:
    using Pick = std::function<QString(const QString& informal, const QString& formal)>;

    struct Callbacks {
        std::function<void(QByteArray)> onSigned;
        std::function<void()> onCleared;
        std::function<void(const QString&)> onPlaceChanged;
    };
    struct Values {
        bool locked = true;
        SignatureFieldStatus status = SignatureFieldStatus::idle;
    };

    // `image` is shown in the pad until the patient draws again; `place` fills the place field.
    SignatureSection(Callbacks callbacks, std::optional<QByteArray> image, const QString& place, Values values,
                     Pick pick = {}, QDate today = QDate::currentDate(), QWidget* parent = nullptr);
    ~SignatureSection() override;

    void setValues(Values values);

    SignaturePad* pad() const { return pad_; }
    FieldOutlinedText* placeField() const { return placeField_; }
    bool isLocked() const { return values_.locked; }
    // The status line's text; empty when it shows nothing.
    QString statusText() const;
    QString dateText() const;

    static QColor acceptedColor();
    static QColor rejectedColor();

private:
    QString pick(const QString& informal, const QString& formal) const;
    void render();

    Callbacks callbacks_;
    Values values_;
    Pick pick_;
    std::shared_ptr<TextController> placeController_;
    FieldOutlinedText* placeField_ = nullptr;
    BaseText* date_ = nullptr;
    QStackedWidget* padStack_ = nullptr;
    SignaturePad* pad_ = nullptr;
    QWidget* statusRow_ = nullptr;
    QLabel* statusIcon_ = nullptr;
    QLabel* statusLabel_ = nullptr;
};
