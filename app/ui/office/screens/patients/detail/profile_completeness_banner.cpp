/*
 * Works out which required patient data is missing and shows it as a ring, a count, chips and a
 * button. Every change of the view model or of an editor field runs rebuild(), which recomputes
 * the list, moves the state flags on and hands the result to render(). Chips and button go through
 * go(), which opens the editor and then asks for the focus. Once nothing is missing and the editor
 * is closed, timers lead back into rebuild() with the fading flag set; render() then starts the
 * opacity animation, whose end hides the content and collapses the height.
 */
#include "app/ui/office/screens/patients/detail/profile_completeness_banner.h"

#include <cmath>

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/ui/shared/theme/app_fonts.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/layout/wrap_layout.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr Symbol kPerson{0xE7FD};
constexpr Symbol kContact{0xE0B0};
constexpr Symbol kHome{0xE88A};
constexpr Symbol kPlace{0xE55F};
constexpr Symbol kShield{0xE9E0};
constexpr Symbol kBusiness{0xE0AF};
constexpr Symbol kBadge{0xEA67};

// Text made only of spaces counts as missing, because it is trimmed before the test.
bool has(const PatientDetailViewModel& model, PatientField field) { return !model.field(field).text().trimmed().isEmpty(); }

// The missing-field count on an error-coloured pill: height 20, at least 20 wide, 6 of room at the sides.
class CountBadge final : public QWidget {
public:
    explicit CountBadge(QWidget* parent) : QWidget(parent) { setFixedHeight(20); }
    // The width is measured with the same bold font that paintEvent() uses, otherwise the text
    // could outgrow the pill. A text 14 wide gives 14 + 12 = 26; one 6 wide would give 18 and is
    // raised to 20.
    void setCount(int count)
    {
        text_ = QString::number(count);
        QFont bold = font();
        bold.setBold(true);
        setFixedWidth(std::max(20, QFontMetrics(bold).horizontalAdvance(text_) + 12));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath pill;
        // The radius of 10 is half the fixed height, so the ends are full half circles.
        pill.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(pill, ThemeHelpers::error());
        QFont bold = font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.setPen(ThemeHelpers::white());
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

// A missing field's chip: a status pill with the hint; a click jumps to the field.
class CompletenessChip final : public ClickableSurface {
public:
    // Clicks are handled by the ClickableSurface base through `onTap`; the pill inside only
    // supplies the look and the tooltip. The margins are 0, so the surface is no larger than its
    // pill needs.
    CompletenessChip(const CompletenessField& field, std::function<void()> onTap, QWidget* parent)
        : ClickableSurface(std::move(onTap), parent), label_(field.label)
    {
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        StatusPill::Options options;
        options.icon = field.icon;
        options.outlined = true;
        options.onLightBackground = true;
        options.tooltip = u"„"_s + field.label + u"“ fehlt noch — tippen, um das Feld auszufüllen."_s;
        layout->addWidget(new StatusPill(field.label, ThemeHelpers::statusRed(), options, Scheduler::system(), this));
    }
    const QString& label() const { return label_; }

private:
    QString label_;
};

} // namespace

// The 48 × 48 ring of the filled share, its value moving over 400 ms.
class CompletenessRing final : public QWidget {
public:
    CompletenessRing(Scheduler& scheduler, QWidget* parent) : QWidget(parent), transition_(scheduler)
    {
        setFixedSize(48, 48);
    }
    // Takes a share from 0 to 1. A new share animates from the value on screen, so a change in
    // mid-animation continues without a jump. An unchanged share only repaints, which lets a
    // running animation go on and still picks up a changed `complete`.
    void setShare(qreal share, bool complete)
    {
        complete_ = complete;
        if (std::abs(share - target_) < 1e-9) {
            update();
            return;
        }
        target_ = share;
        transition_.start(shown_, share, 400ms, easeOutCubicCurve(), [this](qreal value) {
            shown_ = value;
            update();
        });
    }
    qreal shown() const { return shown_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = complete_ ? ThemeHelpers::statusGreen() : ThemeHelpers::error();
        // The inset of 3 is half the pen width of 6; without it the widget's edge would cut the
        // stroke.
        const QRectF ring = QRectF(rect()).adjusted(3, 3, -3, -3);
        painter.setPen(QPen(ThemeHelpers::withAlpha(color, 51), 6));
        painter.drawEllipse(ring);
        painter.setPen(QPen(color, 6, Qt::SolidLine, Qt::RoundCap));
        // Qt measures arcs in sixteenths of a degree, counter-clockwise from 3 o'clock. The arc
        // therefore starts at 90 * 16, the top, and a negative span runs clockwise: a share of 0.5
        // gives -2880, half a turn.
        painter.drawArc(ring, 90 * 16, -int(std::round(shown_ * 360 * 16)));
        if (complete_) {
            PracticeIcon::paint(painter, QRectF(rect()), Symbols::check, 20, color);
            return;
        }
        QFont bold = font();
        bold.setBold(true);
        bold.setPixelSize(11);
        painter.setFont(bold);
        painter.setPen(ThemeHelpers::onSurface());
        // The number comes from the target, not from the animated value, so it shows the final
        // percentage at once while the arc is still moving. 5 of 8 is 0.625 and reads 63%.
        painter.drawText(rect(), Qt::AlignCenter, QString::number(std::lround(target_ * 100)) + u'%');
    }

private:
    TimedTransition transition_;
    qreal shown_ = 0;
    // Lies outside 0 to 1, so the first setShare() differs from it even for a share of 0.
    qreal target_ = -1;
    bool complete_ = false;
};

// An entry can stand for two inputs: one of phone and email is enough, while street and house
// number, or postcode and city, are both needed. The target is a single field even then, so a
// missing house number also leads to the street field. The order matters, as the button jumps to
// the first missing entry.
std::vector<CompletenessField> completenessFields(const PatientDetailViewModel& model)
{
    using F = PatientField;
    std::vector<CompletenessField> fields{
        {has(model, F::firstName), kPerson, u"Vorname"_s, F::firstName},
        {has(model, F::lastName), kPerson, u"Nachname"_s, F::lastName},
        {has(model, F::email) || has(model, F::phone), kContact, u"Telefon oder E-Mail"_s, F::phone},
        {has(model, F::street) && has(model, F::houseNumber), kHome, u"Straße & Hausnr."_s, F::street},
        {has(model, F::zip) && has(model, F::city), kPlace, u"PLZ / Ort"_s, F::zip},
        {model.state().insuranceType.has_value(), kShield, u"Versichert"_s, std::nullopt},
    };
    // An empty optional is unequal to each of the three types, so an unset insurance type also
    // gets the two insurance entries. The list thus has 8 entries or 6: with only those two
    // missing, a switch to private insurance moves the share from 6/8 to 6/6.
    const std::optional<InsuranceType> type = model.state().insuranceType;
    if (type != InsuranceType::private_ && type != InsuranceType::selfPayer && type != InsuranceType::professionalAssociation) {
        fields.push_back({has(model, F::insuranceCompany), kBusiness, u"Versicherung"_s, F::insuranceCompany});
        fields.push_back({has(model, F::insuranceNumber), kBadge, u"Versichertennummer"_s, F::insuranceNumber});
    }
    return fields;
}

// Builds the widgets, connects the sources of change and calls rebuild() last, because render()
// writes to nearly all of these widgets.
ProfileCompletenessBanner::ProfileCompletenessBanner(PatientDetailViewModel& model, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), model_(model), scheduler_(scheduler), opacityTransition_(scheduler), collapseTransition_(scheduler)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 16);
    content_ = new QWidget(this);
    content_->setObjectName(u"completenessBanner"_s);
    content_->setAttribute(Qt::WA_StyledBackground);
    content_->setStyleSheet(u"#completenessBanner { background: %1; border-radius: 16px; }"_s.arg(ThemeHelpers::white().name()));
    // The effect applies to content_ with all its children, so one opacity value fades the whole
    // banner. content_ takes ownership of it.
    effect_ = new QGraphicsOpacityEffect(content_);
    effect_->setOpacity(1.0);
    content_->setGraphicsEffect(effect_);
    outer->addWidget(content_);

    row_ = new QBoxLayout(QBoxLayout::LeftToRight, content_);
    row_->setContentsMargins(16, 16, 16, 16);
    row_->setSpacing(16);
    ring_ = new CompletenessRing(scheduler_, content_);
    row_->addWidget(ring_, 0, Qt::AlignTop);
    texts_ = new QVBoxLayout;
    texts_->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    title_ = new TextTitleLarge(QString(), {.dark = true}, content_);
    // Kept in a plain QWidget pointer, as CountBadge is local to this file; render() casts it
    // back.
    badge_ = new CountBadge(content_);
    titleRow->addWidget(title_);
    titleRow->addWidget(badge_);
    titleRow->addStretch();
    texts_->addLayout(titleRow);
    subtitle_ = new TextBodyMedium(QString(), {.dark = true, .color = ThemeHelpers::withAlpha(ThemeHelpers::black(), 179)}, {},
                                   content_);
    texts_->addWidget(subtitle_);
    chips_ = new QWidget(content_);
    chipLayout_ = new WrapLayout(chips_, 8, 8);
    texts_->addWidget(chips_);
    row_->addLayout(texts_, 1);
    button_ = new ButtonPrimary(u"Jetzt vervollständigen"_s,
                                {.onPressed = [this] {
                                    // Starts with the first missing entry; with nothing missing
                                    // the press does nothing.
                                    if (!missing_.empty())
                                        go(missing_.front());
                                }},
                                scheduler_, content_);
    // Needs row_, texts_ and button_ to exist, since it moves the button between the two layouts.
    placeButton();

    connections_.push_back(connect(&model_, &ViewModelBase::changed, this, [this] { rebuild(); }));
    // The index is cast to PatientField, so the enumerators have to run from 0 to
    // kPatientFieldCount - 1 without a gap.
    for (std::size_t at = 0; at < kPatientFieldCount; ++at) {
        connections_.push_back(
            connect(&model_.field(PatientField(at)), &TextController::textChanged, this, [this] { rebuild(); }));
    }
    rebuild();
}

