/*
 * Builds the capture sources a screen can offer and switches between them. The constructor first
 * decides which sources exist, then creates one view per source in a stack, and adds a tab bar
 * only when there is a choice. Source list, views, stack pages and tabs share one index, so a
 * position found in one is valid in the others. Pictures from the camera, scanner and upload
 * button go through one guarded callback to the owner, while the card and file panes run an action
 * given to them.
 */
#include "app/ui/shared/views/capture/capture_tabs.h"

#include <algorithm>
#include <exception>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/capture/scanner_capture_view.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"
#include "platform/prefs/preferences.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kCardSymbol{0xE870};
constexpr Symbol kFilePaneSymbol{0xE2C6};
constexpr Symbol kPrivacySymbol{0xE897};

// The red privacy note above the tabs.
class PrivacyBanner final : public QWidget {
public:
    PrivacyBanner()
    {
        setObjectName(u"CapturePrivacyBanner"_s);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(8);
        row->addWidget(new PracticeIcon(kPrivacySymbol, 20, ThemeHelpers::onPrimary()));
        row->addWidget(new TextBodySmall(u"Es dürfen nur Rezepte oder Dokumente von Patienten gescannt werden, die den "
                                         "Datenschutzbestimmungen zugestimmt haben."_s,
                                         TextOptions{.color = ThemeHelpers::onPrimary()}),
                       1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 16, 16);
        painter.fillPath(path, ThemeHelpers::statusRed());
    }
};

QString tabLabel(CaptureSource source)
{
    switch (source) {
    case CaptureSource::camera: return u"Fotografieren"_s;
    case CaptureSource::scanner: return u"Scannen"_s;
    case CaptureSource::card: return u"Karte"_s;
    case CaptureSource::upload: return u"Hochladen"_s;
    }
    return {};
}

} // namespace

// These names are what the preference stores and what the constructor compares at the next start.
// Changing one makes a choice remembered under the old name unrecognised, and the first tab opens
// instead.
QString captureSourceName(CaptureSource source)
{
    switch (source) {
    case CaptureSource::camera: return u"camera"_s;
    case CaptureSource::scanner: return u"scanner"_s;
    case CaptureSource::card: return u"card"_s;
    case CaptureSource::upload: return u"upload"_s;
    }
    return {};
}

CaptureActionPane::CaptureActionPane(Symbol icon, QString text, QString buttonLabel, QString busyLabel,
                                     std::function<QCoro::Task<void>()> action, QWidget* parent)
    : QWidget(parent), label_(std::move(buttonLabel)), busyLabel_(std::move(busyLabel)), action_(std::move(action))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    column->addWidget(new PracticeIcon(icon, 56,
                                       ThemeHelpers::onPrimary()),
                      0, Qt::AlignHCenter);
    column->addWidget(new TextBodyMedium(text, TextOptions{.textAlign = Qt::AlignCenter, .color = ThemeHelpers::onPrimary()}));
    column->addSpacing(16);
    // The button starts the coroutine detached, since a click handler cannot await it. The token
    // keeps a late click from reaching a destroyed pane.
    auto* button = new ButtonSecondary(label_, {.onPressed = [this, alive = alive_.token()] {
                                           if (alive)
                                               detach(press());
                                       }});
    button_ = button->button();
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

QCoro::Task<void> CaptureActionPane::press()
{
    // A second press during a run, or a pane without an action, ends here with the button
    // unchanged.
    if (busy_ || !action_)
        co_return;
    const LifeGuard::Token alive = alive_.token();
    busy_ = true;
    button_->setText(busyLabel_);
    button_->setEnabled(false);
    // The exception is held back so that the button gets its label back and is enabled first; the
    // caller then still receives it. Without this, a failed action would leave the pane busy for
    // good.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> running = action_();
        co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    // The pane may have been destroyed while the action ran. The failure is a local of the
    // coroutine, so it can be rethrown below even then.
    if (alive) {
        busy_ = false;
        button_->setText(label_);
        button_->setEnabled(true);
    }
    if (failure)
        std::rethrow_exception(failure);
}

