/*
 * Builds a header of picture, title and a row of pills, plus a dialog with the larger picture and
 * its actions. The header installs itself as event filter on the child widgets that can be clicked
 * and maps each one to its callback. A click on the avatar runs onAvatarTap if it is set and
 * otherwise opens the dialog, whose buttons close it before they act. Both take their picture from
 * patientPicture(), which prefers bytes in memory to the stored image.
 */
#include "app/ui/office/screens/shared/patient_header.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/data/entities/insurance_type.h"
#include "app/ui/office/screens/shared/patient_avatar.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/controls/wrap_box.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kPersonSymbol{0xE7FD};
constexpr Symbol kInsuranceSymbol{0xE32A}; // shield

constexpr Symbol kCameraSymbol{0xE412};
constexpr Symbol kUploadSymbol{0xE2C6};
constexpr Symbol kDeleteSymbol{0xE872};

// The bytes drawn into a circle, covering it.
class BytesPicture final : public QWidget {
public:
    BytesPicture(const QByteArray& bytes, int size, QWidget* parent = nullptr) : QWidget(parent)
    {
        // Bytes that cannot be decoded leave the image null, and paintEvent() then fills the
        // circle with the secondary colour.
        image_.loadFromData(bytes);
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        painter.setClipPath(circle);
        if (image_.isNull()) {
            painter.fillRect(rect(), ThemeHelpers::secondaryColor());
            return;
        }
        // Scales until the shorter side fills the widget and centres the rest: a 200 by 100 image
        // in a 50 pixel widget becomes 100 by 50 and is drawn at x = -25, with the clip cutting
        // both ends.
        const QImage scaled = image_.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        painter.drawImage(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    }

private:
    QImage image_;
};

StatusPill* therapistPill(const Therapist& therapist)
{
    return new StatusPill(therapist.formattedName(), therapist.getColor(),
                          {.tooltip = PatientHeader::therapistTooltip(therapist), .icon = kPersonSymbol});
}

} // namespace

