#include "app/ui/shared/views/fields/field_date.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/data/services/patients/patient_search.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/fields/field_chrome.h"
#include "app/ui/shared/views/fields/themed_date_picker.h"
#include "app/ui/shared/views/icons/icon_birthday.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"

namespace {

QString formatted(QDate date)
{
    return DateTimeFormatting::formattedDate(DateTime::local(date.year(), date.month(), date.day()));
}

} // namespace

FieldDate::FieldDate(Options options, FieldServices services, QWidget* parent)
    : ClickableSurface(parent), options_(std::move(options)), services_(services)
{
    setObjectName(QStringLiteral("FieldDate"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    build();
}

FieldDate::~FieldDate()
{
    alive_.expire();
}

void FieldDate::update(Options options)
{
    options_ = std::move(options);
    build();
}

QDate FieldDate::today() const
{
    return DateTime::now(*services_.clock).toLocal().toQDate();
}

QDate FieldDate::pickerInitialDate() const
{
    if (options_.value)
        return *options_.value;
    return options_.isBirthDate ? today().addDays(-kBirthDateDaysBack) : today();
}

bool FieldDate::isHighlighted() const
{
    return options_.highlightWhenEmpty && !options_.value;
}

QString FieldDate::shownText() const
{
    if (options_.readOnly) {
        if (const auto* label = readValue_ ? readValue_->findChild<QLabel*>() : nullptr)
            return label->text();
        return {};
    }
    return value_ ? value_->text() : QString();
}

void FieldDate::build()
{
    if (face_) {
        face_->hide();
        face_->deleteLater();
    }
    face_ = nullptr;
    decorator_ = nullptr;
    value_ = nullptr;
    readValue_ = nullptr;
    birthday_ = nullptr;
    if (options_.readOnly) {
        // Inert: a click goes on to the card around the read face.
        setOnClick({});
        setCursor(Qt::ArrowCursor);
        QString text = QStringLiteral("-");
        if (options_.value) {
            text = formatted(*options_.value);
            if (options_.isBirthDate) {
                const DateTime birth = DateTime::local(options_.value->year(), options_.value->month(), options_.value->day());
                text += ageSuffix(birth, *services_.clock);
            }
        }
        readValue_ = new QWidget;
        auto* row = new QHBoxLayout(readValue_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(selectableText(text, fieldInputStyle()), 1);
        const QDate now = today();
        if (options_.isBirthDate && options_.value && options_.value->month() == now.month()
            && options_.value->day() == now.day()) {
            row->addSpacing(8);
            birthday_ = new IconBirthday(false, *services_.scheduler);
            row->addWidget(birthday_);
        }
        face_ = new FieldReadView(options_.label, ThemeHelpers::withAlpha(ThemeHelpers::onSurface(), qRound(255 * 0.7)), 4,
                                  readValue_, 2);
    } else {
        setOnClick([this] { openPicker(); });
        setCursor(Qt::PointingHandCursor);
        const QColor base = options_.onPrimary ? ThemeHelpers::onPrimary() : ThemeHelpers::onPrimaryContainer();
        const TextStyle style = fieldInputStyle().withColor(base);
        value_ = new BaseText(options_.value ? formatted(*options_.value) : QStringLiteral("-"), style, style);
        auto* suffix = new PracticeIcon(Symbols::calendar, 20, ThemeHelpers::withAlpha(base, qRound(255 * 0.7)));
        decorator_ = new FieldDecorator(value_, buildRequiredFieldLabel(options_.label, false, *services_.scheduler),
                                        suffix);
        decorator_->setAlwaysFloat(true);
        decorator_->setAttribute(Qt::WA_TransparentForMouseEvents);
        face_ = decorator_;
        applyLook();
    }
    layout()->addWidget(face_);
}

void FieldDate::applyLook()
{
    if (!decorator_)
        return;
    const QColor error = ThemeHelpers::error();
    const QColor base = options_.onPrimary ? ThemeHelpers::onPrimary() : ThemeHelpers::onPrimaryContainer();
    const bool highlighted = isHighlighted();
    decorator_->setLook({.restingLabel = highlighted ? error : ThemeHelpers::withAlpha(base, qRound(255 * 0.85)),
                         .floatingLabel = highlighted ? error : base,
                         .enabledLine = highlighted         ? error
                                        : options_.onPrimary ? ThemeHelpers::withAlpha(base, qRound(255 * 0.4))
                                                             : ThemeHelpers::secondaryColor(),
                         .enabledWidth = highlighted ? 2 : 1,
                         .focusedLine = highlighted ? error : options_.onPrimary ? base : ThemeHelpers::primaryColor(),
                         .focusedWidth = 2});
    decorator_->setFocusedLook(hasFocus());
}

void FieldDate::focusInEvent(QFocusEvent* event)
{
    ClickableSurface::focusInEvent(event);
    applyLook();
    if (isFocusArrival(event->reason()))
        openPicker();
}

void FieldDate::focusOutEvent(QFocusEvent* event)
{
    ClickableSurface::focusOutEvent(event);
    opening_ = false;
    applyLook();
}

void FieldDate::openPicker()
{
    if (options_.readOnly || opening_ || pickerOpen_)
        return;
    opening_ = true;
    // After the focus change has settled, as a tap and a focus gain may come together.
    const LifeGuard::Token alive = alive_.token();
    QMetaObject::invokeMethod(this, [this, alive] {
        // A focus change on the way (the picker of a moment ago closing) may have ended the opening.
        if (alive && opening_ && !pickerOpen_)
            detach(runPicker());
    }, Qt::QueuedConnection);
}

QCoro::Task<void> FieldDate::runPicker()
{
    const LifeGuard::Token alive = alive_.token();
    pickerOpen_ = true;
    const std::optional<QDate> before = options_.value;
    QCoro::Task<std::optional<QDate>> picking = showThemedDatePicker(this, pickerInitialDate(),
                                                                     {.firstDate = options_.firstDate,
                                                                      .lastDate = today(),
                                                                      .startWithYears = options_.isBirthDate,
                                                                      .clock = services_.clock});
    const std::optional<QDate> picked = co_await std::move(picking);
    if (!alive)
        co_return;
    pickerOpen_ = false;
    if (picked && picked != before && options_.onChanged)
        options_.onChanged(*picked);
    // The owner may drop this field on the change.
    if (!alive)
        co_return;
    clearFocus();
    opening_ = false;
    applyLook();
}
