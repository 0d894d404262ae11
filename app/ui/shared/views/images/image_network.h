#pragma once

#include <optional>

#include <QColor>
#include <QString>
#include <QWidget>

#include "app/ui/shared/views/icons/symbol.h"
#include "platform/time/scheduler.h"

class SupabaseImage;
class SupabaseImageBytes;

// A rounded box in one colour, holding a centred symbol or, without one, a progress indicator: what the
// image widgets show while a picture loads or when it fails.
class ImageFallbackBox final : public QWidget {
    Q_OBJECT
public:
    ImageFallbackBox(const QColor& color, std::optional<Symbol> icon, int iconSize, qreal radius,
                     Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);

    QColor color() const { return color_; }
    std::optional<Symbol> icon() const { return icon_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    std::optional<Symbol> icon_;
    int iconSize_;
    qreal radius_;
};

struct ImageNetworkOptions {
    std::optional<int> width;
    std::optional<int> height;
    qreal borderRadius = 0;
    // The box's colour when loading fails; the primary colour when none.
    std::optional<QColor> errorColor;
    SupabaseImageBytes* store = nullptr;
};

// A stored picture covering a rounded box; when it cannot be loaded, the box in the error colour with the
// symbol centred in on-primary.
class ImageNetwork final : public QWidget {
    Q_OBJECT
public:
    using Options = ImageNetworkOptions;

    ImageNetwork(const QString& url, Symbol icon, Options options = {}, QWidget* parent = nullptr);

    SupabaseImage* image() const { return image_; }

private:
    SupabaseImage* image_;
};
