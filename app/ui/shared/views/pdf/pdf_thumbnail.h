#pragma once

// The first page of a stored PDF as a small picture (54 dpi). Pictures are kept for the whole process, the
// 40 most recently stored ones in the order they were stored; a URL among them shows at once. Until there
// is a picture (and whenever there is none: an unparsable URL, a download or rendering failure) a document
// symbol on the primary colour stands in its place. Two thumbnails of one URL loading at the same time
// both download it.

#include <memory>
#include <optional>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

#include "app/ui/shared/views/images/image_fit.h"
#include "platform/async/life_guard.h"

class BackendClient;

class PdfThumbnail final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCacheSize = 40;
    static constexpr double kDotsPerInch = 54;

    PdfThumbnail(QString url, std::shared_ptr<BackendClient> client, ImageFit fit = ImageFit::cover,
                 QWidget* parent = nullptr);
    ~PdfThumbnail() override;

    QString url() const { return url_; }
    // Another URL clears the picture and loads anew; the same one changes nothing.
    void setUrl(QString url);
    // Null while the placeholder shows.
    const QImage& image() const { return image_; }

    // The process's pictures: the cached PNG of a URL, how many there are, and emptying them (for tests).
    static std::optional<QByteArray> cachedPng(const QString& url);
    static int cachedCount();
    static void clearCache();

    QSize sizeHint() const override { return {120, 170}; }

signals:
    // A picture is shown.
    void loaded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    static QCoro::Task<void> fetch(PdfThumbnail* self, LifeGuard::Token alive, std::shared_ptr<BackendClient> client,
                                   QString url);
    void show(const QByteArray& png);

    QString url_;
    std::shared_ptr<BackendClient> client_;
    ImageFit fit_;
    QImage image_;
    LifeGuard alive_;
};
