// Builds every widget of the kit with only its required parameters, in sheets by kind, and saves each
// sheet as a picture under the build's tests/screenshots/kit/ for a person to look at.

#include <functional>
#include <memory>
#include <optional>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>
#include <QRawFont>
#include <QScrollArea>
#include <QTest>
#include <QTransform>
#include <gtest/gtest.h>

#include "app/data/services/sync/sync_progress_service.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/button_disabled_hint.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/dot_badge.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/chrome/brand.h"
#include "app/ui/shared/views/chrome/legal_texts.h"
#include "app/ui/shared/views/chrome/profile_info.h"
#include "app/ui/shared/views/chrome/sync_overlay.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"
#include "app/ui/shared/views/chrome/tooltip_if_overflowing.h"
#include "app/ui/shared/views/controls/checkbox_default.h"
#include "app/ui/shared/views/controls/chips_row.h"
#include "app/ui/shared/views/controls/choice_check_tile.h"
#include "app/ui/shared/views/controls/filter_chips_bar.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/controls/yes_no_segmented.h"
#include "app/ui/shared/views/dialogs/appointment_status_dialog.h"
#include "app/ui/shared/views/dialogs/dialog_text_input.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/documents/practice_document_paper.h"
#include "app/ui/shared/views/documents/practice_documents.h"
#include "app/ui/shared/views/errors/boot_error_app.h"
#include "app/ui/shared/views/errors/build_error_view.h"
#include "app/ui/shared/views/fields/editable_drop_down.h"
#include "app/ui/shared/views/fields/editable_drop_down_multi_select.h"
#include "app/ui/shared/views/fields/editable_text_field.h"
#include "app/ui/shared/views/fields/field_date.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/fields/field_drop_down_multi_select.h"
#include "app/ui/shared/views/fields/field_input.h"
#include "app/ui/shared/views/fields/field_multi_select_dialog.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/fields/field_pair_row.h"
#include "app/ui/shared/views/fields/field_select_dropdown.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/fields/field_therapist.h"
#include "app/ui/shared/views/fields/field_validation.h"
#include "app/ui/shared/views/fields/multi_select_dialog_content.h"
#include "app/ui/shared/views/fields/themed_date_picker.h"
#include "app/ui/shared/views/icons/icon_birthday.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/layout/align_box.h"
#include "app/ui/shared/views/layout/boxes.h"
#include "app/ui/shared/views/layout/expanded_tile_rows.h"
#include "app/ui/shared/views/layout/measure_size.h"
#include "app/ui/shared/views/layout/pad.h"
#include "app/ui/shared/views/layout/practice_rounded_l_shape.h"
#include "app/ui/shared/views/layout/read_to_end_list_view.h"
#include "app/ui/shared/views/layout/responsive_card_grid.h"
#include "app/ui/shared/views/layout/spacer_box.h"
#include "app/ui/shared/views/layout/system_ui_overlay_themed.h"
#include "app/ui/shared/views/pin/cooldown_builder.h"
#include "app/ui/shared/views/pin/pin_entry_dialog.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/section_filter_row.h"
#include "app/ui/shared/views/sections/section_parts.h"
#include "app/ui/shared/views/sections/shrinkable_table_section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "app/ui/shared/views/wizard/dns_record_card.h"
#include "app/ui/shared/views/wizard/drag_hold_haptics.h"
#include "app/ui/shared/views/wizard/form_qr_code.h"
#include "app/ui/shared/views/wizard/salutation_question_view.h"
#include "app/ui/shared/views/wizard/wizard_choice_card.h"
#include "app/ui/shared/views/wizard/wizard_choice_chip.h"
#include "app/ui/shared/views/wizard/wizard_progress_bar.h"
#include "app/ui/shared/views/wizard/wizard_step_shell.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/views/kit_sheet.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;
using namespace kit_sheet;

