/*
 * Lays out a patient's avatar and name beside a horizontally scrollable row of pills, and turns
 * left clicks on them into callbacks. The constructor builds the layout first, then picks the
 * pills from the options and the patient, passing each through addPill, which stores the widget
 * and its tap at the same index in two parallel vectors. Tappable widgets get this object as event
 * filter, so eventFilter is the single place where clicks are matched to callbacks. The pill set
 * is fixed once construction ends.
 */
#include "app/ui/office/screens/patients/detail/patient_header.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/data/entities/insurance_type.h"
#include "app/ui/office/screens/patients/patient_avatar.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kPersonSymbol{0xE7FD};
constexpr Symbol kInsuranceSymbol{0xE32A}; // shield

StatusPill* therapistPill(const Therapist& therapist)
{
    return new StatusPill(therapist.formattedName(), therapist.getColor(),
                          {.tooltip = PatientHeader::therapistTooltip(therapist), .icon = kPersonSymbol});
}

} // namespace

// options_ is declared before the other members and so is initialised first; the title can
// therefore read options_.title although the parameter has been moved from. A title that is set
// but empty still replaces the patient's name.
PatientHeader::PatientHeader(const PatientWithDetails& patient, Options options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      avatar_(new PatientAvatar(patient.patient, kAvatarSize)),
      title_(new BaseText(options_.title.value_or(patient.patient.formattedName()), ThemeHelpers::titleLarge().withColor(ThemeHelpers::onPrimary()),
                          ThemeHelpers::titleLarge().withColor(ThemeHelpers::onPrimary()),
                          TextOptions{.maxLines = 1, .overflow = TextOverflow::ellipsis})),
      pillRow_(new QWidget)
{
    setObjectName(u"PatientHeader"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(16);
    row->addWidget(avatar_, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(title_);
    auto* pills = new QHBoxLayout(pillRow_);
    pills->setContentsMargins(0, 0, 0, 0);
    pills->setSpacing(8);
    // With both scroll bars hidden, a pill row wider than the header can still be scrolled instead
    // of forcing the header to grow.
    auto* scroller = new QScrollArea;
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setStyleSheet(u"background: transparent;"_s);
    scroller->setWidget(pillRow_);
    column->addWidget(scroller);
    row->addLayout(column, 1);

    if (options_.onAvatarTap) {
        for (QWidget* tappable : {static_cast<QWidget*>(avatar_), static_cast<QWidget*>(title_)}) {
            tappable->setCursor(Qt::PointingHandCursor);
            tappable->installEventFilter(this);
        }
    }

    if (!options_.hideTherapist) {
        if (!options_.therapists.empty()) {
            for (const Therapist& therapist : options_.therapists) {
                // A therapist without an id still gets a pill, but its tap stays empty, so addPill
                // leaves it without hand cursor and filter. The lambda holds copies of callback
                // and therapist and does not depend on the loop variable.
                std::function<void()> tap;
                if (options_.onTherapistSelected && therapist.id)
                    tap = [select = options_.onTherapistSelected, therapist] { select(therapist); };
                addPill(therapistPill(therapist), std::move(tap));
            }
        } else if (const std::optional<Therapist> therapist = options_.therapist ? options_.therapist : patient.therapist) {
            addPill(therapistPill(*therapist), options_.onTherapistTap);
        }
    }
    // The trailing pill wins over the insurance pill. An insurance value that
    // insuranceTypeFromDbValue does not map adds no pill.
    if (options_.trailingPill) {
        addPill(options_.trailingPill, options_.onTrailingTap);
    } else if (const auto insurance = insuranceTypeFromDbValue(patient.patient.insuranceType)) {
        addPill(new StatusPill(insuranceTypeLabel(*insurance), ThemeHelpers::primaryColor(),
                               {.tooltip = u"Versicherungsart des Patienten"_s, .icon = kInsuranceSymbol}),
                {});
    }
    // The stretch has to follow the last pill to keep them packed to the left; the height is taken
    // afterwards because the size hint depends on the pills.
    pills->addStretch(1);
    scroller->setFixedHeight(pillRow_->sizeHint().height());
}

QString PatientHeader::therapistTooltip(const Therapist& therapist)
{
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
        // A pill of another type yields an empty string rather than being skipped, so label
        // indexes match pills().
        const auto* status = qobject_cast<const StatusPill*>(pill);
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
    // Pushed even when empty, because eventFilter looks up the tap by the pill's index.
    pillTaps_.push_back(std::move(onTap));
}

bool PatientHeader::eventFilter(QObject* watched, QEvent* event)
{
    // The type test must come first: the cast to QMouseEvent is valid only for mouse events.
    if (event->type() != QEvent::MouseButtonRelease
        || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return false;
    if (watched == avatar_ || watched == title_) {
        if (options_.onAvatarTap)
            options_.onAvatarTap();
        return true;
    }
    for (size_t i = 0; i < pills_.size(); ++i) {
        if (watched == pills_[i] && pillTaps_[i]) {
            pillTaps_[i]();
            // Returning true consumes the release, so the pill itself does not receive it.
            return true;
        }
    }
    return false;
}
