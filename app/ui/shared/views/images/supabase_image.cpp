/*
 * Shows the picture behind an address, moving between a loading, a picture and an error phase.
 * start runs from the constructor and on each change of address: assets and bytes already in
 * memory are settled at once, anything else shows the placeholder until awaitBytes passes the
 * outcome to finish. Placeholder and error views are child widgets swapped by setChild, while the
 * picture has no child and is drawn in paintEvent. generation_ ties a load to the address it was
 * started for.
 */
#include "app/ui/shared/views/images/supabase_image.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QVBoxLayout>

#include "app/data/services/storage/supabase_image_bytes.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/icons/asset_picture.h"
#include "platform/async/detach.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

namespace {

const QLatin1String kAssetScheme("asset://");

// Rethrows because only a catch clause can tell the exception's type. The pointer must not be
// null; finish checks that before calling.
QString messageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LumrikError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// The alignment keeps the child at its own size in the middle instead of stretching it over the
// box.
QWidget* centred(QWidget* child)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child, 0, Qt::AlignCenter);
    return box;
}

} // namespace

SupabaseImage::SupabaseImage(std::optional<QString> url, Options options, QWidget* parent)
    : QWidget(parent), url_(std::move(url)), options_(std::move(options))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (options_.width)
        setFixedWidth(*options_.width);
    if (options_.height)
        setFixedHeight(*options_.height);
    // Signals emitted during this call reach no outside listener, as none can be connected yet.
    start();
}

SupabaseImage::~SupabaseImage()
{
    alive_.expire();
}

void SupabaseImage::setUrl(std::optional<QString> url)
{
    // Setting the same address again does nothing, so it does not retry a failed load.
    if (url == url_)
        return;
    url_ = std::move(url);
    start();
}

QImage SupabaseImage::assetImage(const QString& assetUrl)
{
    if (!assetUrl.startsWith(kAssetScheme))
        return {};
    const QString path = assetUrl.mid(kAssetScheme.size());
    // Relative to the resources' root and never above it.
    const QString cleaned = QDir::cleanPath(path);
    // A cleaned relative path can hold ".." only at its front, so checking the start is enough:
    // "a/../../b.png" becomes "../b.png" and yields a null image.
    if (cleaned.isEmpty() || cleaned.startsWith(u'/') || cleaned == u".." || cleaned.startsWith(QLatin1String("../")))
        return {};
    return assetPicture(cleaned);
}

void SupabaseImage::start()
{
    // Makes loads still running for an earlier address stale; awaitBytes drops their results.
    ++generation_;
    picture_ = QImage();
    error_.clear();
    if (!url_ || url_->isEmpty()) {
        showError(QStringLiteral("empty url"));
        return;
    }
    if (url_->startsWith(kAssetScheme)) {
        const QImage image = assetImage(*url_);
        if (image.isNull()) {
            showError(QStringLiteral("Unable to load asset: ") + url_->mid(kAssetScheme.size()));
            return;
        }
        picture_ = image;
        phase_ = Phase::picture;
        setChild(nullptr);
        emit phaseChanged();
        return;
    }
    SupabaseImageBytes& store = options_.store ? *options_.store : SupabaseImageBytes::shared();
    if (const std::optional<QByteArray> bytes = store.sync(*url_)) {
        if (bytes->isEmpty())
            showError(QStringLiteral("empty image"));
        else
            showBytes(*bytes);
        return;
    }
    // Comes before the load so that a result arriving at once replaces the placeholder, not the
    // other way round.
    showPlaceholder();
    detach(awaitBytes(generation_, store.load(*url_)));
}

QCoro::Task<void> SupabaseImage::awaitBytes(quint64 generation, QCoro::Task<QByteArray> load)
{
    // Taken before the wait, since the widget may be destroyed while the coroutine is suspended.
    const LifeGuard::Token alive = alive_.token();
    const Outcome<QByteArray> outcome = co_await outcomeOf(std::move(load));
    // The order matters: generation_ is a member and may only be read once the widget is known to
    // be alive.
    if (!alive || generation_ != generation)
        co_return;
    finish(outcome);
}

void SupabaseImage::finish(const Outcome<QByteArray>& outcome)
{
    if (outcome.error) {
        const QString error = messageOf(outcome.error);
        devLog(QStringLiteral("🖼️ SupabaseImage load failed url=") + url_.value_or(QString()) + QStringLiteral(" error=")
               + error);
        showError(error);
        return;
    }
    // Empty bytes count as an error, just as they do in start for bytes from memory.
    if (!outcome.value || outcome.value->isEmpty()) {
        showError(QStringLiteral("empty image"));
        return;
    }
    showBytes(*outcome.value);
}

void SupabaseImage::showBytes(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Going through a reader gives an error text when decoding fails, which a plain QImage load
    // would not.
    QImageReader reader(&buffer);
    const QImage image = reader.read();
    if (image.isNull()) {
        const QString error = reader.errorString();
        devLog(QStringLiteral("🖼️ SupabaseImage decode failed url=") + url_.value_or(QString())
               + QStringLiteral(" error=") + error);
        showError(error);
        return;
    }
    picture_ = image;
    phase_ = Phase::picture;
    setChild(nullptr);
    updateGeometry();
    update();
    emit phaseChanged();
}

void SupabaseImage::showError(const QString& error)
{
    error_ = error;
    phase_ = Phase::error;
    // Without an error builder the widget stays blank, as paintEvent draws only in the picture
    // phase.
    setChild(options_.errorBuilder ? options_.errorBuilder(error) : nullptr);
    emit phaseChanged();
}

void SupabaseImage::showPlaceholder()
{
    phase_ = Phase::loading;
    setChild(options_.placeholder ? options_.placeholder()
                                  : centred(new CircularProgressIndicator(ThemeHelpers::primaryColor())));
    emit phaseChanged();
}

// Takes over the new child, which the layout makes a child of this widget; null leaves none, as
// the picture phase needs.
void SupabaseImage::setChild(QWidget* child)
{
    if (child_) {
        layout()->removeWidget(child_);
        child_->hide();
        // Deleted later because the change may have been set off from within the old child itself;
        // hiding it first takes it off the screen at once.
        child_->deleteLater();
    }
    child_ = child;
    if (child) {
        layout()->addWidget(child);
        child->show();
    }
    updateGeometry();
    update();
}

QSize SupabaseImage::sizeHint() const
{
    // A fixed side overrides only its own dimension: an 800 × 600 picture with a width option of
    // 40 hints 40 × 600.
    QSize size = child_ ? child_->sizeHint() : picture_.size();
    if (options_.width)
        size.setWidth(*options_.width);
    if (options_.height)
        size.setHeight(*options_.height);
    return size;
}

void SupabaseImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

void SupabaseImage::paintEvent(QPaintEvent*)
{
    if (phase_ != Phase::picture || picture_.isNull())
        return;
    QPainter painter(this);
    paintFittedImage(painter, picture_, QRectF(rect()), options_.fit, options_.borderRadius);
}
