/*
 * Free functions build these pieces as widgets without a parent; the layout that later takes one
 * in becomes responsible for it, so a page nests calls and hands over only the outermost box.
 * Whatever is tinted gets its colour from primaryAt, which TintedIcon and TintedBox call while
 * painting, so a repaint picks up the theme's current colour. tintedRow combines the two with a
 * column of texts and is the building block of lists such as the summary. The last functions work
 * without widgets and turn a therapist entry into display text, leaving out what is not filled in.
 */
#pragma once

// The small pieces the wizard's pages share: tinted boxes and icons, columns and rows, labels, chips and the
// texts of a therapist entry.

#include <functional>
#include <optional>

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWidget>

#include "app/data/services/onboarding/onboarding_state.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/wizard/wizard_choice_chip.h"
#include "platform/time/scheduler.h"

namespace onboarding_parts {

using namespace Qt::StringLiterals;


// A name stands for a topic, not for one place: kPractice and kBilling, for example, head their
// own pages and also mark rows on the welcome and summary pages. Changing a code point here
// changes the symbol in all those places together.
inline constexpr Symbol kWelcome{0xE766, SymbolStyle::rounded};     // waving hand
inline constexpr Symbol kPrivacy{0xE9E0, SymbolStyle::rounded};     // shield
inline constexpr Symbol kStart{0xEB9B, SymbolStyle::rounded};       // rocket
inline constexpr Symbol kPractice{0xEA12, SymbolStyle::rounded};    // storefront
inline constexpr Symbol kSalutation{0xE91F, SymbolStyle::rounded};  // speaking person
inline constexpr Symbol kBilling{0xEF6E, SymbolStyle::rounded};     // receipt
inline constexpr Symbol kDeadlines{0xE855, SymbolStyle::rounded};   // alarm clock
inline constexpr Symbol kDuration{0xE425, SymbolStyle::rounded};    // timer
inline constexpr Symbol kSlots{0xE9B0, SymbolStyle::rounded};       // grid
inline constexpr Symbol kTeam{0xF233, SymbolStyle::rounded};        // group
inline constexpr Symbol kTherapist{0xE7FE, SymbolStyle::rounded};   // person with plus
inline constexpr Symbol kHours{0xE8B5, SymbolStyle::rounded};       // clock
inline constexpr Symbol kPin{0xE897, SymbolStyle::rounded};         // lock
inline constexpr Symbol kImport{0xE9FC, SymbolStyle::rounded};      // file upload
inline constexpr Symbol kCalendar{0xEBCC, SymbolStyle::rounded};    // month calendar
inline constexpr Symbol kBank{0xE84F, SymbolStyle::rounded};        // bank building
inline constexpr Symbol kDomain{0xE0E6, SymbolStyle::rounded};      // at sign
inline constexpr Symbol kDone{0xEA65, SymbolStyle::rounded};        // celebration
inline constexpr Symbol kPerson{0xE7FD, SymbolStyle::rounded};
inline constexpr Symbol kPeople{0xE7EF, SymbolStyle::rounded};
inline constexpr Symbol kDemo{0xE1C4, SymbolStyle::rounded};        // play
inline constexpr Symbol kOwn{0xE745, SymbolStyle::rounded};         // note with pen
inline constexpr Symbol kWallet{0xE850, SymbolStyle::rounded};
inline constexpr Symbol kHealth{0xE1D5, SymbolStyle::rounded};
inline constexpr Symbol kHourglass{0xEA5C, SymbolStyle::rounded};
inline constexpr Symbol kHistory{0xE889, SymbolStyle::rounded};
inline constexpr Symbol kTune{0xE429, SymbolStyle::rounded};
inline constexpr Symbol kDelete{0xE872, SymbolStyle::rounded};

// The primary colour at `share` of full strength.
inline QColor primaryAt(qreal share)
{
    // The share runs from 0 to 1 and becomes an alpha from 0 to 255, rounded to the nearest step:
    // 0.05 gives 12.75 and so 13, 0.18 gives 45.9 and so 46.
    return ThemeHelpers::withAlpha(ThemeHelpers::primaryColor(), qRound(255 * share));
}

// A square with rounded corners in a light primary tint and the symbol in the primary colour.
class TintedIcon final : public QWidget {
public:
    // The widget is fixed to size × size, so a layout can move but not stretch it; iconSize
    // applies to the symbol alone and is chosen to leave a margin, such as 22 in a square of 40.
    TintedIcon(Symbol icon, int size, int iconSize) : icon_(icon), iconSize_(iconSize) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(shape, primaryAt(0.10));
        // Drawn after the fill, since the tint would otherwise lie over the symbol.
        PracticeIcon::paint(painter, QRectF(rect()), icon_, iconSize_, ThemeHelpers::primaryColor());
    }

private:
    Symbol icon_;
    int iconSize_;
};

