#pragma once

// The first page of a stored PDF as a small picture (54 dpi). Pictures are kept for the whole process, the
// 40 most recently stored ones in the order they were stored; a URL among them shows at once. Until there
// is a picture (and whenever there is none: an unparsable URL, a download or rendering failure) a document
// symbol on the primary colour stands in its place. Two thumbnails of one URL loading at the same time
// both download it. Painters of many tiles (no widget per tile) use request and cachedImage instead: their
// loads go through the same cache, one per URL at a time.

#include <functional>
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

    // The first page of `url` when it is cached; null otherwise.
    static QImage cachedImage(const QString& url);
    // Loads the first page of `url` over `client` unless cached; `done` gets it (null when there is none: no
    // client, an unparsable URL, a download or rendering failure). One load per URL at a time; every asker
    // is answered.
    static void request(const QString& url, std::shared_ptr<BackendClient> client,
                        std::function<void(const QImage&)> done);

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
