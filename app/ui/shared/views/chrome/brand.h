#pragma once

#include <optional>

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

// The product's name and the word under it.
inline const QString kProductName = QStringLiteral("lumrik");
inline const QString kBrandWord = QStringLiteral("PRAXIS");

// The brand word spread letter by letter over the full width (2 pixels in from each side), in medium
// body text at 62 % of the colour (else on-primary-container when dark, else on-surface).
class BrandSubline final : public QWidget {
    Q_OBJECT
public:
    explicit BrandSubline(bool dark = false, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

    QColor letterColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool dark_;
    std::optional<QColor> color_;
};

// The wordmark over the brand subline, which is exactly as wide as the wordmark.
class BrandWordmark final : public QWidget {
    Q_OBJECT
public:
    explicit BrandWordmark(QWidget* wordmark, bool dark = false, std::optional<QColor> color = std::nullopt,
                           QWidget* parent = nullptr);

    BrandSubline* subline() const { return subline_; }

private:
    BrandSubline* subline_;
};

// The logo (40 × 40, in primary when dark, else in on-primary) and, 8 to its right, the product name as the
// large title over the brand subline; centred, padded 16.
class TitleLogo final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kLogoAsset = QStringLiteral("assets/images/lumriklogo.webp");

    explicit TitleLogo(bool dark = false, QWidget* parent = nullptr);

    QColor logoColor() const { return logoColor_; }
    QWidget* logo() const { return logo_; }

private:
    QColor logoColor_;
    QWidget* logo_ = nullptr;
};
