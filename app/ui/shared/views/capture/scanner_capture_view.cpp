/*
 * Lists scanners and scans a page through two coroutines that work on the same few state fields.
 * refresh() fills devices_ and selects the first entry; scan() reads selected_ and passes a
 * non-empty image to onImage_. Both take a token from alive_ before they suspend and test it
 * afterwards, because the widget can be destroyed while they wait. render() rebuilds the content
 * from those fields and shows one of four screens: searching, scanning, no device, or the picker
 * with its button.
 */
#include "app/ui/shared/views/capture/scanner_capture_view.h"

#include <QComboBox>
#include <QVBoxLayout>

#include "app/data/services/devices/scanner_service.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kScannerSymbol{0xE329};

} // namespace

ScannerCaptureView::ScannerCaptureView(std::function<void(QByteArray)> onImage, std::shared_ptr<ScannerService> scanner,
                                       QWidget* parent)
    : QWidget(parent), onImage_(std::move(onImage)), scanner_(std::move(scanner))
{
    setObjectName(u"ScannerCaptureView"_s);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(24, 24, 24, 24);
    render();
    // A QCoro task starts running at once, so refresh() has already set loading_ and drawn the
    // search screen when its first wait begins.
    detach(refresh());
}

ScannerCaptureView::~ScannerCaptureView() = default;

// Changes only the id that the next scan() uses. A combo box already on screen keeps its entry
// until render() builds a new one.
void ScannerCaptureView::select(const QString& id)
{
    selected_ = id;
}

QCoro::Task<void> ScannerCaptureView::refresh()
{
    // The token lives in the coroutine frame and so outlasts the widget. After the co_await it
    // must be tested before any member is touched.
    const LifeGuard::Token alive = alive_.token();
    loading_ = true;
    error_.reset();
    render();
    QList<ScannerDevice> found;
    // A null service or a throwing listing leaves found empty, which ends on the same "Kein
    // Scanner gefunden" screen as a search without results.
    try {
        if (scanner_) {
            QCoro::Task<QList<ScannerDevice>> listing = scanner_->listDevices();
            found = co_await listing;
        }
    } catch (...) {
    }
    if (!alive)
        co_return;
    devices_ = found;
    // An earlier choice does not survive a new search: with A and B listed and B chosen, A is
    // selected again afterwards.
    selected_ = devices_.isEmpty() ? std::nullopt : std::optional<QString>(devices_.first().id);
    loading_ = false;
    render();
}

QCoro::Task<void> ScannerCaptureView::scan()
{
    // scanning_ is set before the first wait, so a second call during a running scan returns here
    // without reaching the device.
    if (!selected_ || scanning_ || !scanner_)
        co_return;
    const LifeGuard::Token alive = alive_.token();
    scanning_ = true;
    error_.reset();
    render();
    // Keeps two outcomes apart: failure carries the service's own message, while missing or empty
    // bytes without a failure get the fixed text below.
    std::optional<QByteArray> bytes;
    std::optional<QString> failure;
    try {
        QCoro::Task<std::optional<QByteArray>> scanning = scanner_->scan(*selected_);
        bytes = co_await scanning;
    } catch (const ScannerException& e) {
        failure = e.message();
    }
    if (!alive)
        co_return;
    scanning_ = false;
    if (failure)
        error_ = failure;
    else if (!bytes || bytes->isEmpty())
        error_ = u"Es wurde kein Bild gescannt."_s;
    render();
    // Comes last, after scanning_ is cleared and the view redrawn, so the handler finds
    // isScanning() already false.
    if (!failure && bytes && !bytes->isEmpty() && onImage_)
        onImage_(*bytes);
}

void ScannerCaptureView::render()
{
    // render() can run inside the click handler of a button in the old content, so that content is
    // deleted later by the event loop rather than under its own handler. Until then it is hidden
    // and out of the layout.
    if (content_) {
        layout_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget;
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    const TextOptions light{.textAlign = Qt::AlignCenter, .color = ThemeHelpers::onPrimary()};
    const auto busy = [&](const QString& text) {
        column->addWidget(new CircularProgressIndicator(ThemeHelpers::onPrimary(), 32), 0, Qt::AlignHCenter);
        column->addSpacing(16);
        column->addWidget(new TextBodyMedium(text, light));
    };
    // The busy states are tested before the empty list, otherwise the first search would show
    // "Kein Scanner gefunden" while still running.
    if (loading_) {
        busy(u"Scanner werden gesucht …"_s);
    } else if (scanning_) {
        busy(u"Scan läuft … bitte warten."_s);
    } else if (devices_.isEmpty()) {
        column->addWidget(new PracticeIcon(kScannerSymbol, 56, ThemeHelpers::onPrimary()), 0, Qt::AlignHCenter);
        column->addSpacing(16);
        column->addWidget(new TextBodyMedium(
            u"Kein Scanner gefunden. Verbinde einen USB- oder Netzwerkscanner und suche erneut."_s, light));
        column->addSpacing(16);
        column->addWidget(new ButtonOutlined(u"Erneut suchen"_s, {.onPressed = [this, alive = alive_.token()] {
                                                 if (alive)
                                                     detach(refresh());
                                             }}),
                          0, Qt::AlignHCenter);
    } else {
        column->addWidget(new TextTitleMedium(u"Scanner auswählen"_s, light));
        column->addSpacing(16);
        auto* devices = new QComboBox;
        devices->setObjectName(u"Scanner"_s);
        devices->setFixedWidth(320);
        for (const ScannerDevice& device : devices_)
            devices->addItem(device.name, device.id);
        // findData() gives -1 for an id that is not listed; max() turns that into the first row.
        const int current = devices->findData(selected_.value_or(QString()));
        devices->setCurrentIndex(std::max(0, current));
        // Connected only after filling: adding the first item moves the index from -1 to 0, which
        // would otherwise overwrite selected_ with the first device.
        connect(devices, &QComboBox::currentIndexChanged, this, [this, devices](int index) {
            if (index >= 0)
                selected_ = devices->itemData(index).toString();
        });
        column->addWidget(devices, 0, Qt::AlignHCenter);
        column->addSpacing(24);
        column->addWidget(new ButtonPrimary(u"Scannen"_s, {.onPressed = [this, alive = alive_.token()] {
                                                if (alive)
                                                    detach(scan());
                                            }}),
                          0, Qt::AlignHCenter);
        // refresh() and scan() both clear error_ when they start, so the text stays until the next
        // attempt.
        if (error_) {
            column->addSpacing(12);
            column->addWidget(new TextBodyMedium(*error_, TextOptions{.textAlign = Qt::AlignCenter, .color = ThemeHelpers::error()}));
        }
    }
    column->addStretch(1);
    layout_->addWidget(content_);
}
