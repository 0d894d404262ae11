/*
 * Shows how complete a prescription is, with a ring, a title, a count and one chip for each
 * missing entry, and lists deadline warnings in a separate section. setChecks() drives the banner:
 * a missing entry or edit mode brings it to its full, visible state, while a complete prescription
 * starts a chain of delay, fade, collapse and hiding. The steps of that chain share timer_, so
 * cancelling it stops whatever would come next. Chips and the manual button lead through go(),
 * which enters edit mode first and requests the focus later on a timer of its own.
 */
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_completeness_banner.h"

#include <algorithm>
#include <cmath>

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_view_model.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/controls/wrap_box.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;
using F = PrescriptionFormField;
using R = PrescriptionRequiredField;

namespace {

// Evaluated once at start-up, as is the teal below, so these colours do not follow a later change
// of the theme.
const QColor kBannerGreen = ThemeHelpers::statusGreen();
const QColor kBannerRed(0xC3, 0x4A, 0x36);
// The title's red: the banner's red is too light for text on the light card.
const QColor kBannerTitleRed(0xA3, 0x3A, 0x29);
const QColor kBannerTeal = ThemeHelpers::statusTeal();
constexpr Symbol kDeadlineSectionSymbol{0xE855};

QToolButton* bannerChip(const QString& text, const QString& tooltip)
{
    auto* chip = new QToolButton;
    chip->setText(text);
    chip->setToolTip(tooltip);
    chip->setCursor(Qt::PointingHandCursor);
    // The background repeats kBannerRed as a hex literal; change both together.
    chip->setStyleSheet(u"QToolButton { background: #C34A36; color: white; border: none; border-radius: 12px;"
                        " padding: 4px 10px; font-weight: 600; }"_s);
    return chip;
}

} // namespace

// An entry that covers several inputs leads to one of them, such as patientName to the first name.
// Entries without an input, such as the scan, fall to the default and give no focus. The default
// also catches new enumerators, so the compiler will not point out a missing case.
std::optional<PrescriptionFormField> focusFieldFor(PrescriptionRequiredField field)
{
    switch (field) {
    case R::numberOfAppointments: return F::numberOfAppointments;
    case R::insuranceCompany: return F::insuranceCompany;
    case R::diagnosis: return F::diagnosis;
    case R::patientName: return F::firstName;
    case R::patientAddress: return F::patientStreet;
    case R::doctor: return F::doctor;
    case R::doctorPhone: return F::officePhone;
    case R::doctorAddress: return F::officeStreet;
    case R::gkvBsnr: return F::doctorBsnr;
    case R::gkvLanr: return F::doctorLanr;
    case R::gkvIcd10: return F::icd10Code;
    default: return std::nullopt;
    }
}

QString completenessPercentText(int satisfied, int total)
{
    // Nothing to check counts as complete and avoids a division by zero. 5 of 7 gives "71 %"; 299
    // of 300 rounds to "100 %", so the text alone does not prove that nothing is missing.
    const double share = total > 0 ? double(satisfied) / double(total) : 1.0;
    return QString::number(std::llround(share * 100)) + u" %"_s;
}

QString completenessChipTooltip(PrescriptionRequiredField field)
{
    // The scan chip gets its own wording because tapping it starts a scan instead of leading to a
    // field.
    if (field == R::scan)
        return u"Das Rezept wurde noch nicht gescannt — tippen, um es jetzt zu scannen."_s;
    return u"„"_s + label(field) + u"“ fehlt noch — tippen, um das Feld auszufüllen."_s;
}

// --- Ring ---

PrescriptionCompletenessRing::PrescriptionCompletenessRing(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), animation_(scheduler)
{
    setFixedSize(48, 48);
}

// The text takes its final value at once, while the drawn ring and number move there over 400 ms.
// Going from 0.5 to 0.75, text() says "75 %" immediately and the painted number counts up from 50.
// Starting at shown_ avoids a jump when an earlier animation was still under way.
void PrescriptionCompletenessRing::setShare(double share, const QString& text)
{
    text_ = text;
    animation_.start(shown_, share, std::chrono::milliseconds(400), easeOutCubicCurve(), [this](qreal value) {
        shown_ = value;
        update();
    });
    update();
}

void PrescriptionCompletenessRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the 6 px pen lies outside the outline, so an inset of 3 px keeps the stroke within
    // the 48 px widget.
    const QRectF ring = QRectF(rect()).adjusted(3, 3, -3, -3);
    QColor track = ThemeHelpers::primaryColor();
    track.setAlphaF(0.2);
    painter.setPen(QPen(track, 6));
    painter.drawEllipse(ring);
    painter.setPen(QPen(ThemeHelpers::primaryColor(), 6, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, from three o'clock and counter-clockwise. 90
    // * 16 therefore starts at the top, and the negative span runs clockwise: a share of 0.25
    // gives -1440, a quarter turn.
    painter.drawArc(ring, 90 * 16, -int(std::lround(shown_ * 360 * 16)));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(11);
    painter.setFont(font);
    // The banner is a light card: the dark text colour, not the theme's light one.
    painter.setPen(ThemeHelpers::primaryColor());
    painter.drawText(rect(), Qt::AlignCenter, QString::number(std::lround(shown_ * 100)) + u" %"_s);
}

// --- Banner ---

PrescriptionCompletenessBanner::PrescriptionCompletenessBanner(Callbacks callbacks, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), scheduler_(scheduler)
{
    setObjectName(u"PrescriptionCompletenessBanner"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    // A plain QBoxLayout, because setChecks() switches its direction between a row and a column.
    main_ = new QBoxLayout(QBoxLayout::LeftToRight, body);
    main_->setContentsMargins(0, 0, 0, 0);
    main_->setSpacing(16);
    ring_ = new PrescriptionCompletenessRing(scheduler_);
    main_->addWidget(ring_, 0, Qt::AlignTop);
    auto* texts = new QWidget;
    auto* textRows = new QVBoxLayout(texts);
    textRows->setContentsMargins(0, 0, 0, 0);
    textRows->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    completeTitle_ = new TextTitleMedium(u"Rezept vollständig"_s, TextOptions{.dark = true, .color = kBannerGreen});
    incompleteTitle_ = new TextTitleMedium(u"Rezept unvollständig"_s, TextOptions{.dark = true, .color = kBannerTitleRed});
    // Both titles exist from the start and begin hidden; setChecks() swaps them by visibility, and
    // title() reads that same state.
    completeTitle_->hide();
    incompleteTitle_->hide();
    titleRow->addWidget(completeTitle_);
    titleRow->addWidget(incompleteTitle_);
    countPill_ = new QWidget;
    countPill_->setMinimumSize(20, 20);
    // The radius is half the minimum size of 20, which makes the pill a circle while the number is
    // short.
    countPill_->setStyleSheet(u"background: %1; border-radius: 10px;"_s.arg(ThemeHelpers::error().name()));
    auto* pillLayout = new QHBoxLayout(countPill_);
    pillLayout->setContentsMargins(6, 0, 6, 0);
    countText_ = new TextBodySmall(QString(), TextOptions{.textAlign = Qt::AlignCenter, .color = ThemeHelpers::white()}, 700);
    pillLayout->addWidget(countText_);
    titleRow->addWidget(countPill_);
    titleRow->addStretch(1);
    textRows->addLayout(titleRow);
    subtitle_ = new TextBodyMedium(QString(), TextOptions{.dark = true});
    textRows->addWidget(subtitle_);
    chips_ = new QWidget;
    new QVBoxLayout(chips_);
    chips_->layout()->setContentsMargins(0, 0, 0, 0);
    textRows->addWidget(chips_);
    main_->addWidget(texts, 1);
    buttons_ = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons_);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    // Without a scan callback the button is left out altogether, and a tap on a scan chip does
    // nothing.
    if (callbacks_.scan)
        buttonRow->addWidget(new ButtonOutlined(u"Rezept scannen"_s, {.onPressed = callbacks_.scan,
                                                                       .foregroundColor = ThemeHelpers::primaryColor()}));
    auto* manual = new ButtonPrimary(u"Manuell vervollständigen"_s, {.onPressed = [this] { completeByHand(); }});
    manual->setObjectName(u"Manuell vervollständigen"_s);
    buttonRow->addWidget(manual);
    main_->addWidget(buttons_, 0, Qt::AlignVCenter);
    card_ = new Section(body, {.padding = QMargins(16, 16, 16, 16), .dark = false});
    outer->addWidget(card_);
    // The fade acts on the card, while the collapse below acts on the banner's own maximum height,
    // so that the layout around it closes the gap. The card owns the effect once it is set.
    opacity_ = new QGraphicsOpacityEffect(card_);
    opacity_->setOpacity(1.0);
    card_->setGraphicsEffect(opacity_);
    fade_ = new QPropertyAnimation(opacity_, "opacity", this);
    // The same constants time the scheduler steps in startFade() and collapse(), so each animation
    // and the step that follows it stay in line.
    fade_->setDuration(int(kFadeDuration.count()));
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    shrink_ = new QPropertyAnimation(this, "maximumHeight", this);
    shrink_->setDuration(int(kCollapseDuration.count()));
    shrink_->setEasingCurve(QEasingCurve::InOutCubic);
}

PrescriptionCompletenessBanner::~PrescriptionCompletenessBanner() = default;

void PrescriptionCompletenessBanner::setChecks(const std::vector<PrescriptionCompletenessCheck>& checks, bool editing,
                                            bool wide)
{
    std::vector<R> missing;
    int satisfied = 0;
    for (const PrescriptionCompletenessCheck& check : checks) {
        if (check.satisfied)
            ++satisfied;
        else
            missing.push_back(check.field);
    }
    // An empty list of checks counts as complete too, in line with the full ring it gets below.
    const bool complete = missing.empty();
    main_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Once hidden, the banner stays hidden for as long as nothing is missing, even in edit mode,
    // because this return comes before the editing test. A missing entry gets past it and reaches
    // reset().
    if (complete && hidden_) {
        setVisible(false);
        return;
    }
    const QString percent = completenessPercentText(satisfied, int(checks.size()));
    // The ring is started anew just for a real change, so repeated calls with the same result do
    // not restart its animation. This has to come before complete_ is updated below, as it
    // compares with the old value. The flag is needed beside the text because a rounded "100 %"
    // can stand for both states.
    if (percent != ring_->text() || complete != complete_)
        ring_->setShare(checks.empty() ? 1.0 : double(satisfied) / double(checks.size()), percent);
    // The chips are rebuilt when the list of missing entries changes, its order included; other
    // calls leave the existing chips alone.
    if (complete != complete_ || missing != missing_) {
        complete_ = complete;
        completeTitle_->setVisible(complete);
        incompleteTitle_->setVisible(!complete);
        countPill_->setVisible(!complete);
        countText_->setText(QString::number(missing.size()));
        subtitle_->setText(complete ? u"Alle wichtigen Felder sind ausgefüllt."_s
                                    : u"Scanne das Rezept, um die fehlenden Daten automatisch zu übernehmen."_s);
        buttons_->setVisible(!complete);
        rebuildChips(missing);
        missing_ = missing;
    }
    if (!complete) {
        reset();
        return;
    }
    // While the user is editing, a complete prescription keeps its banner, and a countdown or fade
    // already begun is undone.
    if (editing) {
        reset();
        return;
    }
    // Calls that arrive during the delay, the fade or the collapse must not start the chain again,
    // or frequent updates would keep pushing the end back.
    if (!fading_ && !collapsed_ && !timer_.isActive())
        timer_ = scheduler_.singleShot(kFadeDelay, [this] { startFade(); });
}

void PrescriptionCompletenessBanner::reset()
{
    timer_.cancel();
    // Read before the flags are cleared, since it decides whether there is anything to restore. If
    // just the initial delay was pending, cancelling the timer is enough.
    const bool wasHidden = hidden_ || fading_ || collapsed_;
    hidden_ = fading_ = collapsed_ = false;
    if (wasHidden) {
        fade_->stop();
        shrink_->stop();
        opacity_->setOpacity(1.0);
        // The collapse animates the maximum height down to 0; without lifting that limit the
        // banner would be visible again but have no height.
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    setVisible(true);
}

void PrescriptionCompletenessBanner::startFade()
{
    timer_.cancel();
    fading_ = true;
    fade_->stop();
    // Starts from the present opacity, so the fade begins with what is on screen.
    fade_->setStartValue(opacity_->opacity());
    fade_->setEndValue(0.0);
    fade_->start();
    // The next step hangs on the scheduler and not on the animation's finished signal, so
    // cancelling timer_ in reset() is enough to keep collapse() from running.
    timer_ = scheduler_.singleShot(kFadeDuration, [this] { collapse(); });
}

void PrescriptionCompletenessBanner::collapse()
{
    collapsed_ = true;
    shrink_->stop();
    // Starts from the actual height. From the default maximum of 16777215 the limit would stay far
    // above the banner for nearly the whole animation, and it would then vanish at a stroke.
    shrink_->setStartValue(height());
    shrink_->setEndValue(0);
    shrink_->start();
    timer_ = scheduler_.singleShot(kCollapseDuration, [this] {
        timer_.cancel();
        // From here on setChecks() leaves early while the prescription is complete. fading_ and
        // collapsed_ stay set as well until reset() clears all three.
        hidden_ = true;
        setVisible(false);
    });
}

void PrescriptionCompletenessBanner::rebuildChips(const std::vector<R>& missing)
{
    QLayout* layout = chips_->layout();
    // takeAt() hands over the layout item, which must be deleted here, but not its widget. That
    // one goes through deleteLater(), because the rebuild can be triggered from the click of a
    // chip inside it.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget())
            old->deleteLater();
        delete item;
    }
    chipLabels_.clear();
    QList<QWidget*> chips;
    for (R field : missing) {
        QToolButton* chip = bannerChip(label(field), completenessChipTooltip(field));
        chip->setObjectName(u"chip_"_s + label(field));
        // The field is captured by value, as the loop variable is gone by the time of the click.
        connect(chip, &QToolButton::clicked, this, [this, field] { tapChip(field); });
        chips << chip;
        chipLabels_ << label(field);
    }
    // With nothing missing the container stays empty instead of holding an empty wrap box.
    if (!chips.isEmpty())
        layout->addWidget(new WrapBox(chips, 8, 8));
}

QString PrescriptionCompletenessBanner::title() const
{
    // isHidden() reports the title's own flag. isVisible() would be false for both titles whenever
    // the banner or a parent is not on screen.
    if (!completeTitle_->isHidden())
        return completeTitle_->text();
    if (!incompleteTitle_->isHidden())
        return incompleteTitle_->text();
    return QString();
}

QString PrescriptionCompletenessBanner::percentText() const
{
    return ring_->text();
}

double PrescriptionCompletenessBanner::shownShare() const
{
    return ring_->shownShare();
}

QStringList PrescriptionCompletenessBanner::chipLabels() const
{
    return chipLabels_;
}

void PrescriptionCompletenessBanner::tapChip(R field)
{
    // The scan has no input to focus, so it goes straight to the callback and does not enter edit
    // mode.
    if (field == R::scan) {
        if (callbacks_.scan)
            callbacks_.scan();
        return;
    }
    go(focusFieldFor(field));
}

void PrescriptionCompletenessBanner::completeByHand()
{
    // missing_ keeps the order of the checks, so the first gap is where the user starts: with
    // doctorPhone before diagnosis, the focus goes to officePhone. If the scan comes first, or
    // nothing is missing, edit mode opens without a focus request.
    go(missing_.empty() ? std::nullopt : focusFieldFor(missing_.front()));
}

void PrescriptionCompletenessBanner::go(std::optional<PrescriptionFormField> focus)
{
    // Edit mode has to come first, as the focus target is an input of the form.
    if (callbacks_.completeByHand)
        callbacks_.completeByHand();
    if (!focus)
        return;
    const PrescriptionFormField target = *focus;
    // A separate timer is needed here: entering edit mode leads setChecks() to reset(), which
    // cancels timer_ and would drop a focus request waiting on it. The target is copied into the
    // lambda, which runs after this call has returned.
    focusTimer_ = scheduler_.singleShot(kFocusDelay, [this, target] {
        if (callbacks_.focus)
            callbacks_.focus(target);
    });
}

// --- Deadlines ---

PrescriptionDeadlineWarningsSection::PrescriptionDeadlineWarningsSection(const std::vector<GkvDeadlineWarning>& warnings,
                                                                         QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"PrescriptionDeadlineWarningsSection"_s);
    // A single expired deadline turns the count badge red, even if the others are still running;
    // each row below keeps the colour of its own severity. With no warnings the badge is teal.
    const bool anyExpired = std::any_of(warnings.begin(), warnings.end(), [](const GkvDeadlineWarning& warning) {
        return warning.severity == GkvDeadlineSeverity::expired;
    });
    badgeColor_ = anyExpired ? kBannerRed : kBannerTeal;
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(16);
    for (const GkvDeadlineWarning& warning : warnings) {
        // Every severity other than expired is shown as a deadline that is about to run out, in
        // colour, icon and closing line alike.
        const bool expired = warning.severity == GkvDeadlineSeverity::expired;
        const QColor colour = expired ? kBannerRed : kBannerTeal;
        auto* row = new QWidget;
        auto* lines = new QVBoxLayout(row);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(4);
        // The left alignment keeps the pill as wide as its text instead of filling the row.
        lines->addWidget(new StatusPill(warning.title, colour, {.icon = Symbol{expired ? char32_t(0xE000) : char32_t(0xE855)}}),
                         0, Qt::AlignLeft);
        lines->addWidget(new TextBodyMedium(warning.message, TextOptions{.dark = true}));
        lines->addWidget(new TextBodySmall(expired ? u"Diese Frist ist abgelaufen."_s : u"Diese Frist läuft demnächst ab."_s,
                                           TextOptions{.dark = true}));
        rows->addWidget(row);
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new Section(body, {.title = u"Fristen"_s, .padding = QMargins(16, 16, 16, 16), .dark = false,
                                        .icon = kDeadlineSectionSymbol, .count = int(warnings.size()),
                                        .countColor = badgeColor_}));
}