// A box filled with a light primary tint, rounded and optionally bordered.
class TintedBox final : public QWidget {
public:
    // Both fill and border are shares for primaryAt; std::nullopt as the border leaves the outline
    // out altogether.
    TintedBox(qreal fill, std::optional<qreal> border, int radius) : fill_(fill), border_(border), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // A pen of width 1 is centred on its path. Half a pixel inwards, the line covers exactly
        // one row of pixels; on the widget's edge, half of it would be cut off and the rest would
        // look blurred.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
        painter.fillPath(shape, primaryAt(fill_));
        if (border_) {
            painter.setPen(QPen(primaryAt(*border_), 1));
            painter.drawPath(shape);
        }
    }

private:
    qreal fill_;
    std::optional<qreal> border_;
    int radius_;
};

// addWidget makes the box the parent of each child, so deleting the box deletes them too. The box
// itself has no parent until the caller places it; an empty list gives an empty box.
inline QWidget* column(const QList<QWidget*>& children, int spacing)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* child : children)
        layout->addWidget(child);
    return box;
}

// The number beside each child is its stretch: {street, 3} and {number, 1} share the width left
// after the spacing at about 3 to 1. Top alignment keeps the upper edges level when the children
// differ in height.
inline QWidget* row(const QList<std::pair<QWidget*, int>>& children, int spacing)
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (const auto& [child, stretch] : children)
        layout->addWidget(child, stretch, Qt::AlignTop);
    return box;
}

// An information row: the small symbol and a note in the body-small style.
inline QWidget* infoRow(const QString& text)
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* symbol = new QLabel;
    symbol->setFont(ThemeHelpers::symbolFont(SymbolStyle::rounded, 18));
    // The symbol is drawn as text, so its code point becomes a string. The length 1 is required
    // because a single code point has no terminating zero to stop at.
    symbol->setText(QString::fromUcs4(&Symbols::info.codePoint, 1));
    symbol->setStyleSheet(u"color: %1"_s.arg(ThemeHelpers::primaryColor().name()));
    layout->addWidget(symbol, 0, Qt::AlignTop);
    // Stretch 1 gives the note the rest of the width, while the symbol keeps its own.
    layout->addWidget(new TextBodySmall(text, {.dark = true}), 1);
    return box;
}

// A label over a small group of inputs.
inline QWidget* groupLabel(const QString& text)
{
    return new TextBodySmall(text, {.dark = true, .color = ThemeHelpers::withAlpha(ThemeHelpers::onPrimaryContainer(),
                                                                                    qRound(255 * 0.7))},
                             QFont::DemiBold);
}

// A tinted row: the symbol in its square, a title (or label) and a line of text under it.
inline QWidget* tintedRow(Symbol icon, QWidget* top, QWidget* bottom)
{
    auto* box = new TintedBox(0.05, std::nullopt, 14);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(12);
    layout->addWidget(new TintedIcon(icon, 40, 22), 0, Qt::AlignVCenter);
    // The caller decides which line leads: the welcome page passes a title over a small text, the
    // summary a small label over its value.
    auto* texts = column({top, bottom}, 2);
    layout->addWidget(texts, 1, Qt::AlignVCenter);
    return box;
}

// One text serves as label, object name and accessible name, so rewording a chip also changes the
// name it is found by.
inline WizardChoiceChip* namedChip(const QString& text, bool selected, std::function<void()> onTap, Scheduler& scheduler)
{
    auto* chip = new WizardChoiceChip(text, selected, std::move(onTap), scheduler);
    chip->setObjectName(text);
    chip->setAccessibleName(text);
    return chip;
}
inline QString therapistName(const OnboardingTherapist& therapist)
{
    // Trimming removes the joining space when a part is missing: "Anna" without a last name gives
    // "Anna", and two empty names give an empty string.
    return (therapist.firstName + u' ' + therapist.lastName).trimmed();
}

inline QString roleLabel(TherapistRole role)
{
    switch (role) {
    case TherapistRole::physiotherapist: return u"Physiotherapeut"_s;
    case TherapistRole::heilpraktiker: return u"Heilpraktiker"_s;
    case TherapistRole::sportTherapist: return u"Sporttherapeut"_s;
    }
    // Reached when the value matches no case. The switch has no default, so a compiler can warn
    // about a role added without a label.
    return {};
}

// A female entry with two roles reads "Weiblich · Physiotherapeut, Heilpraktiker". A gender other
// than the two tested adds no part, and an entry with neither gender nor roles gives an empty
// string.
inline QString therapistDetails(const OnboardingTherapist& therapist)
{
    QStringList parts;
    if (therapist.gender == GenderType::male)
        parts << u"Männlich"_s;
    else if (therapist.gender == GenderType::female)
        parts << u"Weiblich"_s;
    QStringList roles;
    for (TherapistRole role : therapist.roles)
        roles << roleLabel(role);
    // Without this check an empty role list would add an empty part and leave a dangling " · "
    // after the gender.
    if (!roles.isEmpty())
        parts << roles.join(u", "_s);
    return parts.join(u" · "_s);
}

} // namespace onboarding_parts
