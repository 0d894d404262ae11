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
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/chrome/brand.h"
#include "app/ui/shared/views/chrome/legal_texts.h"
#include "app/ui/shared/views/chrome/profile_info.h"
#include "app/ui/shared/views/chrome/sync_overlay.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"
#include "app/ui/shared/views/chrome/tooltip_if_overflowing.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/documents/practice_document_paper.h"
#include "app/ui/shared/views/documents/practice_documents.h"
#include "app/ui/shared/views/errors/boot_error_app.h"
#include "app/ui/shared/views/errors/build_error_view.h"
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
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/section_filter_row.h"
#include "app/ui/shared/views/sections/section_parts.h"
#include "app/ui/shared/views/sections/shrinkable_table_section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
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
    QSize sizeHint() const override { return {120, 32}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ThemeHelpers::onPrimary(), 1));
        painter.drawPath(PracticeRoundedLShape::path(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
    }
};

QImage renderSymbol(Symbol symbol)
{
    PracticeIcon icon(symbol, 48, ThemeHelpers::black());
    icon.resize(48, 48);
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(ThemeHelpers::white());
    icon.render(&image);
    return image;
}

int inkOf(const QImage& image)
{
    return lumrik::test::countPixels(image, ThemeHelpers::black(), 120);
}

} // namespace

TEST(KitSheet, SymbolsComeFromTheBundledSymbolFont)
{
    lumrik::test::registerKitFonts();
    const QFont font = ThemeHelpers::symbolFont(SymbolStyle::outlined, 48);
    const QRawFont raw = QRawFont::fromFont(font);
    EXPECT_EQ(raw.familyName(), u"Material Symbols Outlined"_s);
    EXPECT_TRUE(raw.supportsCharacter(char32_t(0xE5CB)));
    EXPECT_TRUE(QRawFont::fromFont(ThemeHelpers::symbolFont(SymbolStyle::rounded, 48)).supportsCharacter(char32_t(0xF0D3)));

    // A missing glyph draws a box, the same for both chevrons. The back chevron's tip is its leftmost ink
    // and lies at mid-height; its two ends are its rightmost ink, one high and one low. The forward one is
    // the other way round.
    const QImage back = renderSymbol(Symbols::arrowBack);
    const QImage forward = renderSymbol(Symbols::arrowForward);
    EXPECT_GT(inkOf(back), 40);
    EXPECT_NE(back, forward);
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
    const auto isTip = [](const QList<int>& rows) { return !rows.isEmpty() && rows.first() > 16 && rows.last() < 32; };
    const auto isEnds = [](const QList<int>& rows) { return !rows.isEmpty() && rows.first() < 20 && rows.last() > 28; };
    EXPECT_TRUE(isTip(inkRows(back, true)));
    EXPECT_TRUE(isEnds(inkRows(back, false)));
    EXPECT_TRUE(isTip(inkRows(forward, false)));
    EXPECT_TRUE(isEnds(inkRows(forward, true)));
    // The ink sits in the middle of the icon's square, as a symbol does, not along its edges.
    EXPECT_EQ(lumrik::test::countPixels(back, ThemeHelpers::black(), 120, QRect(0, 0, 48, 6)), 0);
    back.save(screenshotDir() + u"/symbol_back.png"_s);
}

