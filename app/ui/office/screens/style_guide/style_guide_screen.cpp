/*
 * Builds a scrollable reference page out of the live theme values and the real kit widgets, so
 * colours, sizes and components shown here follow the code they document. The screen's constructor
 * does the work in one pass: it fills a single column with titled Sections, notes each of them in
 * blocks_, and hands the column through a scroll area to a DetailScreen. The helpers in the
 * anonymous namespace return widgets without a parent, which are adopted once a layout installed
 * on a widget takes them. The order of the group() calls is both the order on the page and the
 * order blockTitles() reports. The usage counts are literal strings, so they change only by hand.
 */
#include "app/ui/office/screens/style_guide/style_guide_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/data/entities/therapist.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/bars/bar_bottom_blurred.h"
#include "app/ui/shared/views/bars/detail_tabs.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/layout/practice_size.h"
#include "app/ui/shared/views/layout/wrap_layout.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/section_parts.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"

using namespace Qt::StringLiterals;

namespace {

// Icons for the block headings: kStar goes to the intro card, the others each to one group() call
// in the screen's constructor.
constexpr Symbol kPalette{0xE40A};
constexpr Symbol kSpace{0xE256};
constexpr Symbol kRounded{0xE920}; // rounded corner
constexpr Symbol kType{0xE264};
constexpr Symbol kButton{0xE8F6};
constexpr Symbol kField{0xE262};
constexpr Symbol kPill{0xE892};
constexpr Symbol kLayers{0xE53B};
constexpr Symbol kStar{0xE838};

// Turns a layout into a widget, for places that take a QWidget*. Installing the layout also makes
// the new widget the parent of what the layout already holds, so callers can fill the layout first
// and wrap it last. The result has no parent yet and must be put into another layout.
QWidget* box(QLayout* layout)
{
    auto* widget = new QWidget;
    widget->setLayout(layout);
    return widget;
}

// The margins are cleared because Qt would otherwise take them from the platform style, and nested
// columns would add up to uneven insets.
QVBoxLayout* column(int spacing = 0)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The name of a component beside its count.
QWidget* label(const QString& name, const QString& count)
{
    // The name takes the stretch, so the badge stays at its own size at the right end of the row.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new TextBodyMedium(name, {}, {.weight = 600}), 1);
    row->addWidget(new StyleGuideCountBadge(count));
    return box(row);
}

// A labelled example: the label, 6 apart, then the example, with 8 above and below.
QWidget* example(const QString& name, const QString& count, QWidget* sample)
{
    auto* layout = column(6);
    // Replaces the zero margins set by column(): two examples in a row thus have 8 + 8 = 16
    // between them, without any spacing in the outer column.
    layout->setContentsMargins(0, 8, 0, 8);
    layout->addWidget(label(name, count));
    // Left alignment keeps the sample at its preferred width instead of stretching it across the
    // card. Samples that would come out too narrow this way get a minimum width from the caller.
    layout->addWidget(sample, 0, Qt::AlignLeft);
    return box(layout);
}

// A colour swatch: 150 × 64 with its name and count.
class Swatch final : public QWidget {
public:
    Swatch(QString name, QColor color, QString count) : name_(std::move(name)), color_(std::move(color)), count_(std::move(count))
    {
        setFixedSize(150, 64);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Qt alpha runs from 0 to 255, and the cast cuts off the fraction: 0.18 * 255 = 45.9
        // becomes 45.
        painter.setPen(QPen(ThemeHelpers::withAlpha(ThemeHelpers::onPrimary(), int(0.18 * 255)), 1));
        painter.setBrush(color_);
        // A pen of width 1 is centred on its path, so the half-pixel inset keeps the whole outline
        // inside the widget; without it the outer half would be clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        // Picks a readable text colour from the HSL lightness, the mean of the largest and
        // smallest channel. For (200, 180, 120) that is 160 / 255 = 0.63, above 0.6, so the text
        // is black; exactly 0.6 or less gives white.
        const QColor text = color_.lightnessF() > 0.6 ? QColor(Qt::black) : QColor(Qt::white);
        painter.setPen(text);
        painter.setFont(ThemeHelpers::bodySmall().font);
        // Both texts are drawn into the same 134 × 48 area but anchored to opposite corners, count
        // at the top right and name at the bottom left, which keeps them on separate lines.
        const QRect inner = rect().adjusted(8, 8, -8, -8);
        painter.drawText(inner, Qt::AlignRight | Qt::AlignTop, count_);
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignBottom, name_);
    }

private:
    QString name_;
    QColor color_;
    QString count_;
};