// Left alone, the connections would last until the QObject base is destroyed, after this class's
// own members are gone, and a signal in between could run rebuild() on them.
ProfileCompletenessBanner::~ProfileCompletenessBanner()
{
    for (const QMetaObject::Connection& connection : connections_)
        disconnect(connection);
}

bool ProfileCompletenessBanner::showsContent() const
{
    // isVisibleTo() asks relative to the banner, so the answer does not depend on whether the
    // banner's own window is on screen.
    return wasIncomplete_ && !hidden_ && content_->isVisibleTo(this);
}

qreal ProfileCompletenessBanner::opacity() const { return effect_->opacity(); }

QStringList ProfileCompletenessBanner::chipLabels() const
{
    QStringList labels;
    for (const CompletenessField& field : missing_)
        labels << field.label;
    return labels;
}

// Finds the entry by its exact label among the missing ones; a label that is not listed does
// nothing.
void ProfileCompletenessBanner::tapChip(const QString& label)
{
    for (const CompletenessField& field : missing_) {
        if (field.label == label) {
            go(field);
            return;
        }
    }
}

void ProfileCompletenessBanner::go(const CompletenessField& field)
{
    // Editing rebuilds the list `field` may lie in: take its target first.
    const std::optional<PatientField> target = field.target;
    // Opening the editor comes first for every entry. One without a target, the insurance type,
    // ends there and requests no focus.
    model_.editPatient(true);
    if (!target)
        return;
    // The focus request follows 80 ms after the editor was asked to open. The target is captured
    // by value because `field` may be gone by then.
    focusDelay_ = scheduler_.singleShot(80ms, [this, at = *target] { model_.requestFocus(at); });
}

