/*
 * Builds two parts of the therapist page: the card with name, gender and contact fields, and the
 * header with avatar, name and role pills. The card creates its fields once and afterwards passes
 * them fresh options whenever setValues brings new values, so switching between reading and
 * editing keeps the same widgets. The text fields work on the view model's controllers, while
 * gender travels through the values and a callback. The header is filled in its constructor only.
 * Its avatar paints itself, and a small event filter makes it clickable if a tap callback is
 * given.
 */
#include "app/ui/office/screens/therapists/detail/therapist_main_data.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/data/entities/gender_label.h"
#include "app/ui/office/screens/shared/therapist_detail_texts.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/icons/therapist_role_symbol.h"
#include "app/ui/shared/views/images/supabase_image.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/section_parts.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace therapist_detail {

namespace {

// A line between the name block and the contact block.
QWidget* divider()
{
    auto* line = new QWidget;
    line->setFixedHeight(1);
    // A plain child widget does not paint its palette's window colour by itself; without this the
    // line would be invisible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, ThemeHelpers::white(0.18));
    line->setPalette(palette);
    return line;
}

// A field on the section's dark card: light text and lines.
FieldText::Options onCard(FieldText::Options options)
{
    // These three colours overwrite whatever the caller set, so apply() lists only what differs
    // from field to field.
    options.underlineColor = ThemeHelpers::white(0.6);
    options.cursorColor = ThemeHelpers::onPrimary();
    options.textColor = ThemeHelpers::onPrimary();
    return options;
}

} // namespace

// The fields start with little more than label and controller. Read-only state, callbacks and card
// colours come from apply(), which touches all five fields and so has to run after the last one is
// created.
TherapistMainData::TherapistMainData(const TherapistDetailViewModel& viewModel, Values values, Callbacks callbacks,
                                     QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), values_(std::move(values)), callbacks_(std::move(callbacks))
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(8);
    firstName_ = new FieldText({.label = u"Vorname"_s, .controller = viewModel.controller(TherapistField::firstName)});
    lastName_ = new FieldText({.label = u"Nachname"_s, .controller = viewModel.controller(TherapistField::lastName)});
    gender_ = new FieldDropDown<std::optional<GenderType>>({.label = u"Geschlecht"_s});
    email_ = new FieldText({.label = u"E-Mail"_s, .controller = viewModel.controller(TherapistField::email)});
    phone_ = new FieldText({.label = u"Telefon"_s, .controller = viewModel.controller(TherapistField::phone)});
    column->addWidget(firstName_);
    column->addWidget(lastName_);
    column->addWidget(gender_);
    column->addWidget(divider());
    column->addWidget(email_);
    column->addWidget(phone_);
    // The section's own padding is set to none because the body's layout already brings the
    // margins.
    section_ = new Section(body, {.title = u"Stammdaten"_s, .padding = QMargins(), .subtitle = u"Name & Kontakt"_s});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section_);
    apply();
}

// Gives the input widget for a field, or null for vacationDays, which has no input on this card;
// callers have to test for that. There is no default branch, so a compiler with switch warnings on
// can point out an enumerator that isn't handled.
FieldText* TherapistMainData::field(TherapistField which) const
{
    switch (which) {
    case TherapistField::firstName:
        return firstName_;
    case TherapistField::lastName:
        return lastName_;
    case TherapistField::email:
        return email_;
    case TherapistField::phone:
        return phone_;
    case TherapistField::vacationDays:
        break;
    }
    return nullptr;
}

// Replaces the values as a whole, with no merging: whatever the caller leaves out falls back to
// its default. The callbacks stay those given to the constructor.
void TherapistMainData::setValues(Values values)
{
    values_ = std::move(values);
    apply();
}