// A bar as long as a spacing token.
class LengthBar final : public QWidget {
public:
    // The lower bound of 1 keeps a token of 0 visible as a thin mark. Because the widget's size is
    // the bar, painting only has to fill its rectangle.
    explicit LengthBar(int length) : length_(length) { setFixedSize(std::max(length, 1), 8); }

protected:
    // The painter is a temporary that ends with this statement, so it is closed before the event
    // handler returns, as Qt requires.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ThemeHelpers::tertiary()); }

private:
    int length_;
};

// A box with rounded corners of a radius token.
class RadiusBox final : public QWidget {
public:
    RadiusBox(QString name, int radius, QString count) : name_(std::move(name)), radius_(radius), count_(std::move(count))
    {
        setFixedSize(110, 88);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ThemeHelpers::white(0.15));
        // The box is 88 high, so radii up to 44 show as they are; beyond that the upper and lower
        // corners would meet and larger tokens would look alike vertically.
        painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
        painter.setPen(ThemeHelpers::onPrimary());
        painter.setFont(ThemeHelpers::bodySmall().font);
        // Each arg() call fills the lowest-numbered marker still left, so name, radius and count
        // land on lines one to three in call order. A name that itself contained a marker such as
        // %1 would upset that order.
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter,
                         u"%1\n%2px\n%3"_s.arg(name_).arg(radius_).arg(count_));
    }

private:
    QString name_;
    int radius_;
    QString count_;
};

// The widgets are added while the flow layout has no parent widget; box() then installs the layout
// and thereby adopts all of them.
QWidget* wrap(const QList<QWidget*>& widgets)
{
    auto* flow = new WrapLayout(nullptr, 8, 8);
    for (QWidget* widget : widgets)
        flow->addWidget(widget);
    return box(flow);
}

} // namespace

// The text is kept beside the label child so that text() can return it without asking the child.
// The margins are what makes the painted badge larger than its text: 8 on each side, 2 above and
// below.
StyleGuideCountBadge::StyleGuideCountBadge(const QString& text, QWidget* parent) : QWidget(parent), text_(text)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->addWidget(new TextBodySmall(text));
    // With a fixed policy the badge stays at its size hint; otherwise a row with spare width or
    // height could stretch the painted background.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Paints only the background. The label is a child widget, and Qt paints children after their
// parent, so the text ends up on top.
void StyleGuideCountBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // 0.15 * 255 = 38.25, cut to an alpha of 38.
    painter.setBrush(ThemeHelpers::withAlpha(ThemeHelpers::onPrimary(), int(0.15 * 255)));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

StyleGuideIntro::StyleGuideIntro(QWidget* parent) : QWidget(parent)
{
    auto* text = new TextBodyMedium(
        u"Die Bausteine stehen in der Reihenfolge des Atomic Design: Atome (Farben, Abstände, Radien, Texte), "
        u"daraus Moleküle (Buttons, Eingabefelder) und daraus Organismen (Sections, Tab-Menü, Bottom-Bar). "
        u"Die Zahlen hinter den Einträgen sind eine manuelle Momentaufnahme, wie oft ein Baustein in der App "
        u"verwendet wird."_s);
    // The padding sits in a widget of its own inside the Section, the same construction as in the
    // screen's group() helper, so the intro lines up with the blocks below it.
    auto* padded = new QWidget;
    auto* paddedLayout = new QVBoxLayout(padded);
    paddedLayout->setContentsMargins(PracticeSize::m, PracticeSize::m, PracticeSize::m, PracticeSize::m);
    paddedLayout->addWidget(text);
    // Kept as a member because the screen enters this Section, not the surrounding intro widget,
    // into its list of blocks.
    section_ = new Section(padded, {.title = u"Design System"_s, .icon = kStar,
                                    .subtitle = u"Atomic Design · aktueller Stand"_s});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section_);
}