// Stops both waiting stages of scheduleFadeOut(). It leaves the flags alone, so the caller has to
// reset them along with it.
void ProfileCompletenessBanner::cancelFade()
{
    frame_.cancel();
    fadeTimer_.cancel();
}

// Waits in two stages, a zero delay and then 2 s, before it sets fading_ and lets rebuild() start
// the animation. With 500 ms of fading and 400 ms of collapsing, the banner is gone about 2.9 s
// after the call. fadeScheduled_ stays set meanwhile, which keeps further rebuilds from scheduling
// again.
void ProfileCompletenessBanner::scheduleFadeOut()
{
    frame_ = scheduler_.singleShot(Scheduler::Duration::zero(), [this] {
        fadeTimer_.cancel();
        fadeTimer_ = scheduler_.singleShot(2s, [this] {
            fading_ = true;
            rebuild();
        });
    });
}

// Moves the banner through its states. Missing data brings it back from any later state; complete
// data counts only if something was missing before, and wasIncomplete_ is never reset. The flags
// must be settled before render(), which reads them.
void ProfileCompletenessBanner::rebuild()
{
    const std::vector<CompletenessField> fields = completenessFields(model_);
    std::vector<CompletenessField> missing;
    for (const CompletenessField& field : fields) {
        if (!field.ok)
            missing.push_back(field);
    }
    const bool complete = missing.empty();
    if (!complete) {
        wasIncomplete_ = true;
        // Data became incomplete again, for example because a field was cleared during the fade:
        // the whole completion is undone, including a banner that was already hidden.
        if (completed_ || fading_ || fadeScheduled_ || hidden_) {
            completed_ = fading_ = fadeScheduled_ = hidden_ = false;
            cancelFade();
        }
    } else if (wasIncomplete_) {
        completed_ = true;
        const bool editorOpen = model_.state().patientEditMode;
        // The fade waits for the editor to close, so the complete state stays visible while the
        // user is still typing. The other three flags keep it to one fade per completion.
        if (!editorOpen && !fadeScheduled_ && !fading_ && !hidden_) {
            fadeScheduled_ = true;
            scheduleFadeOut();
        } else if (editorOpen && (fadeScheduled_ || fading_)) {
            // The editor was reopened before the fade ended: the fade is dropped and render()
            // brings the opacity back. hidden_ is left as it is, so a banner already hidden stays
            // away as long as the data is complete.
            fadeScheduled_ = fading_ = false;
            cancelFade();
        }
    }
    render(fields, int(missing.size()));
    missing_ = std::move(missing);
}

