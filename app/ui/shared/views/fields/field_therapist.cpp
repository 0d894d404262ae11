/*
 * Shows the chosen therapist's name either as a read view or as a clickable box that opens the
 * list of candidates. The constructor and update() both run build(), which makes a new face from
 * options_, and then scheduleAutoOpen(), which may queue openPicker(). A pick is only reported
 * through onSelected; the shown name changes once the owner passes the new therapist to update().
 */
#include "app/ui/shared/views/fields/field_therapist.h"

#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/chrome/profile_info.h"
#include "app/ui/shared/views/fields/field_chrome.h"
#include "app/ui/shared/views/fields/popup_layer.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

// Scales an opacity from 0 to 1 to an alpha from 0 to 255, rounded: 0.5 gives 127.5, so 128.
QColor at(const QColor& color, qreal opacity)
{
    return ThemeHelpers::withAlpha(color, qRound(255 * opacity));
}

} // namespace

FieldTherapist::FieldTherapist(Options options, FieldServices services, QWidget* parent)
    : ClickableSurface(parent), options_(std::move(options)), services_(services)
{
    setObjectName(QStringLiteral("FieldTherapist"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    build();
    scheduleAutoOpen();
}

FieldTherapist::~FieldTherapist()
{
    // The list's pick callback captures this, so an open list must not outlast the field.
    alive_.expire();
    if (picker_)
        picker_->closeQuietly();
}

void FieldTherapist::update(Options options)
{
    options_ = std::move(options);
    build();
    scheduleAutoOpen();
}

QString FieldTherapist::shownText() const
{
    if (!options_.therapist)
        return options_.readOnly ? QStringLiteral("-") : QString();
    const QString name = options_.therapist->formattedName();
    return options_.readOnly && name.isEmpty() ? QStringLiteral("-") : name;
}

void FieldTherapist::build()
{
    // build() can run inside an event of the old face, so deletion waits for the event loop;
    // hiding it keeps both faces from showing meanwhile.
    if (face_) {
        face_->hide();
        face_->deleteLater();
    }
    // It pointed into the old face; the read face has none, and the picker code tests for null.
    decorator_ = nullptr;
    if (options_.readOnly) {
        setOnClick({});
        setCursor(Qt::ArrowCursor);
        const TextStyle style = fieldInputStyle().withPixelSize(16).withColor(ThemeHelpers::onSurface());
        face_ = new FieldReadView(options_.label, at(ThemeHelpers::onSurface(), 0.7), 0,
                                  new BaseText(shownText(), style, style), 2);
    } else {
        setOnClick([this] { openPicker(); });
        setCursor(Qt::PointingHandCursor);
        const QColor base = options_.onPrimary ? ThemeHelpers::onPrimary() : ThemeHelpers::onPrimaryContainer();
        const TextStyle style = fieldInputStyle().withPixelSize(16).withColor(base);
        decorator_ = new FieldDecorator(new BaseText(shownText(), style, style, {.maxLines = 1}),
                                        buildRequiredFieldLabel(options_.label, false, *services_.scheduler),
                                        new PracticeIcon(Symbols::arrowDropDown, 24, at(base, 0.7)));
        // Lets clicks pass through to this surface, which holds the click handler.
        decorator_->setAttribute(Qt::WA_TransparentForMouseEvents);
        decorator_->setEmpty(shownText().isEmpty());
        decorator_->setLook({.restingLabel = at(base, 0.7),
                             .floatingLabel = base,
                             .enabledLine = options_.onPrimary ? at(base, 0.7) : ThemeHelpers::secondaryColor(),
                             .focusedLine = options_.onPrimary ? base : ThemeHelpers::primaryColor()});
        face_ = decorator_;
    }
    layout()->addWidget(face_);
}

void FieldTherapist::scheduleAutoOpen()
{
    if (!options_.autoOpen || options_.readOnly)
        return;
    const LifeGuard::Token alive = alive_.token();
    // Queued, so it runs after the constructor or update() has returned; the options may have
    // changed by then, hence the second readOnly test.
    QMetaObject::invokeMethod(this, [this, alive] {
        if (!alive || options_.readOnly)
            return;
        if (options_.onAutoOpened)
            options_.onAutoOpened();
        // The owner's callback may have destroyed the field, so the token is tested before this is
        // touched again.
        if (alive)
            openPicker();
    }, Qt::QueuedConnection);
}

void FieldTherapist::openPicker()
{
    if (options_.readOnly || picker_ || !isVisible() || width() <= 0)
        return;
    QList<QWidget*> rows;
    for (const Therapist& therapist : options_.therapists)
        rows.append(startAligned(new TherapistView(therapist)));
    // Copied so that row indexes keep matching if update() swaps the list while it is open: with
    // A, B, C shown, row 1 still reports B after A is dropped.
    const QList<Therapist> therapists = options_.therapists;
    picker_ = showAnchoredList(this, rows,
                               {.color = ThemeHelpers::secondaryColor(),
                                .radius = 32,
                                .gap = 4,
                                .verticalPadding = 8,
                                .rowPadding = QMargins(16, 0, 16, 0),
                                .maxHeight = kMaxListHeight},
                               [this, therapists](int index) {
                                   if (options_.onSelected)
                                       options_.onSelected(therapists[index]);
                               });
    if (decorator_)
        decorator_->setFocusedLook(true);
    // Reads decorator_ only when the layer goes, as build() may have replaced or cleared it since
    // opening.
    connect(picker_, &QObject::destroyed, this, [this] {
        if (decorator_)
            decorator_->setFocusedLook(false);
    });
}

