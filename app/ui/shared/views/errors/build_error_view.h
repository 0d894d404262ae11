#pragma once

#include <QRectF>
#include <QWidget>

// Shown in place of a page that could not be built: a compact dark panel saying so, with a button that
// reloads the application. Draws itself with fixed colours, texts and fonts only, so that nothing that may
// itself be broken (theme, text widgets, layouts) can make it fail too.
class BuildErrorView final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Diese Ansicht konnte nicht geladen werden.");
    static inline const QString kSubtitle = QStringLiteral("Der Fehler wurde automatisch gemeldet.");
    static inline const QString kButtonLabel = QStringLiteral("Anwendung neu laden");

    explicit BuildErrorView(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // Where the button was last drawn (empty before the first paint).
    QRectF buttonRect() const { return buttonRect_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int contentWidth(int width) const;

    QRectF buttonRect_;
};