CaptureTabs::CaptureTabs(CaptureTabsSettings settings, CaptureTabsDependencies dependencies, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)), dependencies_(std::move(dependencies))
{
    setObjectName(u"CaptureTabs"_s);
    // Without a query, or when it throws, a camera is assumed; only an empty list from a working
    // query removes the camera tab.
    bool hasCamera = true;
    try {
        if (dependencies_.listCameras)
            hasCamera = !dependencies_.listCameras().isEmpty();
    } catch (...) {
        hasCamera = true;
    }
    // A failed read leaves this empty, just like a first start, and the first tab opens.
    // Preferences never keep the tabs from being built.
    std::optional<QString> remembered;
    try {
        if (dependencies_.preferences) {
            remembered = dependencies_.preferences->getString(kPreferenceKey);
        }
    } catch (...) {
    }

    // The order of these pushes is the order of the tabs, and the first one is the default. The
    // camera needs its view factory as well, which makeView calls without a further check.
    if (hasCamera && dependencies_.makeCameraView)
        sources_.push_back(CaptureSource::camera);
    // The scanner is added without a condition, so the list is never empty and the stack has at
    // least one page.
    sources_.push_back(CaptureSource::scanner);
    if (settings_.onCardRead)
        sources_.push_back(CaptureSource::card);
    // Without a camera the upload button has nothing to sit on: a file tab takes its place.
    uploadInsteadOfCamera_ = !settings_.onPickFile && settings_.showUploadButton
                             && !(hasCamera && dependencies_.makeCameraView);
    // The owner's own picker takes precedence: with it set, the flag above stays false and the
    // file tab runs that picker. The flag must be settled before the views are built, because
    // makeView reads it.
    if (settings_.onPickFile || uploadInsteadOfCamera_)
        sources_.push_back(CaptureSource::upload);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (settings_.showPrivacyNotice) {
        auto* outer = new QVBoxLayout;
        outer->setContentsMargins(16, 4, 16, 4);
        banner_ = new PrivacyBanner;
        outer->addWidget(banner_);
        column->addLayout(outer);
    }
    stack_ = new QStackedWidget;
    for (CaptureSource source : sources_) {
        QWidget* view = makeView(source);
        // Stored at the same index as its source; viewFor relies on this.
        views_.push_back(view);
        stack_->addWidget(view);
    }
    // With a single source there is no tab bar, nothing is restored or stored, and the stack stays
    // on its only page.
    if (sources_.size() > 1) {
        tabBar_ = new QTabBar;
        tabBar_->setObjectName(u"CaptureTabBar"_s);
        tabBar_->setExpanding(true);
        tabBar_->setDrawBase(false);
        const QString text = ThemeHelpers::onSecondary().name();
        QColor faded = ThemeHelpers::onSecondary();
        faded.setAlphaF(0.6);
        // %1 is the full text colour for the selected tab, %2 the same colour at 60 percent
        // opacity for the others. It is written as #AARRGGBB because the plain colour name would
        // drop the alpha.
        tabBar_->setStyleSheet(u"QTabBar::tab { background: transparent; color: %2; padding: 10px 16px; border: none;"
                               " border-bottom: 2px solid transparent; }"
                               "QTabBar::tab:selected { color: %1; border-bottom: 2px solid %1; }"_s.arg(text, faded.name(QColor::HexArgb)));
        for (CaptureSource source : sources_)
            tabBar_->addTab(tabLabel(source));
        int initial = 0;
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            // A remembered source that is not offered now, such as the camera on a device without
            // one, matches nothing and leaves the first tab selected.
            if (remembered && captureSourceName(sources_[i]) == *remembered)
                initial = int(i);
        }
        // The initial tab is set before the signal is connected, so restoring does not write the
        // preference. For the same reason the stack has to be moved by hand here.
        tabBar_->setCurrentIndex(initial);
        stack_->setCurrentIndex(initial);
        connect(tabBar_, &QTabBar::currentChanged, this, [this](int index) {
            // QTabBar reports -1 when it has no current tab, which must not be used as an index
            // into the sources.
            if (index < 0 || index >= int(sources_.size()))
                return;
            stack_->setCurrentIndex(index);
            // The page has already changed at this point, so a failed write costs only the memory
            // of the choice.
            try {
                if (dependencies_.preferences)
                    dependencies_.preferences->setString(kPreferenceKey, captureSourceName(sources_[size_t(index)]));
            } catch (...) {
            }
        });
        column->addWidget(tabBar_);
    }
    column->addWidget(stack_, 1);
}

CaptureTabs::~CaptureTabs() = default;

CaptureSource CaptureTabs::currentSource() const
{
    const int index = stack_->currentIndex();
    // The scanner is the fallback for an index outside the list, as it is the one source present
    // in every configuration.
    return index >= 0 && index < int(sources_.size()) ? sources_[size_t(index)] : CaptureSource::scanner;
}

