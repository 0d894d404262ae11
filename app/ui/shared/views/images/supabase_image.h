#pragma once

// Every picture kept in the backend's storage is drawn by SupabaseImage: from the process's byte store
// (a picture already in memory shows in the first paint), from a "data:" address, or from the compiled-in
// assets for an "asset://" address (never from outside them). While the bytes load it shows the
// placeholder (a progress indicator unless given); when there is nothing to draw it shows what the error
// builder makes of the error text.

#include <functional>
#include <optional>

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/ui/shared/views/images/image_fit.h"
#include "platform/async/life_guard.h"
#include "platform/async/outcome.h"

class SupabaseImageBytes;

struct SupabaseImageOptions {
    std::optional<int> width;
    std::optional<int> height;
    ImageFit fit = ImageFit::scaleDown;
    // Shown while the bytes load.
    std::function<QWidget*()> placeholder;
    // Shown with the error text when there is nothing to draw ("empty url", "empty image", the failure).
    std::function<QWidget*(const QString& error)> errorBuilder;
    // The picture clipped to a rounded rectangle of this radius.
    qreal borderRadius = 0;
    // The process's store when none.
    SupabaseImageBytes* store = nullptr;
};

class SupabaseImage final : public QWidget {
    Q_OBJECT
public:
    using Options = SupabaseImageOptions;
    enum class Phase { loading, picture, error };

    explicit SupabaseImage(std::optional<QString> url, Options options, QWidget* parent = nullptr);
    ~SupabaseImage() override;

    std::optional<QString> url() const { return url_; }
    // A new address starts afresh; the same one changes nothing.
    void setUrl(std::optional<QString> url);

    Phase phase() const { return phase_; }
    QString errorText() const { return error_; }
    const QImage& picture() const { return picture_; }
    // The placeholder or error widget shown now; null while the picture is drawn.
    QWidget* shownChild() const { return child_; }

    // The picture of an "asset://" address: only files compiled into the program; null for anything else.
    static QImage assetImage(const QString& assetUrl);

    QSize sizeHint() const override;

signals:
    void phaseChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> awaitBytes(quint64 generation, QCoro::Task<QByteArray> load);

    void start();
    void showBytes(const QByteArray& bytes);
    void showError(const QString& error);
    void showPlaceholder();
    void setChild(QWidget* child);
    void finish(const Outcome<QByteArray>& outcome);

    std::optional<QString> url_;
    Options options_;
    Phase phase_ = Phase::loading;
    QString error_;
    QImage picture_;
    QPointer<QWidget> child_;
    quint64 generation_ = 0;
    LifeGuard alive_;
};