// `fields` is the full list and `missing` the number of its entries that are not ok; both must
// come from the same pass, since the share is computed from them.
void ProfileCompletenessBanner::render(const std::vector<CompletenessField>& fields, int missing)
{
    const bool showNothing = !wasIncomplete_ || hidden_;
    content_->setVisible(!showNothing);
    // Lifts the limit that an earlier collapse or an empty banner left behind. While hidden_ is
    // set the limit belongs to the collapse animation and must not be touched.
    if (!hidden_)
        setMaximumHeight(QWIDGETSIZE_MAX);
    if (showNothing) {
        // A banner that was never needed gets height 0, otherwise the outer layout's bottom margin
        // of 16 would leave a gap.
        if (!wasIncomplete_)
            setMaximumHeight(0);
        return;
    }
    const bool complete = missing == 0;
    const int listed = int(fields.size());
    // With 8 listed and 3 missing the share is 5/8 = 0.625. The test for 0 guards the division.
    ring_->setShare(listed == 0 ? 1.0 : qreal(listed - missing) / listed, complete);
    title_->setText(complete ? u"Daten vollständig"_s : u"Daten unvollständig"_s);
    badge_->setVisible(!complete);
    static_cast<CountBadge*>(badge_)->setCount(missing);
    subtitle_->setText(complete ? u"Alle wichtigen Felder sind ausgefüllt."_s
                                : u"Vollständige Angaben werden für Rechnungen & Terminerinnerungen benötigt."_s);
    // takeAt() only removes the entry from the layout, so the chip and its layout item each have
    // to be deleted.
    while (QLayoutItem* item = chipLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!complete) {
        for (const CompletenessField& field : fields) {
            if (field.ok)
                continue;
            // The entry is captured by value, because `fields` is a local of rebuild() and ends
            // before a click can come.
            chipLayout_->addWidget(new CompletenessChip(field, [this, field] { go(field); }, chips_));
        }
    }
    chips_->setVisible(!complete);
    button_->setVisible(!complete);

    // Opacity 0 while fading, else 1; the end of a fade hides and collapses the banner.
    const bool visibleTarget = !fading_;
    // Only a change of direction starts an animation, so rebuilds during a fade do not restart it.
    // It begins at the current opacity: a fade cancelled at 0.4 rises from 0.4 to 1.
    if (visibleTarget != opacityTarget_) {
        opacityTarget_ = visibleTarget;
        const qreal from = effect_->opacity();
        opacityTransition_.start(from, visibleTarget ? 1.0 : 0.0, 500ms, QEasingCurve::Linear,
                                 [this](qreal value) { effect_->setOpacity(value); },
                                 [this] {
                                     // This callback also ends the animation back to 1, where
                                     // fading_ is false and nothing may be hidden.
                                     if (!fading_ || hidden_)
                                         return;
                                     hidden_ = true;
                                     // Read before the content is hidden, as the collapse has to
                                     // start from the height still on screen.
                                     const int from = height();
                                     collapseTransition_.start(from, 0, 400ms, easeOutCubicCurve(),
                                                               [this](qreal value) { setMaximumHeight(int(value)); });
                                     content_->setVisible(false);
                                 });
    } else if (visibleTarget) {
        // No fade is wanted and the direction has not changed: a collapse is stopped and the
        // content is shown at full opacity.
        collapseTransition_.cancel();
        effect_->setOpacity(1.0);
    }
}

// The button can be in either layout, so it is taken out of both; removeWidget() ignores a widget
// it does not hold and does not delete one it does. At a width of 700 it stands to the right of
// the texts, at 699 below them.
void ProfileCompletenessBanner::placeButton()
{
    const bool wide = width() >= kWideFrom;
    row_->removeWidget(button_);
    texts_->removeWidget(button_);
    if (wide)
        row_->addWidget(button_, 0, Qt::AlignVCenter);
    else
        texts_->addWidget(button_, 0, Qt::AlignLeft);
}

void ProfileCompletenessBanner::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButton();
}