void CaptureTabs::selectSource(CaptureSource source)
{
    const auto found = std::find(sources_.begin(), sources_.end(), source);
    if (found == sources_.end())
        return;
    const int index = int(found - sources_.begin());
    // With tabs, the change goes through the tab bar, whose signal moves the stack and stores the
    // choice as a click would. Moving only the stack would leave the wrong tab marked.
    if (tabBar_)
        tabBar_->setCurrentIndex(index);
    else
        stack_->setCurrentIndex(index);
}

QWidget* CaptureTabs::viewFor(CaptureSource source) const
{
    const auto found = std::find(sources_.begin(), sources_.end(), source);
    return found == sources_.end() ? nullptr : views_[size_t(found - sources_.begin())];
}

QWidget* CaptureTabs::makeView(CaptureSource source)
{
    // Each view gets its own copy of this callback. It may fire after a long scan or pick, so the
    // token is checked before the settings are touched, and a late picture is dropped once the
    // tabs are gone.
    const auto deliver = [this, alive = alive_.token()](QByteArray image) {
        if (alive && settings_.onImage)
            settings_.onImage(std::move(image));
    };
    switch (source) {
    case CaptureSource::camera: {
        QWidget* camera = dependencies_.makeCameraView(deliver);
        if (!settings_.showUploadButton)
            return camera;
        // The upload button 32 above the bottom edge, 16 right of the centred shutter.
        auto* holder = new QWidget;
        auto* grid = new QGridLayout(holder);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->addWidget(camera, 0, 0);
        auto* overlay = new QWidget;
        overlay->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        auto* row = new QHBoxLayout(overlay);
        row->setContentsMargins(0, 0, 0, 32);
        row->addStretch(1);
        row->addSpacing(28 + 16 + 28);
        row->addWidget(new CameraImageUploadButton(deliver, dependencies_.toasts, dependencies_.pickFile,
                                                   dependencies_.pdfToImage),
                       0, Qt::AlignBottom);
        row->addStretch(1);
        // Same grid cell as the camera, so it lies over the picture; the bottom alignment keeps it
        // to its own height instead of covering the whole view.
        grid->addWidget(overlay, 0, 0, Qt::AlignBottom);
        return holder;
    }
    case CaptureSource::scanner:
        return new ScannerCaptureView(deliver, dependencies_.scanner);
    case CaptureSource::card:
        return new CaptureActionPane(kCardSymbol,
            u"Versichertenkarte ins Lesegerät stecken und einlesen — die Stammdaten werden übernommen."_s,
            u"Karte einlesen"_s, u"Karte wird gelesen…"_s, settings_.onCardRead);
    case CaptureSource::upload: {
        // Empty only when the hidden upload button is to do the picking, in which case it is
        // replaced below.
        std::function<QCoro::Task<void>()> pick = settings_.onPickFile;
        CameraImageUploadButton* uploader = nullptr;
        if (uploadInsteadOfCamera_) {
            // The camera's upload button, unseen: the same pick, PDF page and toasts.
            uploader = new CameraImageUploadButton(deliver, dependencies_.toasts, dependencies_.pickFile,
                                                   dependencies_.pdfToImage);
            uploader->hide();
            // The pane keeps this function while the button is a separate object, so the guarded
            // pointer turns null if the button is destroyed first.
            QPointer<CameraImageUploadButton> target(uploader);
            pick = [target]() -> QCoro::Task<void> {
                // The pane awaits whatever it gets, so a missing button still has to yield a task,
                // one that finishes at once.
                if (!target)
                    return []() -> QCoro::Task<void> { co_return; }();
                // The button's own task is passed on, so the pane shows its busy label until
                // picking, conversion and delivery are over.
                return target->press();
            };
        }
        auto* pane = new CaptureActionPane(kFilePaneSymbol, u"Datei vom Gerät auswählen — PDF oder Bild."_s,
                                           u"Datei auswählen"_s, u"Datei wird geöffnet…"_s, std::move(pick));
        // The button had to exist before the pane, whose action refers to it, so it gets its
        // parent only now. From here on the pane deletes it.
        if (uploader)
            uploader->setParent(pane);
        return pane;
    }
    }
    // Reached only by a value outside the enum; the stack still gets a real widget.
    return new QWidget;
}