StyleGuideTypeRow::StyleGuideTypeRow(const QString& name, const QString& count, QWidget* sample, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    // Automatic spacing is off, so the only gap in the row is the explicit 8 between badge and
    // sample.
    row->setSpacing(0);
    row->addWidget(new TextBodySmall(name), 1);
    row->addWidget(new StyleGuideCountBadge(count));
    row->addSpacing(8);
    // Stretch 2 against the name's 1 shares out the width left after badge and gap: with 300 to
    // spare the name gets 100 and the sample 200, unless a minimum width demands more. Equal
    // shares let the samples of different rows start at about the same place.
    row->addWidget(sample, 2);
}

StyleGuideScreen::StyleGuideScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StyleGuideScreen"));
    auto* blocks = column(PracticeSize::m);
    // The detail screen already starts its content under its toolbar.
    blocks->setContentsMargins(16, 16, 16, 100);

    // Adds one block: the content is padded, put into a Section, and the Section goes into blocks_
    // and the page column together. Blocks added around this helper would be missing from
    // blockTitles() unless they are also appended by hand, as the intro is.
    const auto group = [this, blocks](const QString& title, const QString& subtitle, Symbol icon, QWidget* content) {
        auto* padded = new QWidget;
        auto* layout = new QVBoxLayout(padded);
        layout->setContentsMargins(PracticeSize::m, PracticeSize::m, PracticeSize::m, PracticeSize::m);
        layout->addWidget(content);
        auto* section = new Section(padded, {.title = title, .icon = icon, .subtitle = subtitle});
        blocks_.append(section);
        blocks->addWidget(section);
    };

    auto* intro = new StyleGuideIntro;
    // The intro brings its own Section, so it is recorded here directly. It has to come before the
    // first group() call for the titles to match the page from top to bottom.
    blocks_.append(intro->section());
    blocks->addWidget(intro);

    // Colours.
    QList<QWidget*> swatches{
        new Swatch(u"primaryColor"_s, ThemeHelpers::primaryColor(), u"×412"_s),
        new Swatch(u"primaryContainer"_s, ThemeHelpers::primaryContainer(), u"×38"_s),
        new Swatch(u"secondaryColor"_s, ThemeHelpers::secondaryColor(), u"×203"_s),
        new Swatch(u"tertiary (gelb)"_s, ThemeHelpers::tertiary(), u"×57"_s),
        new Swatch(u"error"_s, ThemeHelpers::error(), u"×44"_s),
        new Swatch(u"onSurface"_s, ThemeHelpers::onSurface(), u"×26"_s),
        new Swatch(u"outline"_s, ThemeHelpers::outline(), u"×19"_s),
        new Swatch(u"outlineVariant"_s, ThemeHelpers::outlineVariant(), u"×9"_s),
    };
    QList<QWidget*> therapistColours;
    // The colours are read through Therapist itself, so the swatches show exactly what getColor()
    // yields for the indices 0 to 9. The names count from 1: index 0 is "Farbe 1", index 9 is
    // "Farbe 10".
    for (int index = 0; index < 10; ++index) {
        Therapist therapist;
        therapist.color = index;
        // The empty count leaves the swatch's top right corner blank; the usage count for the
        // whole set stands in the label above it.
        therapistColours << new Swatch(u"Farbe %1"_s.arg(index + 1), therapist.getColor(), QString());
    }
    auto* colours = column(8);
    colours->addWidget(wrap(swatches));
    colours->addWidget(label(u"Therapeutenfarben"_s, u"×29"_s));
    colours->addWidget(wrap(therapistColours));
    colours->addWidget(label(u"dunkel"_s, u"×11"_s));
    colours->addWidget(wrap({new Swatch(u"darkCard"_s, ThemeHelpers::darkCard(), u"×11"_s)}));
    group(u"Farben"_s, u"Atome · Theme-Farbpalette (mit Verwendungen)"_s, kPalette, box(colours));

    // Spacing.
    const std::pair<const char*, int> sizes[] = {
        {"xxxs", PracticeSize::xxxs}, {"xxs / xs", PracticeSize::xs}, {"s", PracticeSize::s},   {"sm", PracticeSize::sm},
        {"m", PracticeSize::m},       {"ml", PracticeSize::ml},       {"l", PracticeSize::l},   {"xl", PracticeSize::xl},
        {"xxl", PracticeSize::xxl},   {"xxxl", PracticeSize::xxxl},
    };
    auto* spacing = new QGridLayout;
    spacing->setContentsMargins(0, 0, 0, 0);
    spacing->setHorizontalSpacing(16);
    spacing->setVerticalSpacing(6);
    int row = 0;
    for (const auto& [name, value] : sizes) {
        // The number in brackets comes from the constant itself, so label and bar cannot disagree
        // when a token changes.
        spacing->addWidget(new TextBodySmall(u"%1 (%2)"_s.arg(QString::fromLatin1(name)).arg(value)), row, 0);
        // Without an alignment the grid would give the bar the whole cell to sit in; left
        // alignment makes the bars share one starting edge, so their lengths can be compared.
        spacing->addWidget(new LengthBar(value), row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        ++row;
    }
    // Leaves the spare width to the bar column, so the names stay as narrow as their longest entry
    // and the bars begin right after them.
    spacing->setColumnStretch(1, 1);
    group(u"Abstände"_s, u"PracticeSize · 4px-Raster"_s, kSpace, box(spacing));

    // Radii.
    group(u"Radien"_s, u"PracticeBorderRadius (mit Verwendungen)"_s, kRounded,
          wrap({new RadiusBox(u"xs"_s, PracticeBorderRadius::xs, u"×6"_s),
                new RadiusBox(u"s"_s, PracticeBorderRadius::s, u"×41"_s),
                new RadiusBox(u"m"_s, PracticeBorderRadius::m, u"×63"_s),
                new RadiusBox(u"ml"_s, PracticeBorderRadius::ml, u"×7"_s),
                new RadiusBox(u"l"_s, PracticeBorderRadius::l, u"×35"_s),
                new RadiusBox(u"xl"_s, PracticeBorderRadius::xl, u"×12"_s),
                new RadiusBox(u"xxl"_s, PracticeBorderRadius::xxl, u"×4"_s)}));

    // Typography.
    auto* type = column();
    // Each sample is an instance of the component named beside it, so a change to a text style
    // shows up here without an edit. The names are plain strings and have to be renamed by hand.
    type->addWidget(new StyleGuideTypeRow(u"TextDisplayMedium"_s, u"×2"_s, new TextDisplayMedium(u"Display"_s)));
    type->addWidget(new StyleGuideTypeRow(u"TextTitleLarge"_s, u"×49"_s, new TextTitleLarge(u"Title Large"_s)));
    type->addWidget(new StyleGuideTypeRow(u"TextTitleMedium"_s, u"×54"_s, new TextTitleMedium(u"Title Medium"_s)));
    type->addWidget(new StyleGuideTypeRow(u"TextTitleSmall"_s, u"×15"_s, new TextTitleSmall(u"Title Small"_s)));
    type->addWidget(new StyleGuideTypeRow(u"TextBodyLarge"_s, u"×23"_s, new TextBodyLarge(u"Body Large"_s)));
    type->addWidget(new StyleGuideTypeRow(u"TextBodyMedium"_s, u"×187"_s, new TextBodyMedium(u"Body Medium"_s)));
    type->addWidget(new StyleGuideTypeRow(u"TextBodySmall"_s, u"×96"_s, new TextBodySmall(u"Body Small"_s)));
    group(u"Typografie"_s, u"Text-Komponenten"_s, kType, box(type));

    // Buttons.
    auto* buttons = column();
    // The samples on this page get empty handlers: they can be pressed, but nothing happens.
    buttons->addWidget(example(u"ButtonPrimary"_s, u"×55"_s,
                               new ButtonPrimary(u"Primär"_s, {.onPressed = [] {}, .icon = Symbols::check})));
    buttons->addWidget(example(u"ButtonPrimaryOutlined"_s, u"×29"_s,
                               new ButtonOutlined(u"Outlined"_s, {.onPressed = [] {}, .icon = Symbols::edit})));
    buttons->addWidget(example(u"ButtonSecondary"_s, u"×30"_s,
                               new ButtonSecondary(u"Sekundär"_s, {.onPressed = [] {}, .icon = Symbols::add})));
    // The secondary outlined look is no class of its own: it is ButtonOutlined again, told apart
    // only by the outline colour passed in.
    buttons->addWidget(example(u"ButtonSecondaryOutlined"_s, u"×12"_s,
                               new ButtonOutlined(u"Sekundär Outlined"_s,
                                                  {.onPressed = [] {}, .outlineColor = ThemeHelpers::secondaryColor(),
                                                   .icon = Symbols::close})));
    group(u"Buttons"_s, u"Moleküle"_s, kButton, box(buttons));

    // Fields.
    auto* fields = column();
    auto* field = new FieldText({.label = u"Beispiel"_s, .initialValue = u"Wert"_s});
    // example() lays its sample out at the preferred width, so this floor of 280 keeps the field
    // at a realistic size.
    field->setMinimumWidth(280);
    fields->addWidget(example(u"FieldText"_s, u"×119"_s, field));
    fields->addWidget(example(u"SectionReadField"_s, u"×32"_s, new SectionReadField(u"Telefon"_s, u"030 1234567"_s)));
    // The empty value is deliberate input: it shows how the read field presents missing data.
    fields->addWidget(example(u"SectionReadField (leer)"_s, u"×32"_s, new SectionReadField(u"E-Mail"_s, QString())));
    group(u"Eingabefelder"_s, u"Moleküle"_s, kField, box(fields));

    // Pills and states.
    auto* pills = column();
    auto* pillRow = new QHBoxLayout;
    pillRow->setContentsMargins(0, 0, 0, 0);
    pillRow->setSpacing(8);
    pillRow->addWidget(new StatusPill(u"Gefüllt"_s, ThemeHelpers::statusGreen()));
    pillRow->addWidget(new StatusPill(u"Outline"_s, ThemeHelpers::statusTeal(), {.outlined = true}));
    // Takes up any extra width at the end, so the pills stay together on the left.
    pillRow->addStretch();
    pills->addWidget(example(u"StatusPill"_s, u"×14"_s, box(pillRow)));
    pills->addWidget(example(u"TextEmptyList"_s, u"×32"_s, new TextEmptyList(u"Keine Einträge"_s, Symbols::inbox)));
    pills->addWidget(example(u"TextEmptyListOnPrimary"_s, u"×4"_s,
                             new TextEmptyListOnPrimary(u"Keine Einträge"_s, Symbols::inbox)));
    group(u"Pills & Zustände"_s, u"Atome"_s, kPill, box(pills));

    // Organisms.
    auto* organisms = column();
    // Builds a sample Section with a line of text inside. Such samples are not entered in blocks_,
    // so their titles do not appear in blockTitles().
    const auto sectionSample = [](const QString& text, SectionOptions options) {
        auto* padded = new QWidget;
        auto* layout = new QVBoxLayout(padded);
        layout->setContentsMargins(PracticeSize::m, PracticeSize::m, PracticeSize::m, PracticeSize::m);
        // The text's dark flag is the opposite of the section's: a dark section needs light text.
        // It must be read here, before options is moved into the Section below.
        layout->addWidget(new TextBodyMedium(text, {.dark = !options.dark}));
        auto* section = new Section(padded, std::move(options));
        section->setMinimumWidth(320);
        return section;
    };
    organisms->addWidget(example(u"Section (dark = true, Standard)"_s, u"×71"_s,
                                 sectionSample(u"Inhalt einer dunklen Section"_s,
                                               {.title = u"Section"_s, .alpha = 150, .icon = Symbols::info,
                                                .subtitle = u"mit Icon und Untertitel"_s})));
    organisms->addWidget(example(u"Section (dark = false, Edit/Handlungsbedarf)"_s, u"×18"_s,
                                 sectionSample(u"Inhalt einer hellen Section"_s,
                                               {.title = u"Section hell"_s, .dark = false, .alpha = 215})));
    // Colour index 3 is the one shown further up as the swatch "Farbe 4".
    Therapist tinted;
    tinted.color = 3;
    organisms->addWidget(example(u"Section (color-Override, nur Therapeuten-Screen)"_s, u"×1"_s,
                                 sectionSample(u"Inhalt einer eingefärbten Section"_s,
                                               {.title = u"Section eingefärbt"_s, .backgroundColor = tinted.getColor()})));
    // The 3 has to match the number of entries given to the tab bar below. An entry with
    // std::nullopt carries no number, while "Termine" shows one with 2.
    auto* tabs = new TabController(3, 0, this);
    auto* tabBar = new DetailTabBar({{Symbols::info, u"Übersicht"_s, std::nullopt},
                                     {Symbols::calendar, u"Termine"_s, 2},
                                     {Symbols::mail, u"Nachrichten"_s, std::nullopt}},
                                    tabs);
    tabBar->setMinimumWidth(360);
    organisms->addWidget(example(u"DetailTabBar (Tab-Menü)"_s, u"×3"_s, tabBar));
    auto* bottomBar = new BarBottomBlurred({.a = {.label = u"Abbrechen"_s, .onPressed = [] {}},
                                            .primary = {.label = u"Speichern"_s, .onPressed = [] {}, .icon = Symbols::check},
                                            .hideBack = true});
    bottomBar->setMinimumWidth(360);
    organisms->addWidget(example(u"BarBottomBlurred (Bottom-Bar)"_s, u"×2"_s, bottomBar));
    group(u"Organismen"_s, u"Sections, Tab-Menü, Bottom-Bar"_s, kLayers, box(organisms));

    // Collects leftover height under the last block; on a tall window the blocks would otherwise
    // be spread apart or stretched.
    blocks->addStretch();
    auto* content = box(blocks);
    auto* scroll = new QScrollArea;
    // Lets the content follow the viewport's width, so the swatches can wrap anew on resize. Since
    // the horizontal bar is switched off, content whose minimum width exceeds the viewport is cut
    // off rather than scrolled.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // The page shows through; setWidget turned the content's own fill on.
    content->setAutoFillBackground(false);

    // Scrolling is turned off in the detail screen because the content passed in is already a
    // scroll area; two nested ones would compete for the wheel.
    detail_ = new DetailScreen(u"style_guide"_s, u"Style Guide"_s, scroll, {.scrollable = false});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(detail_);
}

// Reads the titles from the Sections at the time of the call. A Section without a title
// contributes an empty string instead of being skipped, so position n in the list remains block n;
// as built, there are nine entries, the intro and eight groups.
QStringList StyleGuideScreen::blockTitles() const
{
    QStringList titles;
    for (const Section* section : blocks_)
        titles << section->options().title.value_or(QString());
    return titles;
}
