/*
 * Shows a patient's media as one hand-painted grid inside a titled card, or a line of text when
 * there is nothing to show. Painting drives the loading: each exposed tile asks thumbnailFor for
 * its image, which answers from a cache or starts a request whose callback schedules another
 * paint. The mouse handlers find tiles through the same tileRect that painting uses, so what is
 * seen and what is hit agree. Scaled first pages of documents sit in a process-wide cache, so they
 * outlive a single grid.
 */
#include "app/ui/office/screens/shared/patient_images_section.h"

#include <algorithm>
#include <utility>

#include <QCache>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/data/services/storage/storage_object_urls.h"
#include "app/ui/office/screens/patients/viewer/video/video_player_item.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/images/image_fit.h"
#include "app/ui/shared/views/images/image_thumbnails.h"
#include "app/ui/shared/views/pdf/pdf_thumbnail.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kImageSymbol{0xE3F4};
constexpr Symbol kVideoTileSymbol{0xE04B};
constexpr Symbol kDocumentSymbol{0xE873};
constexpr Symbol kMediaSectionSymbol{0xE413};
constexpr Symbol kPlaySymbol{0xE037};

// Videos and documents keep their address in imageUrl too, so the kind is tested first; otherwise
// their addresses would go to the picture loader.
bool hasPicture(const PatientImage& image)
{
    return !image.isVideo() && !image.isDocument() && !image.imageUrl.value_or(QString()).isEmpty();
}

// First pages of documents at tile size, bounded by the memory their pixels take, so that a grid built anew
// does not decode the cached pages again.
QCache<QString, QImage>& documentPages()
{
    // The limit counts bytes, as the inserts give sizeInBytes as cost: a page of 300 x 400 pixels
    // at four bytes each costs 480,000, so 34 such pages fit.
    static QCache<QString, QImage> pages(16 * 1024 * 1024);
    return pages;
}

// A null page is handed back as null and not stored, so a failed load takes no place in the cache.
QImage keepDocumentPage(const QString& url, const QImage& page)
{
    if (page.isNull())
        return {};
    // Expanding brings the shorter side to kEdge and lets the longer one run over, so the cropping
    // to a square at paint time has enough pixels both ways.
    const QImage small = page.scaled(ImageThumbnails::kEdge, ImageThumbnails::kEdge, Qt::KeepAspectRatioByExpanding,
                                     Qt::SmoothTransformation);
    // The cache owns the new image and may drop it during the insert, so the function returns its
    // own copy rather than reading the entry back.
    documentPages().insert(url, new QImage(small), qsizetype(std::max<qint64>(small.sizeInBytes(), 1)));
    return small;
}

// The first page of a document without loading: at tile size, or from the cache of first pages; null else.
QImage documentPageNow(const QString& url)
{
    if (url.isEmpty())
        return {};
    // The pointer belongs to the cache and may dangle after a later insert, so the image is copied
    // out at once.
    if (const QImage* page = documentPages().object(url))
        return *page;
    return keepDocumentPage(url, PdfThumbnail::cachedImage(url));
}

} // namespace