// Brings all fields in line with values_ and callbacks_. An option added in the constructor should
// be repeated here, as this call follows it and passes each field a newly built set of options.
void TherapistMainData::apply()
{
    const bool read = !values_.editMode;
    // The callbacks are copied into locals so that the fields hold their own copies and the
    // lambdas don't capture this.
    const std::function<void()> onEdit = callbacks_.onEdit;
    QStringList suggestions;
    // There is at most one suggestion; a missing or empty one leaves the list empty, so no blank
    // entry is offered.
    if (values_.firstNameSuggestion && !values_.firstNameSuggestion->isEmpty())
        suggestions << *values_.firstNameSuggestion;
    const std::function<void()> onSelectName = callbacks_.onSelectName;
    // Picking the suggestion only reports that it was picked; the chosen text is ignored here. The
    // callback is tested first because calling an empty std::function throws.
    firstName_->update(onCard({.label = u"Vorname"_s,
                        .controller = viewModel_.controller(TherapistField::firstName),
                        .readOnly = read,
                        .suggestions = suggestions,
                        .onSuggestionSelected = [onSelectName](const QString&) {
                            if (onSelectName)
                                onSelectName();
                        },
                        .isRequired = true,
                        .requiredMessage = u"Vorname ist ein Pflichtfeld"_s,
                        .onEdit = onEdit}));
    lastName_->update(onCard({.label = u"Nachname"_s,
                       .controller = viewModel_.controller(TherapistField::lastName),
                       .readOnly = read,
                       .onEdit = onEdit}));
    email_->update(onCard({.label = u"E-Mail"_s,
                    .controller = viewModel_.controller(TherapistField::email),
                    .keyboardType = Qt::ImhEmailCharactersOnly,
                    .readOnly = read,
                    .isEmail = true,
                    .onEdit = onEdit}));
    phone_->update(onCard({.label = u"Telefon"_s,
                    .controller = viewModel_.controller(TherapistField::phone),
                    .keyboardType = Qt::ImhDialableCharactersOnly,
                    .readOnly = read,
                    .isPhone = true,
                    .onEdit = onEdit}));
    const auto onGender = callbacks_.onGender;
    // The value is an optional within an optional: the outer one is filled here in every case, the
    // inner one is empty when no gender is set. The light look comes from the onPrimary option, as
    // onCard works on text field options only.
    gender_->update({.label = u"Geschlecht"_s,
                     .items = {GenderType::male, GenderType::female, GenderType::diverse},
                     .value = std::optional<std::optional<GenderType>>(values_.gender),
                     .itemLabel = [](const std::optional<GenderType>& gender) { return genderTypeLabel(gender, u"Keine Angabe"_s); },
                     .onChanged = [onGender](const std::optional<GenderType>& gender) {
                         if (onGender)
                             onGender(gender);
                     },
                     .readOnly = read,
                     .onPrimary = true,
                     .onEdit = onEdit});
}

// The header

namespace {

// A round avatar: the picture covering the circle, or the initials on the secondary colour, inside a ring
// in the therapist's colour.
class TherapistAvatar final : public QWidget {
public:
    TherapistAvatar(const Therapist& therapist, QColor ring, int size, QWidget* parent = nullptr)
        : QWidget(parent), ring_(std::move(ring)), initials_(TherapistHeader::initials(therapist)), size_(size)
    {
        setFixedSize(size, size);
        if (therapist.imageUrl && !therapist.imageUrl->isEmpty()) {
            // The ring is 3 pixels wide on each side. The header's size of 58 gives a picture of
            // 52 with a corner radius of 26, which makes it a circle.
            const int inner = size - 6;
            // While the picture loads or if it fails, blank widgets stand in for it, so the
            // initials painted beneath remain visible.
            auto* picture = new SupabaseImage(*therapist.imageUrl,
                                              {.width = inner,
                                               .height = inner,
                                               .fit = ImageFit::cover,
                                               .placeholder = [] { return new QWidget; },
                                               .errorBuilder = [](const QString&) { return new QWidget; },
                                               .borderRadius = inner / 2.0},
                                              this);
            picture->setGeometry(3, 3, inner, inner);
            picture_ = picture;
        }
    }

protected:
    // Paints from back to front: the full circle in the ring colour, a circle 3 pixels smaller
    // over it, then the initials. The picture is a child widget and so covers the initials without
    // any test here.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ring_);
        p.drawEllipse(rect());
        p.setBrush(ThemeHelpers::secondaryColor());
        p.drawEllipse(QRectF(rect()).adjusted(3, 3, -3, -3));
        QFont font = ThemeHelpers::titleMedium().font;
        // The text grows with the avatar: a size of 58 gives 18.56, cut to 18 pixels.
        font.setPixelSize(int(size_ * 0.32));
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(ThemeHelpers::onSecondary());
        p.drawText(rect(), Qt::AlignCenter, initials_);
    }

private:
    QColor ring_;
    QString initials_;
    int size_;
    QWidget* picture_ = nullptr;
};