TEST(KitSheet, LayoutAndText)
{
    Sheet sheet(1100, 900);
    sheet.add(u"SpacerBox, HeightM, WidthL"_s, row({swatch(20), new SpacerBox(10, 10), new WidthL, swatch(20)}));
    sheet.add(u"Pad, PaddingM, PaddingHorizontalML"_s,
              row({new Pad(QMargins(4, 4, 4, 4), swatch()), new PaddingM(swatch()), new PaddingHorizontalML(swatch())}));
    sheet.add(u"AlignBox, AlignTopRight, AlignBottomCenter, AlignTopCenter"_s,
              row({new AlignBox(Qt::AlignCenter, swatch(20)), new AlignTopRight(swatch(20)), new AlignBottomCenter(swatch(20)),
                   new AlignTopCenter(swatch(20))}));
    sheet.add(u"PracticeRoundedLShape, CenteredBox, FillWidth, WebTopInset"_s,
              row({new ShapeSample, new CenteredBox(swatch(), 120), new FillWidth(swatch()), new WebTopInset(swatch())}));
    sheet.add(u"PracticeSafeArea, WindowControlsOverlay, MeasureSize"_s,
              row({new PracticeSafeArea(swatch()), new WindowControlsOverlay(swatch()), new MeasureSize(swatch(), {})}));
    sheet.add(u"expandedTileRows (5 tiles below 700)"_s,
              expandedTileRows({swatch(), swatch(), swatch(), swatch(), swatch()}));
    auto* grid = new ResponsiveCardGrid({swatch(), swatch(), swatch()}, 140);
    grid->setMaximumHeight(120);
    sheet.add(u"ResponsiveCardGrid (cut)"_s, grid);
    auto* list = sheet.add(u"ReadToEndListView"_s,
                           new ReadToEndListView({new TextBodyMedium(u"Erster Absatz"_s), new TextBodyMedium(u"Zweiter"_s)},
                                                 QMargins(8, 8, 8, 8), {}));
    list->setFixedHeight(70);
    sheet.add(u"SystemUiOverlayThemed"_s, new SystemUiOverlayThemed(swatch()))->setFixedSize(200, 160);
    sheet.add(u"TextDisplayMedium, TextTitleLarge"_s,
              column({new TextDisplayMedium(u"Anzeige"_s), new TextTitleLarge(u"Titel groß"_s)}));
    sheet.add(u"TextTitleMedium, TextTitleSmall, TextBodyLarge"_s,
              column({new TextTitleMedium(u"Titel mittel"_s), new TextTitleSmall(u"Titel klein"_s),
                      new TextBodyLarge(u"Fließtext groß"_s)}));
    sheet.add(u"TextBodyMedium, TextBodySmall, dark on a light card"_s,
              new Section(column({new TextBodyMedium(u"Fließtext mittel"_s, {.dark = true}),
                                  new TextBodySmall(u"Fließtext klein"_s, {.dark = true}),
                                  new TextBodyMedium(u"Unterstrichen rot"_s,
                                                     {.color = ThemeHelpers::statusRed(),
                                                      .decoration = TextDecoration::underline})}),
                          {.padding = QMargins(16, 12, 16, 12), .dark = false}));
    auto* cut = sheet.add(u"maxLines 1"_s, new TextBodyMedium(u"Ein sehr langer Text, der nicht in eine Zeile passt"_s,
                                                            {.maxLines = 1}));
    cut->setMaximumWidth(200);
    sheet.add(u"TextPageTitle, TextTableTitle"_s,
              column({new TextPageTitle(u"Patienten"_s), new TextTableTitle(u"Geburtsdatum"_s)}));
    sheet.add(u"TextEmptyList (light card), TextEmptyListOnPrimary"_s,
              row({new Section(new TextEmptyList(u"Keine Termine"_s, Symbols::inbox), {.dark = false}),
                   new TextEmptyListOnPrimary(u"Keine Berichte"_s, Symbols::inbox)}));
    sheet.save(u"layout_text"_s);
}