namespace {

// The rounded chip shape, drawn.
class ShapeSample final : public QWidget {
public:
    // A plain QWidget has no size hint of its own, so without this a layout could give the drawn
    // shape no room.
    QSize sizeHint() const override { return {120, 32}; }

protected:
    // Draws an outline only, as no brush is set. The rectangle is inset by half a pixel because a
    // pen is centred on its path: on a width of 120 the path runs from 0.5 to 119.5, and the 1
    // pixel line covers exactly the first and the last pixel column. Without the inset, half of
    // the line would fall outside the widget.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ThemeHelpers::onPrimary(), 1));
        painter.drawPath(PracticeRoundedLShape::path(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
    }
};

// Draws one icon in black on white at 48 by 48 without showing a window, so that the font test can
// compare shapes pixel by pixel. The size is fixed, and the row and column limits in that test
// depend on it.
QImage renderSymbol(Symbol symbol)
{
    PracticeIcon icon(symbol, 48, ThemeHelpers::black());
    // The icon was never shown or laid out, so it has to be given its size before render() draws
    // it.
    icon.resize(48, 48);
    QImage image(48, 48, QImage::Format_ARGB32);
    // A new QImage has undefined pixels. The white fill makes each pixel the icon leaves alone
    // count as paper and not as ink.
    image.fill(ThemeHelpers::white());
    icon.render(&image);
    return image;
}

// Keeps the colour and the limit of 120 in one place, so that counts from different icons can be
// compared. The margin check at the end of the font test passes the same two values along with a
// region.
int inkOf(const QImage& image)
{
    return lumrik::test::countPixels(image, ThemeHelpers::black(), 120);
}

} // namespace

// Works in two stages. It first asks the font itself for its family and for two characters, then
// draws both chevrons and checks where their ink lies. The second stage is needed because a
// missing glyph still draws something, so counting ink alone would not notice it.
TEST(KitSheet, SymbolsComeFromTheBundledSymbolFont)
{
    // Must come first: the fonts requested below can only be found once they are registered, and
    // Qt would otherwise substitute another one.
    lumrik::test::registerKitFonts();
    const QFont font = ThemeHelpers::symbolFont(SymbolStyle::outlined, 48);
    // A QFont only records the family that was asked for, even when Qt falls back to a different
    // one. QRawFont::fromFont gives the font really chosen, so the name check below can fail as it
    // should.
    const QRawFont raw = QRawFont::fromFont(font);
    EXPECT_EQ(raw.familyName(), u"Material Symbols Outlined"_s);
    // This code point and the one checked next lie in Unicode's private use area, where an
    // ordinary text font normally has no glyph. Finding them is therefore good evidence of a
    // symbol font.
    EXPECT_TRUE(raw.supportsCharacter(char32_t(0xE5CB)));
    EXPECT_TRUE(QRawFont::fromFont(ThemeHelpers::symbolFont(SymbolStyle::rounded, 48)).supportsCharacter(char32_t(0xF0D3)));

    // A missing glyph draws a box, the same for both chevrons. The back chevron's tip is its leftmost ink
    // and lies at mid-height; its two ends are its rightmost ink, one high and one low. The forward one is
    // the other way round.
    const QImage back = renderSymbol(Symbols::arrowBack);
    const QImage forward = renderSymbol(Symbols::arrowForward);
    // A blank picture has no ink at all, so this rules out two empty images before their shapes
    // are examined.
    EXPECT_GT(inkOf(back), 40);
    EXPECT_NE(back, forward);
    // Walks the columns inwards from the chosen side and returns the rows holding dark pixels in
    // the first column that has any. With leftmost false, i = 0 looks at x = 47, i = 1 at x = 46,
    // and so on. Rows are added from top to bottom, so first() is the highest and last() the
    // lowest. An image without ink gives an empty list.
    const auto inkRows = [](const QImage& image, bool leftmost) {
        for (int i = 0; i < 48; ++i) {
            const int x = leftmost ? i : 47 - i;
            QList<int> rows;
            for (int y = 0; y < 48; ++y) {
                if (qGray(image.pixel(x, y)) < 128)
                    rows << y;
            }
            if (!rows.isEmpty())
                return rows;
        }
        return QList<int>();
    };
    // A tip keeps all its ink in rows 17 to 31, around the middle of the 48 rows. An empty list
    // fails, so an icon without ink cannot pass.
    const auto isTip = [](const QList<int>& rows) { return !rows.isEmpty() && rows.first() > 16 && rows.last() < 32; };
    // Ends reach above row 20 and below row 28. Ink at rows 12 and 36 passes. The side of a box
    // drawn from row 8 to 39 would pass too, which is why each chevron must also have a tip on its
    // other side.
    const auto isEnds = [](const QList<int>& rows) { return !rows.isEmpty() && rows.first() < 20 && rows.last() > 28; };
    // The four checks belong together: each chevron has its tip on one side and its ends on the
    // other, and the sides are swapped between the two. A box has the same upright edge left and
    // right, so it fails the tip check.
    EXPECT_TRUE(isTip(inkRows(back, true)));
    EXPECT_TRUE(isEnds(inkRows(back, false)));
    EXPECT_TRUE(isTip(inkRows(forward, false)));
    EXPECT_TRUE(isEnds(inkRows(forward, true)));
    // The ink sits in the middle of the icon's square, as a symbol does, not along its edges.
    EXPECT_EQ(lumrik::test::countPixels(back, ThemeHelpers::black(), 120, QRect(0, 0, 48, 6)), 0);
    back.save(screenshotDir() + u"/symbol_back.png"_s);
}

// Each add() pairs a caption that names the classes with one sample, or with several side by side
// in a row() or stacked in a column(). The order of the calls is the order of the samples, and
// save() comes after the last of them.
TEST(KitSheet, LayoutAndText)
{
    Sheet sheet(1100, 900);
    sheet.add(u"SpacerBox, HeightM, WidthL"_s, row({swatch(20), new SpacerBox(10, 10), new WidthL, swatch(20)}));
    sheet.add(u"Pad, PaddingM, PaddingHorizontalML"_s,
              row({new Pad(QMargins(4, 4, 4, 4), swatch()), new PaddingM(swatch()), new PaddingHorizontalML(swatch())}));
    // The same small swatch goes into four alignment boxes, so that only its position differs from
    // one to the next.
    sheet.add(u"AlignBox, AlignTopRight, AlignBottomCenter, AlignTopCenter"_s,
              row({new AlignBox(Qt::AlignCenter, swatch(20)), new AlignTopRight(swatch(20)), new AlignBottomCenter(swatch(20)),
                   new AlignTopCenter(swatch(20))}));
    // PracticeRoundedLShape supplies a painter path and is no widget, so ShapeSample draws it for
    // the sheet.
    sheet.add(u"PracticeRoundedLShape, CenteredBox, FillWidth, WebTopInset"_s,
              row({new ShapeSample, new CenteredBox(swatch(), 120), new FillWidth(swatch()), new WebTopInset(swatch())}));
    sheet.add(u"PracticeSafeArea, WindowControlsOverlay, MeasureSize"_s,
              row({new PracticeSafeArea(swatch()), new WindowControlsOverlay(swatch()), new MeasureSize(swatch(), {})}));
    sheet.add(u"expandedTileRows (5 tiles below 700)"_s,
              expandedTileRows({swatch(), swatch(), swatch(), swatch(), swatch()}));
    auto* grid = new ResponsiveCardGrid({swatch(), swatch(), swatch()}, 140);
    // Held below the height that the cards want, so the sheet shows the grid cut off, as the
    // caption says.
    grid->setMaximumHeight(120);
    sheet.add(u"ResponsiveCardGrid (cut)"_s, grid);
    auto* list = sheet.add(u"ReadToEndListView"_s,
                           new ReadToEndListView({new TextBodyMedium(u"Erster Absatz"_s), new TextBodyMedium(u"Zweiter"_s)},
                                                 QMargins(8, 8, 8, 8), {}));
    // 70 pixels less the 8 pixel margins above and below leave 54 for two paragraphs.
    list->setFixedHeight(70);
    // Given a fixed size of its own, so that the background belongs to a small sample and does not
    // spread over the sheet.
    sheet.add(u"SystemUiOverlayThemed"_s, new SystemUiOverlayThemed(swatch()))->setFixedSize(200, 160);
    sheet.add(u"TextDisplayMedium, TextTitleLarge"_s,
              column({new TextDisplayMedium(u"Anzeige"_s), new TextTitleLarge(u"Titel groß"_s)}));
    sheet.add(u"TextTitleMedium, TextTitleSmall, TextBodyLarge"_s,
              column({new TextTitleMedium(u"Titel mittel"_s), new TextTitleSmall(u"Titel klein"_s),
                      new TextBodyLarge(u"Fließtext groß"_s)}));
    // The two flags are opposites by design: dark = false makes the card light, and dark = true
    // makes a text dark enough to read on it. Texts placed on light cards elsewhere in these
    // sheets follow the same pairing.
    sheet.add(u"TextBodyMedium, TextBodySmall, dark on a light card"_s,
              new Section(column({new TextBodyMedium(u"Fließtext mittel"_s, {.dark = true}),
                                  new TextBodySmall(u"Fließtext klein"_s, {.dark = true}),
                                  new TextBodyMedium(u"Unterstrichen rot"_s,
                                                     {.color = ThemeHelpers::statusRed(),
                                                      .decoration = TextDecoration::underline})}),
                          {.padding = QMargins(16, 12, 16, 12), .dark = false}));
    auto* cut = sheet.add(u"maxLines 1"_s, new TextBodyMedium(u"Ein sehr langer Text, der nicht in eine Zeile passt"_s,
                                                            {.maxLines = 1}));
    // The sentence is far too long for 200 pixels. Without this limit the sheet could give it
    // enough width, and the cut at one line would not show.
    cut->setMaximumWidth(200);
    sheet.add(u"TextPageTitle, TextTableTitle"_s,
              column({new TextPageTitle(u"Patienten"_s), new TextTableTitle(u"Geburtsdatum"_s)}));
    // The first sample has a light card around it and the second has none, because
    // TextEmptyListOnPrimary is meant to stand straight on the dark page.
    sheet.add(u"TextEmptyList (light card), TextEmptyListOnPrimary"_s,
              row({new Section(new TextEmptyList(u"Keine Termine"_s, Symbols::inbox), {.dark = false}),
                   new TextEmptyListOnPrimary(u"Keine Berichte"_s, Symbols::inbox)}));
    sheet.save(u"layout_text"_s);
}

// Most samples show their resting state. The disabled hint and one tooltip need input, so their
// widgets are kept in variables and brought into that state by the beforeGrab callback.
TEST(KitSheet, IconsButtonsAndPills)
{
    FakeClock clock;
    Sheet sheet(1100, 820);
    sheet.add(u"PracticeIcon, IconL, IconML, IconM, IconBirthday"_s,
              row({new PracticeIcon(Symbols::arrowBack, 32), new IconL(Symbols::info), new IconML(Symbols::feedback),
                   new IconM(Symbols::cake), new IconBirthday(true), new IconBirthday(false)}));
    // Whether a button is enabled depends on its handler: the empty lambda is one, so the first
    // two are enabled, while the third has no onPressed and is the disabled sample.
    sheet.add(u"ButtonPrimary (normal, small, disabled)"_s,
              row({new ButtonPrimary(u"Speichern"_s, {.onPressed = [] {}, .icon = Symbols::check}),
                   new ButtonPrimary(u"Klein"_s, {.onPressed = [] {}, .small = true}), new ButtonPrimary(u"Gesperrt"_s)}));
    sheet.add(u"ButtonOutlined, ButtonSecondary"_s,
              row({new ButtonOutlined(u"Abbrechen"_s, {.onPressed = [] {}}),
                   new ButtonSecondary(u"Weiter"_s, {.onPressed = [] {}, .icon = Symbols::arrowForward})}));
    sheet.add(u"ButtonIcon, ButtonIconBack, ButtonIconNext"_s,
              row({new ButtonIcon(Symbols::close, [] {}), new ButtonIconBack([] {}), new ButtonIconNext([] {})}));
    sheet.add(u"ButtonIconText, ButtonIconTextSmall"_s,
              row({new ButtonIconText(Symbols::add, u"Hinzufügen"_s, [] {}),
                   new ButtonIconTextSmall(Symbols::add, u"Neu"_s, ThemeHelpers::secondaryColor(), [] {})}));
    // Wraps a button that has no handler, the case the hint exists for. The hint appears only
    // after a click, so the wrapper is kept here and clicked just before the grab.
    auto* hinted = sheet.add(u"ButtonDisabledHint (after a click)"_s,
                             new ButtonDisabledHint(u"Dafür fehlt dir das Recht."_s, new ButtonPrimary(u"Löschen"_s)));
    auto* floating = sheet.add(u"FloatingActionOverlay"_s,
                               new FloatingActionOverlay(swatch(300, 100), {.label = u"Neu"_s, .icon = Symbols::add}));
    // The overlay needs bounds in which to float its button; 320 by 110 is slightly larger than
    // the 300 by 100 swatch beneath it.
    floating->setFixedSize(320, 110);
    sheet.add(u"StatusPill (filled, outlined, outlined red, with icon)"_s,
              row({new StatusPill(u"Bezahlt"_s, ThemeHelpers::statusGreen()),
                   new StatusPill(u"Offen"_s, ThemeHelpers::statusTeal(), {.outlined = true}),
                   new StatusPill(u"Überfällig"_s, ThemeHelpers::statusRed(), {.outlined = true}),
                   new StatusPill(u"Hinweis"_s, ThemeHelpers::statusRed(), {.icon = Symbols::info})}));
    // The times are in microseconds: 7'200'000'000 is two hours and 3'600'000'000 is one. This
    // appointment began two hours ago and ended one hour ago, so it is over without having been
    // given another status.
    Appointment past;
    past.start = DateTime::fromMicrosecondsSinceEpoch(clock.nowMicros() - 7'200'000'000);
    past.end = DateTime::fromMicrosecondsSinceEpoch(clock.nowMicros() - 3'600'000'000);
    // Copies the past appointment and replaces both ends: it starts in one hour and ends in two.
    // Changing only one of them would leave it running from the past into the future.
    Appointment later = past;
    later.start = DateTime::fromMicrosecondsSinceEpoch(clock.nowMicros() + 3'600'000'000);
    later.end = DateTime::fromMicrosecondsSinceEpoch(clock.nowMicros() + 7'200'000'000);
    // Copied from the future appointment, so the status alone makes it look different from the
    // planned one.
    Appointment cancelled = later;
    cancelled.status = u"canceledByPatient"_s;
    // The pills get the same clock from which the times were worked out. What counts as past or
    // future is therefore the same on each run, whatever the machine's time is.
    auto* pill = sheet.add(u"AppointmentStatusPill (missing, planned, cancelled; tooltip open)"_s,
                           row({new AppointmentStatusPill(past, false, clock), new AppointmentStatusPill(later, false, clock),
                                new AppointmentStatusPill(cancelled, false, clock)}));
    sheet.add(u"DotBadge (error, success, with ring)"_s,
              row({DotBadge::fromTone(MainNavBadgeTone::error), DotBadge::fromTone(MainNavBadgeTone::success),
                   new DotBadge(ThemeHelpers::error(), ThemeHelpers::white())}));
    // Both lines have the same colour, so the fade at the ends, switched on by the second
    // argument, is the only difference apart from the third value.
    sheet.add(u"DividerColored (plain, faded ends)"_s,
              column({new DividerColored(ThemeHelpers::onPrimary()), new HeightM,
                      new DividerColored(ThemeHelpers::onPrimary(), true, 16)}));
    // Captures two widget pointers, which stay valid because the sheet is still in scope during
    // save(). The row holds three pills; first() takes the first tooltip found below it and needs
    // at least one to exist.
    sheet.beforeGrab([hinted, pill] {
        lumrik::test::clickAt(hinted);
        pill->findChildren<TooltipDefault*>().first()->showTooltip();
    });
    sheet.save(u"icons_buttons"_s);
}

// Shows cards with their parts and then the small pieces of the app's frame. Dark and light
// variants stand next to each other, because the same widget has to be readable on both.
TEST(KitSheet, SectionsAndChrome)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    Sheet sheet(1200, 1000);
    // Fills the header completely: title, icon, subtitle, count and a trailing widget. The next
    // sample is the opposite, with no title at all, so between them the two show the header at its
    // fullest and absent.
    sheet.add(u"Section (dark, header with icon, count, subtitle, trailing)"_s,
              new Section(new PaddingM(new TextBodyMedium(u"Inhalt der Karte"_s)),
                          {.title = u"Termine"_s,
                           .icon = Symbols::info,
                           .subtitle = u"Diese Woche"_s,
                           .count = 3,
                           .trailing = new StatusPill(u"Neu"_s, ThemeHelpers::statusGreen())}));
    sheet.add(u"Section (light, level 2, no title)"_s,
              new Section(new PaddingM(new TextBodyMedium(u"Helle Karte"_s, {.dark = true})), {.dark = false, .level = 2}));
    // The second field's value is two spaces, not an empty string, so the sample covers text that
    // only looks empty. It also has a tap handler, unlike the first.
    sheet.add(u"SectionReadField (value, empty), SectionDivider"_s,
              new Section(new PaddingM(column({new SectionReadField(u"Telefon"_s, u"030 123456"_s), new SectionDivider,
                                               new SectionReadField(u"E-Mail"_s, u"  "_s, {.onTap = [] {}})}))));
    auto* shrinkable = sheet.add(u"ShrinkableTableSection (shrunk, floating footer)"_s,
                                 new ShrinkableTableSection(swatch(300, 400), new ButtonPrimary(u"Neu"_s, {.onPressed = [] {}})));
    // The table inside is 400 high and gets a box of 180, so it has to shrink and the footer
    // floats over it. With more height neither effect would appear.
    shrinkable->setFixedSize(420, 180);
    // Three filters for three looks: selected, plain, and one with its own colour.
    sheet.add(u"SectionFilterRow"_s,
              new SectionFilterRow(true, u"Filter"_s,
                                   {{.label = u"Aktiv"_s, .selected = true}, {.label = u"Archiv"_s},
                                    {.label = u"Warteliste"_s, .color = ThemeHelpers::statusTeal()}}));
    // The variable holds the whole row, not the tooltip, so the callback below has to look up the
    // TooltipDefault inside it. The second text fits its space and therefore shows the case in
    // which no tooltip is needed.
    auto* tooltip = sheet.add(u"TooltipDefault (open), TooltipIfOverflowing"_s,
                              row({new TooltipDefault(new TextBodyMedium(u"Mit Hinweis"_s), u"Ein erklärender Hinweis"_s),
                                   new TooltipIfOverflowing(u"Passt"_s, new TextBodyMedium(u"Passt"_s))}));
    sheet.add(u"TitleLogo (on dark), TitleLogo dark on a light card"_s,
              row({new TitleLogo, new Section(new TitleLogo(true), {.dark = false})}));
    sheet.add(u"BrandWordmark, BrandSubline"_s,
              row({new BrandWordmark(new TextTitleMedium(u"Praxis Nord"_s)), new BrandSubline}));
    sheet.add(u"AppFeedback"_s, new AppFeedback);
    sheet.add(u"AppFeedbackInline, Version"_s, column({new AppFeedbackInline, new Version(u"1.4.0"_s)}));
    sheet.add(u"Publisher"_s, new Publisher);
    Therapist therapist;
    therapist.firstName = u"Anna"_s;
    therapist.lastName = u"Berg"_s;
    therapist.color = 4;
    // An empty optional is the case in which no therapist is assigned, next to one who is, so both
    // faces can be compared.
    sheet.add(u"ClickableListItem, TherapistView (someone, nobody)"_s,
              column({new ClickableListItem(u"Datenschutz"_s, [] {}),
                      row({new TherapistView(therapist), new TherapistView(std::nullopt)})}));
    // The tooltip is opened by a direct call and not by hovering, so the picture does not depend
    // on where the mouse is or on a delay.
    sheet.beforeGrab([tooltip] { tooltip->findChildren<TooltipDefault*>().first()->showTooltip(); });
    sheet.save(u"sections_chrome"_s);
}

// These overlays cover a whole window, so each gets its own window and picture and is not placed
// on a sheet. The blocks end one window before the next begins.
TEST(KitSheet, Overlays)
{
    // Shared between the test and the overlay: the test reports progress through it, and the
    // overlay shows what was reported.
    auto progress = std::make_shared<SyncProgressService>();
    {
        KitWindow window(900, 600);
        window.add(new SyncOverlay(new SystemUiOverlayThemed(new PaddingXL(new TextTitleLarge(u"Seite"_s))), progress));
        // Progress is started and moved on before the window is shown. The picture then has 12 of
        // 37 done, about a third, which tells a partly filled bar from an empty or a full one.
        progress->start(u"Patienten werden geladen"_s, 37);
        progress->step(12);
        window.show();
        EXPECT_TRUE(lumrik::test::saveAudited(window.window.grab().toImage(), &window.window, screenshotDir() + u"/sync_overlay.png"_s));
        // Ends the reported run after the picture is taken and while the overlay still exists, so
        // the service is not left in the middle of one.
        progress->finish();
    }
    {
        KitWindow window(600, 400);
        window.add(new LogoutOverlayView);
        window.show();
        EXPECT_TRUE(lumrik::test::saveAudited(window.window.grab().toImage(), &window.window, screenshotDir() + u"/logout_overlay.png"_s));
    }
}

// Opens four dialogs one after another over the same page, so each picture also shows how the page
// looks behind a dialog. Each is closed with Escape and awaited before the next opens.
TEST(KitSheet, DialogsOverAPage)
{
    KitWindow window(1000, 700);
    window.add(new SystemUiOverlayThemed(new PaddingXL(new TextTitleLarge(u"Patienten"_s))));
    window.show();
    // The dialog's text field works on this shared string, so the test and the dialog's coroutine
    // each hold it alive.
    auto input = std::make_shared<QString>();
    // Uses nearly every option at once: a destructive primary action, an extra action and an input
    // with label and hint. The call returns while the dialog is open, and its answer would come
    // through the task, which is kept for the wait below.
    QCoro::Task<std::optional<bool>> alert = DialogAlert::show(
        &window.window, {.title = u"Termin absagen?"_s,
                         .message = u"Der Termin am 05.03. wird abgesagt und der Patient informiert."_s,
                         .primaryLabel = u"Absagen"_s,
                         .destructive = true,
                         .extraLabel = u"Später"_s,
                         .inputController = input,
                         .inputLabel = u"Grund"_s,
                         .inputHint = u"optional"_s});
    // The dialog was opened just before this line. Settling lets it appear and take its place
    // before the window is grabbed.
    KitWindow::settle();
    EXPECT_TRUE(lumrik::test::saveAudited(window.window.grab().toImage(), &window.window, screenshotDir() + u"/dialog_alert.png"_s));
    // The host opened last is the topmost dialog. The key has to be sent before waitFor, which
    // would otherwise wait for a dialog that nobody closes.
    QTest::keyClick(DialogHost::openHosts(&window.window).last(), Qt::Key_Escape);
    // Awaited before the next dialog starts, so that last() cannot pick up one that is still
    // closing. The result is not examined, since the picture is the point of this test.
    QCoro::waitFor(std::move(alert));

    QCoro::Task<std::optional<bool>> discard = DialogDiscardChanges::show(&window.window);
    KitWindow::settle();
    EXPECT_TRUE(lumrik::test::saveAudited(window.window.grab().toImage(), &window.window, screenshotDir() + u"/dialog_discard.png"_s));
    QTest::keyClick(DialogHost::openHosts(&window.window).last(), Qt::Key_Escape);
    QCoro::waitFor(std::move(discard));

    // This dialog returns a Task<void>, so there is no answer to wait for, only its end. The extra
    // action has a label and an icon but no handler.
    QCoro::Task<void> content = DialogAlertContent::show(
        &window.window, {.title = u"Titel ändern"_s,
                         .content = new TextBodyMedium(u"Inhalt eines Eingabedialogs"_s),
                         .extraActions = {{.label = u"Vorlage"_s, .icon = Symbols::info}}});
    KitWindow::settle();
    EXPECT_TRUE(lumrik::test::saveAudited(window.window.grab().toImage(), &window.window, screenshotDir() + u"/dialog_content.png"_s));
    QTest::keyClick(DialogHost::openHosts(&window.window).last(), Qt::Key_Escape);
    QCoro::waitFor(std::move(content));

    // Uses the general showDialog, as DialogFullResponsive is shown here without a show() of its
    // own. The builder receives a function for closing with a result and ignores it, which leaves
    // Escape as the way out.
    QCoro::Task<std::optional<bool>> full = showDialog<bool>(&window.window, [](DialogClose<bool>) {
        return new DialogFullResponsive(new PaddingXL(new TextTitleLarge(u"Ganzes Fenster"_s)));
    });
    KitWindow::settle();
    EXPECT_TRUE(lumrik::test::saveAudited(window.window.grab().toImage(), &window.window, screenshotDir() + u"/dialog_full_responsive.png"_s));
    QTest::keyClick(DialogHost::openHosts(&window.window).last(), Qt::Key_Escape);
    QCoro::waitFor(std::move(full));
}

// Long texts and error screens, each in a window sized for it. The high windows of 1400 and 1500
// pixels let one picture take in much of a long document.
TEST(KitSheet, DocumentsAndErrorSurfaces)
{
    {
        KitWindow window(760, 1400);
        auto* scroll = new QScrollArea;
        // Lets the scroll area resize the column to its own width. Otherwise the column would keep
        // its preferred size, and the paper would not follow the window.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // Keeps the viewport from painting a plain background over the themed one that lies behind
        // the scroll area.
        scroll->viewport()->setAutoFillBackground(false);
        // In a scrolling column the paper is as high as its content.
        scroll->setWidget(column({new PaddingM(new PracticeDocumentPaper(
            u"einwilligung"_s, resolvedPracticeDocumentText(u"einwilligung"_s, {}, std::nullopt),
            {.appendixBlocks = practiceDocumentAppendixBlocks(u"einwilligung"_s).mid(0, 6),
             .date = DateTime::fromMicrosecondsSinceEpoch(1'772'701'200'000'000)})),
                                  new SpacerBox(0, 0)}));
        // layout() returns the base class, which has no addStretch(), hence the cast. It is valid
        // only as long as column() builds its widget with a QVBoxLayout. The stretch takes the
        // height left over in the window, so the paper keeps the height of its content.
        static_cast<QVBoxLayout*>(scroll->widget()->layout())->addStretch();
        // Must follow setWidget(), because QScrollArea switches this property on for the widget it
        // is given. Set earlier, it would be undone and the column would hide the themed
        // background.
        scroll->widget()->setAutoFillBackground(false);
        window.add(new SystemUiOverlayThemed(scroll, {.showImage = false}));
        window.show();
        EXPECT_TRUE(lumrik::test::saveAudited(window.window.grab().toImage(), &window.window, screenshotDir() + u"/practice_document_paper.png"_s));
    }
    {
        KitWindow window(700, 1500);
        auto* legal = new QWidget;
        auto* layout = new QVBoxLayout(legal);
        layout->setContentsMargins(0, 0, 0, 0);
        // No spacing or margins from this layout: the distances in the picture are the ones the
        // sections bring along themselves.
        layout->setSpacing(0);
        // The sections arrive as separate widgets. Adding them to the layout gives them a parent,
        // which then deletes them.
        for (QWidget* widget : termsSections())
            layout->addWidget(widget);
        window.add(new Section(new PaddingM(legal), {.dark = false}));
        window.show();
        EXPECT_TRUE(lumrik::test::saveAudited(window.window.grab().toImage(), &window.window, screenshotDir() + u"/terms_sections.png"_s));
        // Builds the privacy sections without taking a picture of them. They are added to no
        // layout and so have no parent, and have to be deleted here.
        qDeleteAll(privacyPolicySections());
    }
    {
        KitWindow window(500, 300);
        window.add(new BuildErrorView);
        window.show();
        EXPECT_TRUE(lumrik::test::saveAudited(window.window.grab().toImage(), &window.window, screenshotDir() + u"/build_error_view.png"_s));
        // Shown as a window of its own and not inside a KitWindow, so the test sizes, shows,
        // settles and grabs it directly.
        BootErrorApp boot(u"initServiceLocator: Datenbank konnte nicht geöffnet werden"_s, u"https://lumrik.example/download"_s);
        boot.resize(700, 500);
        boot.show();
        // There is no helper window to do this for the boot screen, so pending events are handled
        // here before it is grabbed.
        KitWindow::settle();
        EXPECT_TRUE(lumrik::test::saveAudited(boot.grab().toImage(), &boot, screenshotDir() + u"/boot_error_app.png"_s));
    }
}

namespace {

// The kit's fields stand on light cards.
QWidget* lightCard(QWidget* content)
{
    // dark = false makes the card light. The fields placed in it use their default look, while
    // texts and read-only fields need dark = true to be readable.
    return new Section(new PaddingM(content), {.dark = false});
}

// The item label for lists of strings, where each item is already the text to show. The drop-downs
// expect a function from item to label, so one has to be passed even when nothing is to be
// changed.
QString same(const QString& text)
{
    return text;
}

// Uses the id as the colour too, so therapists 1, 2 and 3 differ in both without a further
// argument.
Therapist sampleTherapist(qint64 id, const QString& first, const QString& last)
{
    Therapist therapist;
    therapist.id = id;
    therapist.firstName = first;
    therapist.lastName = last;
    therapist.color = id;
    return therapist;
}

// Settling is part of the helper, so callers can change a dialog and save it at once. A failure is
// recorded without ending the test, which matters when one dialog is saved in several states.
void saveWindow(KitWindow& window, const QString& name)
{
    KitWindow::settle();
    EXPECT_TRUE(lumrik::test::saveAudited(window.window.grab().toImage(), &window.window, screenshotDir() + u"/"_s + name + u".png"_s));
}

// Sends Escape to the host opened last, so a dialog must be open: last() is not allowed on an
// empty list. It only asks the dialog to close; callers still have to wait for the dialog's task
// afterwards.
void closeTopDialog(KitWindow& window)
{
    QTest::keyClick(DialogHost::openHosts(&window.window).last(), Qt::Key_Escape);
    KitWindow::settle();
}

} // namespace

// Shows text fields in their editing and their read-only form. Errors and suggestions appear only
// after validation and focus, so those two steps run in the beforeGrab callback.
TEST(KitSheet, TextFields)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    // Holds pointers, not copies, and is passed to each field that needs time. Clock and scheduler
    // are declared before the sheet and therefore outlive the fields on it.
    const FieldServices services{.scheduler = &scheduler, .clock = &clock};
    Sheet sheet(1200, 1150);
    // An ordinary container that groups the four fields to be validated. FieldForm is given this
    // widget in the callback below, so the fields on the other cards are left out of that
    // validation.
    auto* form = new QWidget;
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    auto* required = new FieldText({.label = u"Nachname"_s, .isRequired = true}, services);
    formLayout->addWidget(required);
    // The address has no top-level domain after the name, which makes it the invalid one. The
    // field above it fails differently, being required and empty, and the one below is valid.
    formLayout->addWidget(new FieldText({.label = u"E-Mail"_s, .initialValue = u"anna@praxis"_s, .isEmail = true}, services));
    formLayout->addWidget(new FieldText({.label = u"Vorname"_s, .initialValue = u"Anna"_s}, services));
    // Empty but not required, so its highlight comes from highlightWhenEmpty and not from a failed
    // check.
    formLayout->addWidget(new FieldText({.label = u"Straße"_s, .highlightWhenEmpty = true}, services));
    sheet.add(u"FieldText (required, invalid e-mail after validation, filled, highlightWhenEmpty)"_s, lightCard(form));
    // The two typed letters separate the suggestions: "Massage" starts with them, "manuelle
    // Therapie" does so only if case is ignored, and "Lymphdrainage" does not contain them. The
    // pointer is kept because the field must have the focus for the list to open.
    auto* focused = new FieldText({.label = u"Leistung"_s,
                                   .controller = std::make_shared<TextController>(u"Ma"_s),
                                   .suggestions = {u"Massage"_s, u"manuelle Therapie"_s, u"Lymphdrainage"_s},
                                   .hint = u"z. B. Massage"_s},
                                  services);
    sheet.add(u"FieldText focused with suggestions (list below), multiline"_s,
              lightCard(column({focused, new FieldText({.label = u"Notiz"_s,
                                                           .initialValue = u"Erste Zeile\nZweite Zeile"_s,
                                                           .multiline = true,
                                                           .minLines = 2,
                                                           .maxLines = std::nullopt},
                                                          services)})));
    // With readOnly set, the remaining options choose the face. A value is shown as it is; without
    // a value, a field with onEdit prompts to add one, and a field without onEdit shows a dash.
    sheet.add(u"FieldText read faces (value, add prompt, e-mail with tooltip, dash)"_s,
              column({new FieldText({.label = u"Telefon"_s, .initialValue = u"030 123456"_s, .readOnly = true,
                                        .isPhone = true},
                                       services),
                         new FieldText({.label = u"Fax"_s, .readOnly = true, .onEdit = [] {}}, services),
                         new FieldText({.label = u"E-Mail"_s, .initialValue = u"anna@praxis.de"_s, .readOnly = true,
                                        .isEmail = true, .tooltip = u"Für Terminerinnerungen"_s},
                                       services),
                         new FieldText({.label = u"Beruf"_s, .readOnly = true}, services)}));
    // Read-only text has no field background of its own, so on a light card it needs dark = true.
    // The add prompt is repeated here because it has to be readable on this ground as well.
    sheet.add(u"FieldText read faces on a light card (dark)"_s,
              lightCard(column({new FieldText({.label = u"Ort"_s, .initialValue = u"Berlin"_s, .readOnly = true,
                                                  .dark = true},
                                                 services),
                                   new FieldText({.label = u"PLZ"_s, .readOnly = true, .dark = true, .onEdit = [] {}},
                                                 services)})));
    // Mind the flag: for FieldInput, dark = true marks the field that stands on the dark page,
    // whereas for FieldText above it marks dark text on a light card. The last field is therefore
    // placed outside the card.
    sheet.add(u"FieldInput (light, dark), FieldPairRow"_s,
              column({lightCard(new FieldPairRow(new FieldInput({.label = u"Titel"_s, .hint = u"Dr."_s}),
                                                    new FieldInput({.controller = std::make_shared<TextController>(
                                                                        u"Praxis Nord"_s),
                                                                    .label = u"Firma"_s}))),
                         new FieldInput({.label = u"Auf Dunkel"_s, .dark = true})}));
    // The password field is filled, so the sheet shows hidden characters and not just the hint.
    // The second field is filled as well, since a clear button needs something to clear.
    sheet.add(u"FieldOutlinedText (password, clear, filter), FieldOutlinedSearch"_s,
              column({new FieldOutlinedText({.hint = u"Passwort"_s,
                                                .controller = std::make_shared<TextController>(u"geheim"_s),
                                                .isPassword = true}),
                         new HeightS,
                         new FieldOutlinedText({.hint = u"Name"_s,
                                                .controller = std::make_shared<TextController>(u"Berg"_s),
                                                .borderColor = ThemeHelpers::primaryColor(),
                                                .showClearButton = true}),
                         new HeightS, new FieldOutlinedSearch({.showFilterButton = true, .onFilter = [] {}})}));
    // Validation runs first, so the error texts are in place before the suggestion list is
    // positioned. The window is then made active, as Qt gives keyboard focus only within the
    // active window. Settling at the end lets the focus change take effect and the list open
    // before the picture is taken.
    sheet.beforeGrab([required, form, focused] {
        FieldForm(form).validate();
        Q_UNUSED(required);
        QApplication::setActiveWindow(focused->window());
        focused->editor()->setFocus();
        KitWindow::settle();
    });
    sheet.save(u"fields_text"_s);
}

// Shows fields that pick a value, first closed and read-only, then on a dark card, and finally
// three of them in an open or hovered state set up just before the grab.
TEST(KitSheet, PickerFields)
{
    // A fixed point in time, because the picture depends on it: it falls on the day and month of
    // the read-only birth date below, which makes that field show its birthday face. With another
    // time that sample would look like an ordinary date.
    FakeClock clock(1'718'438'400'000'000);
    FakeScheduler scheduler(clock);
    const FieldServices services{.scheduler = &scheduler, .clock = &clock};
    // Used by three pickers on this sheet. The ids differ, and with them the colours, so the
    // entries can be told apart in the open list.
    const QList<Therapist> therapists{sampleTherapist(1, u"Anna"_s, u"Berg"_s), sampleTherapist(2, u"Ben"_s, u"Kurz"_s),
                                      sampleTherapist(3, u"Cem"_s, u"Yilmaz"_s)};
    Sheet sheet(1200, 1150);
    // Each kind appears twice, once with a value and once empty with highlightWhenEmpty set. The
    // drop-downs hold plain strings, so same serves as their label function.
    sheet.add(u"FieldDate (value, highlighted empty), FieldDropDown (value, highlighted)"_s,
              lightCard(column(
                  {new FieldDate({.label = u"Rezeptdatum"_s, .value = QDate(2024, 5, 3)}, services),
                   new FieldDate({.label = u"Geburtsdatum"_s, .isBirthDate = true, .highlightWhenEmpty = true}, services),
                   new FieldDropDown<QString>({.label = u"Versicherung"_s, .items = {u"gesetzlich"_s, u"privat"_s},
                                               .value = u"privat"_s, .itemLabel = same}),
                   new FieldDropDown<QString>({.label = u"Anrede"_s, .items = {u"Frau"_s, u"Herr"_s}, .itemLabel = same,
                                               .highlightWhenEmpty = true})})));
    // Without an editor there is nothing to choose from, so the therapist and multi-select fields
    // get only their current value and no list of items.
    sheet.add(u"Read faces: FieldDate birth date (on the birthday), FieldDropDown, FieldTherapist, multi-select"_s,
              column({new FieldDate({.label = u"Geburtsdatum"_s, .value = QDate(1980, 6, 15), .readOnly = true,
                                        .isBirthDate = true},
                                       services),
                         new FieldDropDown<QString>({.label = u"Versicherung"_s, .items = {u"privat"_s},
                                                     .value = u"privat"_s, .itemLabel = same, .readOnly = true}),
                         new FieldTherapist({.therapist = therapists[0], .readOnly = true}, services),
                         new FieldDropDownMultiSelect<QString>({.label = u"Leistungen"_s,
                                                                .selected = {u"KG"_s, u"MLD"_s},
                                                                .itemLabel = same,
                                                                .readOnly = true})}));
    // The first drop-down has no value and so shows its hint, the second has one. therapists[1] is
    // the second in the list, so the chosen entry is not simply the first. The multi-select takes
    // two label functions, one for the field and one for its dialog, and both are the same here.
    sheet.add(u"FieldSelectDropdown (hint, value), FieldTherapist, FieldDropDownMultiSelect"_s,
              lightCard(column({new FieldSelectDropdown({.label = u"Schmerzstärke"_s, .options = {u"leicht"_s}},
                                                           services),
                                   new FieldSelectDropdown({.label = u"Häufigkeit"_s, .options = {u"täglich"_s},
                                                            .value = u"täglich"_s},
                                                           services),
                                   new FieldTherapist({.therapist = therapists[1], .therapists = therapists}, services),
                                   new FieldDropDownMultiSelect<QString>({.label = u"Leistungen"_s,
                                                                          .items = {u"KG"_s, u"MLD"_s, u"Fango"_s},
                                                                          .selected = {u"KG"_s, u"Fango"_s},
                                                                          .itemLabel = same,
                                                                          .dialogItemLabel = same})})));
    // onPrimary switches a field to colours for a dark ground, which is why this card leaves out
    // dark = false. Its padding comes from the section's options and not from a wrapper.
    sheet.add(u"On a dark card (onPrimary): FieldDate, FieldSelectDropdown, FieldDropDownMultiSelect"_s,
              new Section(column({new FieldDate({.label = u"Unfalltag"_s, .value = QDate(2024, 5, 3), .onPrimary = true},
                                                services),
                                  new FieldSelectDropdown({.label = u"Häufigkeit"_s, .options = {u"täglich"_s},
                                                           .value = u"täglich"_s, .onPrimary = true},
                                                          services),
                                  new FieldDropDownMultiSelect<QString>({.label = u"Leistungen"_s,
                                                                         .items = {u"KG"_s, u"MLD"_s},
                                                                         .selected = {u"KG"_s},
                                                                         .itemLabel = same,
                                                                         .dialogItemLabel = same,
                                                                         .onPrimary = true})}),
                          {.padding = QMargins(16, 16, 16, 16)}));
    // Starts without a chosen therapist and is kept in a variable, since its picker can only be
    // opened once the sheet has been built.
    auto* therapistField = new FieldTherapist({.therapists = therapists}, services);
    sheet.add(u"FieldTherapist with its picker open"_s, lightCard(therapistField));
    auto* editableText = new EditableTextField(
        {.icon = Symbols::search, .controller = std::make_shared<TextController>(u"Rückenschule"_s)});
    // The second field starts with a controller that holds no text, and with startEditingWhenEmpty
    // that puts it into editing at once. The first has text and stays at rest until it is hovered.
    // The first drop-down holds Therapist objects and needs a real label function, while the
    // string one can use same.
    sheet.add(u"EditableTextField (hovered, editing), EditableDropDown (label, value)"_s,
              column({editableText,
                         new EditableTextField({.icon = Symbols::search,
                                                .hint = u"Titel"_s,
                                                .startEditingWhenEmpty = true,
                                                .controller = std::make_shared<TextController>()}),
                         new EditableDropDown<Therapist>({.icon = Symbols::filter,
                                                          .label = u"Therapeut wählen"_s,
                                                          .items = therapists,
                                                          .itemLabel = [](const Therapist& t) { return t.formattedName(); }}),
                         new EditableDropDown<QString>({.icon = Symbols::filter, .value = u"Raum 2"_s,
                                                        .label = u"Raum"_s, .items = {u"Raum 1"_s, u"Raum 2"_s},
                                                        .itemLabel = same})}));
    // The closed face shows text, which is passed separately from selected. The two are not
    // derived from each other here, so a change to one needs the matching change to the other.
    auto* multi = new EditableDropDownMultiSelect<QString>({.icon = Symbols::filter,
                                                            .selected = {u"Raum 1"_s},
                                                            .text = u"Raum 1"_s,
                                                            .items = {u"Raum 1"_s, u"Raum 2"_s, u"Raum 3"_s},
                                                            .itemLabel = same});
    // The four tall gaps leave room for the opened list, which would otherwise cover the sample
    // below it.
    sheet.add(u"EditableDropDownMultiSelect (open), MultiSelectDialogContent"_s,
              column({multi, new HeightXL, new HeightXL, new HeightXL, new HeightXL,
                         new Section(new MultiSelectDialogContent<QString>({.items = {u"Montag"_s, u"Dienstag"_s},
                                                                            .initialSelected = {u"Dienstag"_s},
                                                                            .itemLabel = same}),
                                     {.dark = false})}));
    // Opens the picker, hovers the text field and opens the list, all late, so that the popups are
    // placed against finished positions. The enter event gets the same point for local, window and
    // screen position; it only has to lie inside the field.
    sheet.beforeGrab([therapistField, editableText, multi] {
        therapistField->openPicker();
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(editableText, &enter);
        multi->openList();
    });
    sheet.save(u"fields_pickers"_s);
}

// Walks through six dialogs over one page. Each block opens a dialog, saves one or more states,
// closes it and waits for its task, so that the next block again finds its own dialog as the last
// one open.
TEST(KitSheet, PickerDialogs)
{
    // The same fixed time as in the picker fields test, so the date limits and the appointment
    // below do not move with the day on which the test runs.
    FakeClock clock(1'718'438'400'000'000);
    KitWindow window(1000, 760);
    window.add(new SystemUiOverlayThemed(new PaddingXL(new TextTitleLarge(u"Patient"_s))));
    window.show();
    {
        // The latest permitted date is the day of the fake clock, as for a birth date. The
        // starting value lies decades earlier, so the year grid has a choice well away from its
        // end.
        QCoro::Task<std::optional<QDate>> picking =
            showThemedDatePicker(&window.window, QDate(1989, 6, 20),
                                 {.lastDate = QDate(2024, 6, 15), .startWithYears = true, .clock = &clock});
        KitWindow::settle();
        // The host knows its content only as a general widget, and the steps below need the
        // picker's own methods. The cast gives null for another type, and the assertion then ends
        // the test before the pointer is used.
        auto* picker = qobject_cast<ThemedDatePicker*>(DialogHost::openHosts(&window.window).last()->card());
        ASSERT_NE(picker, nullptr);
        saveWindow(window, u"date_picker_entry"_s);
        // The month has no such day, so no date can be made of this text. Confirming then shows an
        // error and leaves the dialog open, which the following steps rely on, as they go on with
        // the same picker.
        picker->entry()->setText(u"31.02.2024"_s);
        picker->confirmButton()->click();
        saveWindow(window, u"date_picker_entry_error"_s);
        // startWithYears makes the calendar open on the years, so this picture needs no further
        // step. The days are chosen explicitly for the next one.
        picker->setMode(ThemedDatePicker::Mode::calendar);
        saveWindow(window, u"date_picker_years"_s);
        picker->setGrid(ThemedDatePicker::Grid::days);
        saveWindow(window, u"date_picker_days"_s);
        closeTopDialog(window);
        // Waits for the coroutine to end within the block. The picked date is not examined, as
        // Escape leaves without choosing one.
        QCoro::waitFor(std::move(picking));
    }
    {
        // Here services is the list of choices to tick, not the FieldServices bundle that goes by
        // this name in the field tests. One of the five is ticked at the start, so both states of
        // a row are visible.
        const auto services = QList<QString>{u"Krankengymnastik"_s, u"Manuelle Lymphdrainage"_s, u"Wärmetherapie"_s,
                                             u"Kältetherapie"_s, u"Massage"_s};
        QCoro::Task<void> shown = FieldMultiSelectDialog<QString>::show(
            &window.window, {.title = u"Leistungen"_s, .items = services, .initialSelected = {u"Massage"_s},
                             .itemLabel = same});
        saveWindow(window, u"multi_select_dialog"_s);
        closeTopDialog(window);
        QCoro::waitFor(std::move(shown));
    }
    {
        // 86'400'000'000 microseconds are 24 hours, so the appointment starts one day after the
        // fake time. It lasts one hour, worked out from its start, and so stays one hour long if
        // the start is changed.
        Appointment appointment;
        appointment.start = DateTime::fromMicrosecondsSinceEpoch(clock.nowMicros() + 86'400'000'000);
        appointment.end = appointment.start.add(std::chrono::hours(1));
        // The new status is passed in addition to the appointment, which itself is left as it was.
        // The clock is the one from which the start was derived, so the appointment lies in the
        // future for the dialog too.
        QCoro::Task<void> shown = showAppointmentStatusDialog(&window.window, appointment, AppointmentStatus::canceledByPatient,
                                                              {}, clock);
        saveWindow(window, u"appointment_status_dialog"_s);
        closeTopDialog(window);
        QCoro::waitFor(std::move(shown));
    }
    {
        QCoro::Task<void> shown = DialogTextInput::show(&window.window, {.title = u"Vorlage umbenennen"_s,
                                                                         .initialText = u"Befundbericht"_s});
        saveWindow(window, u"dialog_text_input"_s);
        closeTopDialog(window);
        QCoro::waitFor(std::move(shown));
    }
    {
        // Asks for four digits. The length matters for the steps below, which type two digits,
        // save, and then type the other two.
        QCoro::Task<std::optional<QString>> prompt = promptForNewPin(&window.window, u"Neuer PIN"_s,
                                                                     u"Wähle vier Ziffern."_s, 4);
        KitWindow::settle();
        // The typed keys have to go to the dialog's own field, so the card is cast to its real
        // type first. The assertion keeps a wrong type from leading to a null pointer.
        auto* dialog = qobject_cast<PinEntryDialog*>(DialogHost::openHosts(&window.window).last()->card());
        ASSERT_NE(dialog, nullptr);
        // Two of four digits leave the entry half filled, which is the state for the first
        // picture.
        QTest::keyClicks(dialog->field(), u"12"_s);
        saveWindow(window, u"pin_entry"_s);
        // Completes the entry to 1234, a plain run of digits that is turned down as too weak. The
        // dialog stays open with its message, so it can be saved and then closed with Escape like
        // the others.
        QTest::keyClicks(dialog->field(), u"34"_s);
        saveWindow(window, u"pin_entry_weak"_s);
        closeTopDialog(window);
        QCoro::waitFor(std::move(prompt));
    }
    {
        // Only displays a PIN that it is given, so the block needs no typing and one picture is
        // enough.
        QCoro::Task<void> shown = showGeneratedPinDialog(&window.window, u"PIN von Anna Berg"_s,
                                                         u"Mit diesem PIN entsperrt Anna Berg das Gerät."_s, u"482173"_s);
        saveWindow(window, u"generated_pin"_s);
        closeTopDialog(window);
        QCoro::waitFor(std::move(shown));
    }
}

// Shows the small choice controls and the parts of the step-by-step forms. Their callbacks are
// empty, since each state is passed in at construction and nothing is clicked.
TEST(KitSheet, ControlsAndWizardParts)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    Sheet sheet(1200, 1200);
    // The yes/no control takes an optional, because "not answered yet" is a state of its own next
    // to yes and no; all three are shown. The third switch differs from the first only in its last
    // argument, the look for a dark ground.
    sheet.add(u"CheckboxDefault (on, off), SwitchDefault (on, off, onPrimary), YesNoSegmented (none, Ja, Nein)"_s,
              column({row({new CheckboxDefault(true, {}), new CheckboxDefault(false, {}), new SwitchDefault(true, {}),
                              new SwitchDefault(false, {}), new SwitchDefault(true, {}, true)}),
                         new HeightS,
                         new Section(new PaddingS(row({new YesNoSegmented(std::nullopt, {}), new YesNoSegmented(true, {}),
                                                       new YesNoSegmented(false, {})})),
                                     {.dark = false})}));
    // Options and selection are separate lists, and a chip is selected when its text is in the
    // second one. The texts must therefore match exactly. The final true turns the second row into
    // pills.
    sheet.add(u"ChipsRow (filter chips, pills) on a light card"_s,
              lightCard(column({new ChipsRow(u"Beschwerden"_s, {u"Rücken"_s, u"Knie"_s, u"Schulter"_s}, {u"Knie"_s}, {}),
                                   new HeightS,
                                   new ChipsRow(u"Hilfsmittel"_s, {u"Gehstock"_s, u"Rollator"_s}, {u"Rollator"_s}, {},
                                                true)})));
    sheet.add(u"FilterChipsBar"_s,
              new FilterChipsBar(true, {{.label = u"Erstgespräch"_s, .selected = true}, {.label = u"Folgetermin"_s}},
                                 [] {}, scheduler));
    sheet.add(u"ChoiceCheckTile (selected, not)"_s,
              lightCard(column({new ChoiceCheckTile(u"Ja, ich bin einverstanden"_s, true, {}), new HeightS,
                                   new ChoiceCheckTile(u"Nein"_s, false, {})})));
    // The step's content is an ordinary widget, here a row of two chips. Whether a chip is chosen
    // is passed to each one, so keeping a single choice is up to the code that builds them.
    sheet.add(u"WizardStepShell with WizardChoiceChips"_s,
              new Section(new WizardStepShell(Symbols::info, u"Schritt 2"_s, u"Versicherung"_s,
                                              u"Wie ist die Patientin versichert?"_s,
                                              row({new WizardChoiceChip(u"Gesetzlich"_s, true, {}),
                                                   new WizardChoiceChip(u"Privat"_s, false, {})})),
                          {.dark = false}));
    // 0.6 is 3 divided by 5, matching the text beside it. Fraction and text are separate
    // arguments, so both have to be changed together.
    sheet.add(u"WizardProgressBar (0.6), SalutationQuestionView (onPrimary, formal chosen)"_s,
              column({new WizardProgressBar(0.6, u"3 von 5"_s, scheduler), new HeightS,
                      new SalutationQuestionView(Salutation::formal, {}, true)}));
    // The records are given as rows of named values. The first has a priority and the second has
    // none, so the card is shown with and without that entry. The last argument says whether the
    // card stands on a light ground and has to agree with the Section around it.
    sheet.add(u"DnsRecordCard (on dark, on a light card), FormQrCode"_s,
              row({column({new DnsRecordCard(Row{{"type", "mx"}, {"name", "@"}, {"value", "mail.praxis.de"},
                                                    {"priority", 10}},
                                                false),
                              new HeightS,
                              new Section(new DnsRecordCard(Row{{"type", "txt"}, {"name", "_dmarc"},
                                                                {"value", "v=DMARC1; p=none"}},
                                                            true),
                                          {.dark = false})}),
                   new FormQrCode(u"https://praxis.example/fragebogen?t=Ab12-Cd34"_s)}));
    // The haptics wrapper builds its child through a function that is handed a callback; the
    // sample ignores that callback and returns a plain tile. The cooldown ends 42 seconds after
    // the fake time and reads the same clock, so the seconds shown do not depend on how long the
    // test takes.
    sheet.add(u"DragHoldHaptics around a tile, CooldownBuilder"_s,
              row({new DragHoldHaptics([](std::function<void()>) { return swatch(120, 40); }, scheduler),
                   new CooldownBuilder(DateTime::now(clock).add(std::chrono::seconds(42)),
                                       [](std::chrono::microseconds left) {
                                           // Rounds the remaining time up to whole seconds: with
                                           // 41.5 seconds left it shows 42, and it reaches 0 only
                                           // when the time is really over. Rounding down would
                                           // show 0 during the last second of waiting.
                                           return new TextBodyMedium(
                                               u"Noch %1 s"_s.arg(std::chrono::ceil<std::chrono::seconds>(left).count()));
                                       },
                                       clock, scheduler)}));
    // Moves virtual time on by half a second, so that animations started when the widgets were
    // built, such as that of the progress bar, have advanced before the grab. The scheduler is
    // captured by reference and is still in scope when save() runs.
    sheet.beforeGrab([&scheduler] { scheduler.advance(std::chrono::milliseconds(500)); });
    sheet.save(u"controls_wizard"_s);
}