// avatar_ is cast from avatarView_, which is built from options_, so the members must be declared
// in that order. avatar_ is null when the picture comes from bytes, since that widget is not a
// PatientAvatar.
PatientHeader::PatientHeader(const PatientWithDetails& patient, Options options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      patient_(patient),
      avatarView_(patientPicture(patient.patient, options_.avatarBytes, kAvatarSize)),
      avatar_(qobject_cast<PatientAvatar*>(avatarView_)),
      title_(new BaseText(options_.title.value_or(patient.patient.formattedName()), ThemeHelpers::titleLarge().withColor(ThemeHelpers::onPrimary()),
                          ThemeHelpers::titleLarge().withColor(ThemeHelpers::onPrimary()),
                          TextOptions{.maxLines = 1, .overflow = TextOverflow::ellipsis})),
      pillRow_(new QWidget)
{
    setObjectName(u"PatientHeader"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(16);
    avatarView_->setObjectName(u"PatientHeaderAvatar"_s);
    row->addWidget(avatarView_, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(title_);
    auto* pills = new QHBoxLayout(pillRow_);
    pills->setContentsMargins(0, 0, 0, 0);
    pills->setSpacing(8);
    // Lets a long row of pills scroll inside the header instead of widening it; the scroll bars
    // stay hidden.
    auto* scroller = new QScrollArea;
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setStyleSheet(u"background: transparent;"_s);
    scroller->setWidget(pillRow_);
    column->addWidget(scroller);
    row->addLayout(column, 1);

    // With onAvatarTap the title reacts like the avatar. With only the picture callbacks, the
    // avatar alone does.
    if (options_.onAvatarTap) {
        for (QWidget* tappable : {avatarView_, static_cast<QWidget*>(title_)}) {
            tappable->setCursor(Qt::PointingHandCursor);
            tappable->installEventFilter(this);
        }
    } else if (isAvatarTappable()) {
        avatarView_->setCursor(Qt::PointingHandCursor);
        avatarView_->installEventFilter(this);
    }

    if (!options_.hideTherapist) {
        // A list of therapists wins over a single one, and the therapist in the options wins over
        // the patient's own.
        if (!options_.therapists.empty()) {
            for (const Therapist& therapist : options_.therapists) {
                std::function<void()> tap;
                // A therapist without an id still gets a pill, but one that does not react. The
                // callback and the therapist are captured by value, as the tap comes long after
                // this loop.
                if (options_.onTherapistSelected && therapist.id)
                    tap = [select = options_.onTherapistSelected, therapist] { select(therapist); };
                addPill(therapistPill(therapist), std::move(tap));
            }
        } else if (const std::optional<Therapist> therapist = options_.therapist ? options_.therapist : patient.therapist) {
            addPill(therapistPill(*therapist), options_.onTherapistTap);
        }
    }
    // A trailing pill takes the place of the insurance pill. An insurance type that gives no known
    // value shows neither.
    if (options_.trailingPill) {
        addPill(options_.trailingPill, options_.onTrailingTap);
    } else if (const auto insurance = insuranceTypeFromDbValue(patient.patient.insuranceType)) {
        addPill(new StatusPill(insuranceTypeLabel(*insurance), ThemeHelpers::primaryColor(),
                               {.tooltip = u"Versicherungsart des Patienten"_s, .icon = kInsuranceSymbol}),
                {});
    }
    // The stretch comes after the last pill and keeps them all to the left.
    pills->addStretch(1);
    // Measured only now, because the size hint has to include the pills added above.
    scroller->setFixedHeight(pillRow_->sizeHint().height());
}

QString PatientHeader::therapistTooltip(const Therapist& therapist)
{
    // Only "female" selects the feminine form; any other value, or none, gets the masculine one.
    return therapist.gender == u"female"_s ? u"Behandelnde Therapeutin"_s : u"Behandelnder Therapeut"_s;
}

QString PatientHeader::title() const
{
    return title_->text();
}

QStringList PatientHeader::pillLabels() const
{
    QStringList labels;
    for (QWidget* pill : pills_) {
        const auto* status = qobject_cast<const StatusPill*>(pill);
        // A trailing pill of another widget type gives an empty label, so the list keeps one entry
        // per pill.
        labels.append(status ? status->label() : QString());
    }
    return labels;
}

void PatientHeader::addPill(QWidget* pill, std::function<void()> onTap)
{
    static_cast<QHBoxLayout*>(pillRow_->layout())->addWidget(pill);
    pills_.push_back(pill);
    if (onTap) {
        pill->setCursor(Qt::PointingHandCursor);
        pill->installEventFilter(this);
    }
    // Stored even when empty: eventFilter() uses one index for both lists, so they must grow
    // together.
    pillTaps_.push_back(std::move(onTap));
}

bool PatientHeader::eventFilter(QObject* watched, QEvent* event)
{
    // Acts on the release of the left button; everything else passes on to the watched widget
    // untouched.
    if (event->type() != QEvent::MouseButtonRelease
        || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return false;
    if (watched == avatarView_ || watched == title_) {
        tapAvatar();
        return true;
    }
    for (size_t i = 0; i < pills_.size(); ++i) {
        // Calling an empty std::function would throw, so the tap is tested first. A handled
        // release returns true and does not reach the pill itself.
        if (watched == pills_[i] && pillTaps_[i]) {
            pillTaps_[i]();
            return true;
        }
    }
    return false;
}

bool PatientHeader::isAvatarTappable() const
{
    // Decides both whether the avatar gets a hand cursor and whether tapAvatar() may open the
    // dialog.
    return options_.onAvatarTap || options_.onTakePhoto || options_.onPickFromGallery || options_.onRemovePicture;
}

void PatientHeader::tapAvatar()
{
    if (options_.onAvatarTap) {
        options_.onAvatarTap();
        return;
    }
    // The dialog runs detached, as an event filter cannot wait for it.
    if (isAvatarTappable())
        detach(PatientImageDialog::show(this, patient_, options_));
}

QWidget* patientPicture(const Patient& patient, const std::optional<QByteArray>& bytes, int size)
{
    // Empty bytes count as no bytes and lead to the avatar with the stored picture or the
    // initials. Either widget is created without a parent and gets one from the layout it is added
    // to.
    if (bytes && !bytes->isEmpty())
        return new BytesPicture(*bytes, size);
    return new PatientAvatar(patient, size);
}

PatientImageDialog::PatientImageDialog(const PatientWithDetails& patient, const PatientHeaderOptions& options,
                                       std::function<void()> close, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"PatientImageDialog"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addWidget(patientPicture(patient.patient, options.avatarBytes, kPictureSize), 0, Qt::AlignHCenter);
    column->addSpacing(24);
    const TextStyle name = ThemeHelpers::titleLargeOnSecondary();
    column->addWidget(new BaseText(patient.patient.formattedName(), name, name, TextOptions{.textAlign = Qt::AlignHCenter}));
    column->addSpacing(24);
    QList<QWidget*> buttons;
    // Bytes in memory or a stored path both count as a picture, an empty one of either does not.
    // Without a picture there is nothing to delete, so that button is left out.
    const bool hasPicture = (options.avatarBytes && !options.avatarBytes->isEmpty())
                            || !patient.patient.imageUrl.value_or(QString()).isEmpty();
    // Wraps an action so that the dialog is asked to close first and whatever the action opens
    // does not compete with it.
    auto closing = [close](std::function<void()> action) {
        return [close, action] {
            if (close)
                close();
            if (action)
                action();
        };
    };
    if (hasPicture && options.onRemovePicture) {
        buttons.append(new ButtonOutlined(u"Löschen"_s, {.onPressed = closing(options.onRemovePicture),
                                                            .foregroundColor = ThemeHelpers::onSecondary(),
                                                            .icon = kDeleteSymbol}));
        // Records the button texts in the order in which they are shown.
        labels_ << u"Löschen"_s;
    }
    if (options.onTakePhoto) {
        buttons.append(new ButtonPrimary(u"Fotografieren"_s, {.onPressed = closing(options.onTakePhoto), .icon = kCameraSymbol}));
        labels_ << u"Fotografieren"_s;
    }
    if (options.onPickFromGallery) {
        buttons.append(new ButtonPrimary(u"Hochladen"_s, {.onPressed = closing(options.onPickFromGallery), .icon = kUploadSymbol}));
        labels_ << u"Hochladen"_s;
    }
    column->addWidget(new WrapBox(buttons, 8, 8), 0, Qt::AlignHCenter);
}

void PatientImageDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeHelpers::secondaryColor());
    painter.drawRoundedRect(QRectF(rect()), 24, 24);
}

// Patient and options are taken by value because the coroutine outlives the call that started it,
// and references could dangle during the wait.
QCoro::Task<void> PatientImageDialog::show(QWidget* context, PatientWithDetails patient, PatientHeaderOptions options)
{
    std::function<QWidget*(DialogClose<bool>)> build = [patient = std::move(patient),
                                                         options = std::move(options)](DialogClose<bool> close) {
        // Closes with no value: the dialog has no answer of its own, as the chosen action runs
        // through its callback.
        return new PatientImageDialog(patient, options, [close] { close(std::nullopt); });
    };
    QCoro::Task<std::optional<bool>> shown = showDialog<bool>(context, std::move(build));
    co_await shown;
}