TEST(KitSheet, IconsButtonsAndPills)
{
    FakeClock clock;
    Sheet sheet(1100, 820);
    sheet.add(u"PracticeIcon, IconL, IconML, IconM, IconBirthday"_s,
              row({new PracticeIcon(Symbols::arrowBack, 32), new IconL(Symbols::info), new IconML(Symbols::feedback),
                   new IconM(Symbols::cake), new IconBirthday(true), new IconBirthday(false)}));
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
    auto* hinted = sheet.add(u"ButtonDisabledHint (after a click)"_s,
                             new ButtonDisabledHint(u"Dafür fehlt dir das Recht."_s, new ButtonPrimary(u"Löschen"_s)));
    auto* floating = sheet.add(u"FloatingActionOverlay"_s,
                               new FloatingActionOverlay(swatch(300, 100), {.label = u"Neu"_s, .icon = Symbols::add}));
    floating->setFixedSize(320, 110);
    sheet.add(u"StatusPill (filled, outlined, outlined red, with icon)"_s,
              row({new StatusPill(u"Bezahlt"_s, ThemeHelpers::statusGreen()),
                   new StatusPill(u"Offen"_s, ThemeHelpers::statusTeal(), {.outlined = true}),
                   new StatusPill(u"Überfällig"_s, ThemeHelpers::statusRed(), {.outlined = true}),
                   new StatusPill(u"Hinweis"_s, ThemeHelpers::statusRed(), {.icon = Symbols::info})}));
    Appointment past;
    past.start = DateTime::fromMicrosecondsSinceEpoch(clock.nowMicros() - 7'200'000'000);
    past.end = DateTime::fromMicrosecondsSinceEpoch(clock.nowMicros() - 3'600'000'000);
    Appointment later = past;
    later.start = DateTime::fromMicrosecondsSinceEpoch(clock.nowMicros() + 3'600'000'000);
    later.end = DateTime::fromMicrosecondsSinceEpoch(clock.nowMicros() + 7'200'000'000);
    Appointment cancelled = later;
    cancelled.status = u"canceledByPatient"_s;
    auto* pill = sheet.add(u"AppointmentStatusPill (missing, planned, cancelled; tooltip open)"_s,
                           row({new AppointmentStatusPill(past, false, clock), new AppointmentStatusPill(later, false, clock),
                                new AppointmentStatusPill(cancelled, false, clock)}));
    sheet.add(u"DotBadge (error, success, with ring)"_s,
              row({DotBadge::fromTone(MainNavBadgeTone::error), DotBadge::fromTone(MainNavBadgeTone::success),
                   new DotBadge(ThemeHelpers::error(), ThemeHelpers::white())}));
    sheet.add(u"DividerColored (plain, faded ends)"_s,
              column({new DividerColored(ThemeHelpers::onPrimary()), new HeightM,
                      new DividerColored(ThemeHelpers::onPrimary(), true, 16)}));
    sheet.beforeGrab([hinted, pill] {
        lumrik::test::clickAt(hinted);
        pill->findChildren<TooltipDefault*>().first()->showTooltip();
    });
    sheet.save(u"icons_buttons"_s);
}

TEST(KitSheet, SectionsAndChrome)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    Sheet sheet(1200, 1000);
    sheet.add(u"Section (dark, header with icon, count, subtitle, trailing)"_s,
              new Section(new PaddingM(new TextBodyMedium(u"Inhalt der Karte"_s)),
                          {.title = u"Termine"_s,
                           .icon = Symbols::info,
                           .subtitle = u"Diese Woche"_s,
                           .count = 3,
                           .trailing = new StatusPill(u"Neu"_s, ThemeHelpers::statusGreen())}));
    sheet.add(u"Section (light, level 2, no title)"_s,
              new Section(new PaddingM(new TextBodyMedium(u"Helle Karte"_s, {.dark = true})), {.dark = false, .level = 2}));
    sheet.add(u"SectionReadField (value, empty), SectionDivider"_s,
              new Section(new PaddingM(column({new SectionReadField(u"Telefon"_s, u"030 123456"_s), new SectionDivider,
                                               new SectionReadField(u"E-Mail"_s, u"  "_s, {.onTap = [] {}})}))));
    auto* shrinkable = sheet.add(u"ShrinkableTableSection (shrunk, floating footer)"_s,
                                 new ShrinkableTableSection(swatch(300, 400), new ButtonPrimary(u"Neu"_s, {.onPressed = [] {}})));
    shrinkable->setFixedSize(420, 180);
    sheet.add(u"SectionFilterRow"_s,
              new SectionFilterRow(true, u"Filter"_s,
                                   {{.label = u"Aktiv"_s, .selected = true}, {.label = u"Archiv"_s},
                                    {.label = u"Warteliste"_s, .color = ThemeHelpers::statusTeal()}}));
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
    sheet.add(u"ClickableListItem, TherapistView (someone, nobody)"_s,
              column({new ClickableListItem(u"Datenschutz"_s, [] {}),
                      row({new TherapistView(therapist), new TherapistView(std::nullopt)})}));
    sheet.beforeGrab([tooltip] { tooltip->findChildren<TooltipDefault*>().first()->showTooltip(); });
    sheet.save(u"sections_chrome"_s);
}

TEST(KitSheet, Overlays)
{
    auto progress = std::make_shared<SyncProgressService>();
    {
        KitWindow window(900, 600);
        window.add(new SyncOverlay(new SystemUiOverlayThemed(new PaddingXL(new TextTitleLarge(u"Seite"_s))), progress));
        progress->start(u"Patienten werden geladen"_s, 37);
        progress->step(12);
        window.show();
        EXPECT_TRUE(window.window.grab().toImage().save(screenshotDir() + u"/sync_overlay.png"_s));
        progress->finish();
    }
    {
        KitWindow window(600, 400);
        window.add(new LogoutOverlayView);
        window.show();
        EXPECT_TRUE(window.window.grab().toImage().save(screenshotDir() + u"/logout_overlay.png"_s));
    }
}

TEST(KitSheet, DialogsOverAPage)
{
    KitWindow window(1000, 700);
    window.add(new SystemUiOverlayThemed(new PaddingXL(new TextTitleLarge(u"Patienten"_s))));
    window.show();
    auto input = std::make_shared<QString>();
    QCoro::Task<std::optional<bool>> alert = DialogAlert::show(
        &window.window, {.title = u"Termin absagen?"_s,
                         .message = u"Der Termin am 05.03. wird abgesagt und der Patient informiert."_s,
                         .primaryLabel = u"Absagen"_s,
                         .destructive = true,
                         .extraLabel = u"Später"_s,
                         .inputController = input,
                         .inputLabel = u"Grund"_s,
                         .inputHint = u"optional"_s});
    KitWindow::settle();
    EXPECT_TRUE(window.window.grab().toImage().save(screenshotDir() + u"/dialog_alert.png"_s));
    QTest::keyClick(DialogHost::openHosts(&window.window).last(), Qt::Key_Escape);
    QCoro::waitFor(std::move(alert));

    QCoro::Task<std::optional<bool>> discard = DialogDiscardChanges::show(&window.window);
    KitWindow::settle();
    EXPECT_TRUE(window.window.grab().toImage().save(screenshotDir() + u"/dialog_discard.png"_s));
    QTest::keyClick(DialogHost::openHosts(&window.window).last(), Qt::Key_Escape);
    QCoro::waitFor(std::move(discard));

    QCoro::Task<void> content = DialogAlertContent::show(
        &window.window, {.title = u"Titel ändern"_s,
                         .content = new TextBodyMedium(u"Inhalt eines Eingabedialogs"_s),
                         .extraActions = {{.label = u"Vorlage"_s, .icon = Symbols::info}}});
    KitWindow::settle();
    EXPECT_TRUE(window.window.grab().toImage().save(screenshotDir() + u"/dialog_content.png"_s));
    QTest::keyClick(DialogHost::openHosts(&window.window).last(), Qt::Key_Escape);
    QCoro::waitFor(std::move(content));

    QCoro::Task<std::optional<bool>> full = showDialog<bool>(&window.window, [](DialogClose<bool>) {
        return new DialogFullResponsive(new PaddingXL(new TextTitleLarge(u"Ganzes Fenster"_s)));
    });
    KitWindow::settle();
    EXPECT_TRUE(window.window.grab().toImage().save(screenshotDir() + u"/dialog_full_responsive.png"_s));
    QTest::keyClick(DialogHost::openHosts(&window.window).last(), Qt::Key_Escape);
    QCoro::waitFor(std::move(full));
}

TEST(KitSheet, DocumentsAndErrorSurfaces)
{
    {
        KitWindow window(760, 1400);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->viewport()->setAutoFillBackground(false);
        // In a scrolling column the paper is as high as its content.
        scroll->setWidget(column({new PaddingM(new PracticeDocumentPaper(
            u"einwilligung"_s, resolvedPracticeDocumentText(u"einwilligung"_s, {}, std::nullopt),
            {.appendixBlocks = practiceDocumentAppendixBlocks(u"einwilligung"_s).mid(0, 6),
             .date = DateTime::fromMicrosecondsSinceEpoch(1'772'701'200'000'000)})),
                                  new SpacerBox(0, 0)}));
        static_cast<QVBoxLayout*>(scroll->widget()->layout())->addStretch();
        scroll->widget()->setAutoFillBackground(false);
        window.add(new SystemUiOverlayThemed(scroll, {.showImage = false}));
        window.show();
        EXPECT_TRUE(window.window.grab().toImage().save(screenshotDir() + u"/practice_document_paper.png"_s));
    }
    {
        KitWindow window(700, 1500);
        auto* legal = new QWidget;
        auto* layout = new QVBoxLayout(legal);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (QWidget* widget : termsSections())
            layout->addWidget(widget);
        window.add(new Section(new PaddingM(legal), {.dark = false}));
        window.show();
        EXPECT_TRUE(window.window.grab().toImage().save(screenshotDir() + u"/terms_sections.png"_s));
        qDeleteAll(privacyPolicySections());
    }
    {
        KitWindow window(500, 300);
        window.add(new BuildErrorView);
        window.show();
        EXPECT_TRUE(window.window.grab().toImage().save(screenshotDir() + u"/build_error_view.png"_s));
        BootErrorApp boot(u"initServiceLocator: Datenbank konnte nicht geöffnet werden"_s, u"https://lumrik.example/download"_s);
        boot.resize(700, 500);
        boot.show();
        KitWindow::settle();
        EXPECT_TRUE(boot.grab().toImage().save(screenshotDir() + u"/boot_error_app.png"_s));
    }
}