// asked_ takes its size from images_, not from the parameter, which has been moved from by then;
// this needs images_ declared before asked_. The thumbnails are held by reference and must outlive
// the grid.
PatientImageGrid::PatientImageGrid(std::vector<PatientImage> images, std::function<void(int)> onOpen,
                                   ImageThumbnails& thumbnails, QWidget* parent)
    : QWidget(parent), images_(std::move(images)), onOpen_(std::move(onOpen)), thumbnails_(thumbnails),
      asked_(images_.size(), false)
{
    setObjectName(u"PatientImageGrid"_s);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int PatientImageGrid::columns() const
{
    return PatientImagesSection::columnsFor(width());
}

// At width 1000 there are 4 columns and the edge is (1000 - 36) / 4 = 241, so tile 5 lies in row
// 1, column 1 at (253, 253). An index out of range gives an empty rectangle.
QRect PatientImageGrid::tileRect(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const int columnCount = columns();
    // A width smaller than the gaps would make the edge negative: 10 pixels with 2 columns gives
    // -1, held at 0.
    const int edge = std::max(0, (width() - (columnCount - 1) * kSpacing) / columnCount);
    const int row = index / columnCount;
    const int column = index % columnCount;
    return {column * (edge + kSpacing), row * (edge + kSpacing), edge, edge};
}

int PatientImageGrid::tileAt(const QPoint& position) const
{
    for (int i = 0; i < count(); ++i) {
        if (tileRect(i).contains(position))
            return i;
    }
    return -1;
}

// Repeats the arithmetic of tileRect for a proposed width, so the two must change together. Five
// tiles at width 700 make 3 columns with an edge of 225 and, rounded up, 2 rows: 2 * 225 + 12 =
// 462.
int PatientImageGrid::heightForWidth(int width) const
{
    if (images_.empty())
        return 0;
    const int columnCount = PatientImagesSection::columnsFor(width);
    const int edge = std::max(0, (width - (columnCount - 1) * kSpacing) / columnCount);
    const int rows = (count() + columnCount - 1) / columnCount;
    return rows * edge + (rows - 1) * kSpacing;
}

QSize PatientImageGrid::sizeHint() const
{
    // The floor of 596 pixels gives a usable hint while the widget is still narrow; the height is
    // computed for that same width.
    const int width = std::max(this->width(), 4 * 140 + 3 * kSpacing);
    return {width, heightForWidth(width)};
}

void PatientImageGrid::tapTile(int index)
{
    if (onOpen_ && index >= 0 && index < count())
        onOpen_(index);
}

// Gets the result of tileAt unchecked, so the -1 of a click between tiles has to be dropped here.
void PatientImageGrid::manageTile(int index)
{
    if (onManage_ && index >= 0 && index < count())
        onManage_(index);
}

// Looks only at what is already cached and starts no load, unlike thumbnailFor.
QImage PatientImageGrid::thumbnailOf(int index) const
{
    if (index < 0 || index >= count())
        return {};
    if (images_[size_t(index)].isVideo())
        return video_frames::cached(images_[size_t(index)].imageUrl.value_or(QString()));
    if (images_[size_t(index)].isDocument())
        return documentPageNow(images_[size_t(index)].imageUrl.value_or(QString()));
    if (!hasPicture(images_[size_t(index)]))
        return {};
    return thumbnails_.cached(*images_[size_t(index)].imageUrl).value_or(QImage());
}

// Expects a valid index, as paintEvent passes. A tile's asked_ flag is set before its request and
// not cleared again, so repaints neither pile up requests nor retry a failed one.
QImage PatientImageGrid::thumbnailFor(int index)
{
    const PatientImage& image = images_[size_t(index)];
    if (image.isVideo() && !image.imageUrl.value_or(QString()).isEmpty()) {
        // The first frame, decoded once per process.
        const QString url = *image.imageUrl;
        const QImage frame = video_frames::cached(url);
        if (frame.isNull() && !asked_[size_t(index)]) {
            asked_[size_t(index)] = true;
            // The token tells the callback whether the grid still exists; `this` may be touched
            // only after that test. The frame itself is read from the cache by the next paint.
            video_frames::request(url, [alive = life_.token(), this](const QImage&) {
                if (alive)
                    update();
            });
        }
        return frame;
    }
    if (image.isDocument() && !image.imageUrl.value_or(QString()).isEmpty()) {
        // The first page, loaded once the tile is painted; the symbol stands until then and on failure.
        const QString url = *image.imageUrl;
        const QImage page = documentPageNow(url);
        if (page.isNull() && !asked_[size_t(index)]) {
            asked_[size_t(index)] = true;
            PdfThumbnail::request(url, boundStorageUrlClient(), [alive = life_.token(), this, url](const QImage& loaded) {
                // Kept before the life test, so a page that arrives after the grid is gone still
                // serves the next grid.
                keepDocumentPage(url, loaded);
                if (alive && !loaded.isNull())
                    update();
            });
        }
        return page;
    }
    if (!hasPicture(image))
        return {};
    const QString url = *image.imageUrl;
    // A hit ends the search even when its image is null; the tile then draws its symbol and no
    // request starts.
    if (const std::optional<QImage> hit = thumbnails_.cached(url))
        return *hit;
    if (!asked_[size_t(index)]) {
        asked_[size_t(index)] = true;
        thumbnails_.request(url, [alive = life_.token(), this](const QImage&) {
            if (alive)
                update();
        });
    }
    return {};
}

void PatientImageGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QColor fill = ThemeHelpers::primaryColor();
    fill.setAlphaF(0.2);
    QFont font = ThemeHelpers::bodySmall().font;
    font.setPixelSize(12);
    for (int i = 0; i < count(); ++i) {
        // Tiles outside the exposed area are skipped before thumbnailFor, so they start no load
        // either.
        const QRect tile = tileRect(i);
        if (!tile.intersects(event->rect()))
            continue;
        // Confines the clip, pen, brush and font set below to this tile.
        painter.save();
        QPainterPath clip;
        clip.addRoundedRect(QRectF(tile), 12, 12);
        painter.setClipPath(clip);
        const PatientImage& image = images_[size_t(i)];
        const QImage thumbnail = thumbnailFor(i);
        if (!thumbnail.isNull() && image.isVideo()) {
            paintFittedImage(painter, thumbnail, QRectF(tile), ImageFit::cover);
            PracticeIcon::paint(painter, QRectF(tile), kPlaySymbol, 40, ThemeHelpers::white(0.7));
            // QRect::right() is one less than the true edge, hence the + 1. For a tile from 0 with
            // width 241 the badge spans 211 to 235, 6 pixels inside.
            const QRectF badge(tile.right() + 1 - 6 - 24, tile.bottom() + 1 - 6 - 18, 24, 18);
            painter.setPen(Qt::NoPen);
            painter.setBrush(ThemeHelpers::black(0.54));
            painter.drawRoundedRect(badge, 4, 4);
            PracticeIcon::paint(painter, badge, kVideoTileSymbol, 14, ThemeHelpers::white());
        } else if (!thumbnail.isNull()) {
            paintFittedImage(painter, thumbnail, QRectF(tile), ImageFit::cover);
        } else {
            painter.fillRect(tile, fill);
            const Symbol symbol = image.isVideo() ? kVideoTileSymbol : image.isDocument() ? kDocumentSymbol : kImageSymbol;
            PracticeIcon::paint(painter, QRectF(tile), symbol, 40, ThemeHelpers::white(0.7));
        }
        const QString title = image.title.value_or(QString()).trimmed();
        if (!title.isEmpty()) {
            const QRectF band(tile.left(), tile.bottom() + 1 - 28, tile.width(), 28);
            // Darkens towards the bottom so that the white title stays readable on a bright
            // picture.
            QLinearGradient shade(band.topLeft(), band.bottomLeft());
            shade.setColorAt(0, QColor(0, 0, 0, 0));
            shade.setColorAt(1, QColor(0, 0, 0, 170));
            painter.fillRect(band, shade);
            painter.setFont(font);
            painter.setPen(Qt::white);
            const QRectF textBox = band.adjusted(6, 4, -6, -4);
            painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(font).elidedText(title, Qt::ElideRight, int(textBox.width())));
        }
        painter.restore();
    }
}

