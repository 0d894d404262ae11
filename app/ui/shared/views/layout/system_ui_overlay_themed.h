#pragma once

#include <optional>

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

struct SystemUiOverlayThemedOptions {
    bool lightIcons = true;
    // ThemeHelpers::secondaryColor() when none.
    std::optional<QColor> backgroundColor;
    bool showImage = true;
    QString imageAsset = QStringLiteral("assets/images/background/therapist_male.webp");
};

// The themed page background under every top-level screen: the background colour filling the page, the
// decorative picture at its bottom-right corner (in the area from 48 below the top, scaled down to fit it,
// at half opacity, multiplied with the primary colour) and the content filling the page over both. The system bar styling of mobile platforms
// has nothing to style on the desktop; the light-icons flag is kept for it.
class SystemUiOverlayThemed final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kImageTop = 48;

    using Options = SystemUiOverlayThemedOptions;

    explicit SystemUiOverlayThemed(QWidget* child, Options options = {}, QWidget* parent = nullptr);

    QColor backgroundColor() const;
    // The picture as drawn (tinted), null when it is not shown or missing.
    const QImage& picture() const { return picture_; }
    // Where the picture is drawn, empty when it is not.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Options options_;
    QImage picture_;
};