// Hands a click to `onTap`.
class Tappable final : public QObject {
public:
    // The filter is a child of its target and is deleted with it, so the creator needs to keep no
    // pointer. onTap must not be empty, since it is called without a test.
    Tappable(QWidget* target, std::function<void()> onTap) : QObject(target), onTap_(std::move(onTap))
    {
        target->installEventFilter(this);
        target->setCursor(Qt::PointingHandCursor);
        // Lets clicks on the picture pass through to the target, where the filter is installed.
        // Only children that exist by now are reached, so the target has to be fully built first.
        for (QWidget* child : target->findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            onTap_();
            // Returning true ends the handling of the release here; other events go on to the
            // target as usual.
            return true;
        }
        return false;
    }

private:
    std::function<void()> onTap_;
};

} // namespace

// Ignores case and surrounding spaces, so " Weiblich " reads as female. A missing or unknown text
// gives false, which leads roleTooltip to the masculine form.
bool TherapistHeader::readsFemale(const std::optional<QString>& gender)
{
    const QString text = gender.value_or(QString()).trimmed().toLower();
    return text == u"female"_s || text == u"weiblich"_s || text == u"frau"_s;
}

QString TherapistHeader::roleTooltip(const std::optional<QString>& gender)
{
    return readsFemale(gender) ? u"Rolle der Therapeutin"_s : u"Rolle des Therapeuten"_s;
}

QString TherapistHeader::initials(const Therapist& therapist)
{
    return therapistInitials(therapist);
}

// Lays out the avatar on the left and the name above the role pills on the right. The values are
// not kept as a whole, so showing changed ones takes a new header.
TherapistHeader::TherapistHeader(Values values, std::function<void()> onAvatarTap, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"TherapistHeader"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(16);
    avatar_ = new TherapistAvatar(values.therapist, values.color, 58);
    // Without a callback no filter is installed, and the avatar shows no pointing hand.
    if (onAvatarTap)
        new Tappable(avatar_, std::move(onAvatarTap));
    row->addWidget(avatar_, 0, Qt::AlignVCenter);

    auto* texts = new QWidget;
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* name = new TextTitleLarge(values.therapist.formattedName(), {.maxLines = 1, .color = ThemeHelpers::onPrimary()});
    column->addWidget(name);
    auto* pills = new QHBoxLayout;
    pills->setSpacing(8);
    // The pills take the feminine forms for a therapist whose stored gender reads as female.
    const bool female = genderTypeFromValue(values.therapist.gender) == GenderType::female;
    // The tooltip decides by readsFemale, the pill labels by genderTypeFromValue. Whoever changes
    // which texts count as female has to look at both, or label and tooltip may disagree.
    pillTooltip_ = roleTooltip(values.therapist.gender);
    // Going through the full role list and not through the therapist's own roles keeps the pills
    // in the same order for every therapist.
    for (const TherapistRole role : allTherapistRoles()) {
        if (!values.roles.contains(role))
            continue;
        const QString label = roleLabel(role, female);
        // Kept alongside the widgets, in the same order as the pills are shown.
        pillLabels_ << label;
        pills->addWidget(new StatusPill(label, ThemeHelpers::statusTeal(), {.tooltip = pillTooltip_, .icon = therapistRoleSymbol(role)}));
    }
    // The stretch takes up the spare width, so the pills stay together on the left.
    pills->addStretch();
    column->addLayout(pills);
    row->addWidget(texts, 1);
}

} // namespace therapist_detail