void PatientImageGrid::mousePressEvent(QMouseEvent* event)
{
    // Only the left button arms a tile; any other press disarms it. The right button acts on the
    // press itself.
    pressed_ = event->button() == Qt::LeftButton ? tileAt(event->position().toPoint()) : -1;
    if (event->button() == Qt::RightButton)
        manageTile(tileAt(event->position().toPoint()));
    event->accept();
}

void PatientImageGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // A tap counts only when the release lands on the tile that was pressed, so dragging off
    // cancels it. The exchange disarms the tile in every case.
    const int pressed = std::exchange(pressed_, -1);
    if (event->button() == Qt::LeftButton && pressed >= 0 && tileAt(event->position().toPoint()) == pressed)
        tapTile(pressed);
    event->accept();
}

PatientImagesSection::PatientImagesSection(std::optional<qint64> patientId, std::vector<PatientImage> images,
                                           bool isLoading, bool isUploading, std::function<void(int)> onOpen,
                                           ImageThumbnails* thumbnails, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"PatientImagesSection"_s);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // A missing patient wins over loading, and the loading text needs an empty list, so a reload
    // with pictures at hand keeps showing the tiles.
    if (!patientId)
        emptyText_ = u"Bitte zuerst den Patienten speichern."_s;
    else if (images.empty() && isLoading)
        emptyText_ = u"Wird geladen..."_s;
    else if (images.empty())
        emptyText_ = u"Noch keine Bilder, Videos oder Dokumente vorhanden."_s;
    if (!emptyText_.isEmpty()) {
        column->addWidget(new TextBodyMedium(emptyText_, TextOptions{.color = ThemeHelpers::onPrimary()}));
    } else {
        // The images are moved only here, after the tests above have read the list.
        grid_ = new PatientImageGrid(std::move(images), std::move(onOpen),
                                     thumbnails ? *thumbnails : ImageThumbnails::shared());
        column->addWidget(grid_);
    }
    if (isUploading)
        column->addWidget(new TextBodySmall(u"Wird hochgeladen..."_s, TextOptions{.color = ThemeHelpers::onPrimary()}));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Section(body, {.title = u"Bilder / Videos"_s, .padding = QMargins(16, 8, 16, 16), .icon = kMediaSectionSymbol}));
}

// Both columns() and heightForWidth use these limits, which keeps layout and painting in step: 899
// pixels give 3 columns, 900 give 4.
int PatientImagesSection::columnsFor(int width)
{
    return width >= 900 ? 4 : width >= 600 ? 3 : 2;
}
