// The kit sheet's pages of the detail screen, the bars, the table kit and the storage images: each widget
// built and saved as a picture under the build's tests/screenshots/kit/ for a person to look at.

#include <QAbstractListModel>
#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QTest>
#include <gtest/gtest.h>

#include "app/data/services/storage/supabase_image_bytes.h"
#include "app/ui/office/navigation/detail_navigation_manager.h"
#include "app/ui/shared/views/bars/bar_blurred.h"
#include "app/ui/shared/views/bars/bar_bottom_blurred.h"
#include "app/ui/shared/views/bars/bread_crumb.h"
#include "app/ui/shared/views/bars/detail_tabs.h"
#include "app/ui/shared/views/bars/search_add_bars.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "app/ui/shared/views/bars/toolbar_blurred.h"
#include "app/ui/shared/views/buttons/help_buttons.h"
#include "app/ui/shared/views/buttons/navigation_badge.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/images/avatar_dialogs.h"
#include "app/ui/shared/views/images/avatar_generator_dialog.h"
#include "app/ui/shared/views/images/editable_image.h"
#include "app/ui/shared/views/images/image_network.h"
#include "app/ui/shared/views/images/supabase_image.h"
#include "app/ui/shared/views/layout/pad.h"
#include "app/ui/shared/views/layout/spacer_box.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/ui/shared/views/table/table_header.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/views/kit_sheet.h"
#include "tests/support/ui_audit.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace kit_sheet;

namespace {

// Encodes in memory, so the picture needs no file or asset. Integer division places a paler
// rectangle over the middle half: at 64 by 64 it starts at (16, 16) and is 32 by 32, at 300 by 160
// it starts at (75, 40) and is 150 by 80. Scaling, cropping and rounded corners can then be judged
// by eye in the saved sheets.
QString pngDataUrl(const QColor& color, int width = 64, int height = 64)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.fillRect(width / 4, height / 4, width / 2, height / 2, ThemeHelpers::white(0.6));
    // Ends painting before the image is read; otherwise the painter would stay active on it until
    // the function returns, past the encoding below.
    painter.end();
    QByteArray bytes;
    // The buffer writes into bytes without owning it, so bytes is declared first and is destroyed
    // last.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named because a buffer has no file name from which Qt could infer it.
    image.save(&buffer, "PNG");
    return u"data:image/png;base64,"_s + QString::fromLatin1(bytes.toBase64());
}

// Pictures only from "data:" addresses: nothing here reaches a network.
SupabaseImageBytes& sheetStore()
{
    // Created on the first call and kept until the process ends, so its address stays valid for
    // each widget that is handed &sheetStore(), whichever test builds it. The tests in this
    // process share the one instance.
    static SupabaseImageBytes store({});
    return store;
}

// Sets just the two names and the colour and leaves the other fields at their defaults.
// PatientRows passes its row number as the colour, so its six rows use the values 0 to 5.
Therapist therapist(QString first, QString last, int color)
{
    Therapist t;
    t.firstName = std::move(first);
    t.lastName = std::move(last);
    t.color = color;
    return t;
}

// A few patients as the patient list shows them.
class PatientRows final : public QAbstractListModel {
public:
    // A flat list: a valid parent is itself a row and has no children. The 6 must match the number
    // of names in data(), which indexes that list by row without a check of its own.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 6; }
    // Hands out a whole row at once, as a list of cells under the single role TableRoles::cells;
    // other roles get an empty variant. The seven cells stand in the order of patientColumns(),
    // and the minScreenWidth values 600, 700 and 900 are repeated there. Change both together, or
    // header and rows no longer line up.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != TableRoles::cells)
            return {};
        static const QStringList names{u"Berg, Anna"_s, u"Özdemir, Kemal"_s, u"Schulz, Lena-Marie"_s,
                                       u"Dr. Hans Vogel"_s, u"Weber, Jonas"_s, u"Nowak, Ewa"_s};
        // The row number also drives the variations below: row 1 alone has a picture, odd rows
        // have a next appointment, row 4 carries a pill and row 5 has its birth date struck
        // through.
        const int row = index.row();
        TableBodyColumn name{.text = names[row], .flex = 2, .avatar = true};
        if (row == 1)
            name.imagePath = pngDataUrl(ThemeHelpers::statusTeal());
        // Even rows show a dash. Row 4 is even, so its pill is drawn beside the dash and not
        // beside a date.
        TableBodyColumn next{.text = row % 2 ? u"Mo., 09.03. 10:00"_s : u"–"_s, .minScreenWidth = 900};
        if (row == 4)
            next.trailing = TableCellPaint{.pill = TableCellPaint::Pill{u"Neu"_s, ThemeHelpers::statusGreen(), {}}};
        // The birth dates are made from the row number: row 0 gives 01.03.1980 and row 5 gives
        // 06.03.1985. The fixed leading zero suits single digits only, so the pattern holds for up
        // to nine rows. The two icon cells get empty callbacks, which do nothing when pressed but
        // still count as handlers.
        return QVariant::fromValue(QList<TableBodyColumn>{
            name,
            {.text = u"0%1.03.198%2"_s.arg(row + 1).arg(row), .minScreenWidth = 600, .strikeThrough = row == 5},
            {.text = u"030 12345%1"_s.arg(row), .minScreenWidth = 700},
            {.therapist = therapist(u"Mara"_s, u"Lind"_s, row), .therapistColumn = true},
            next,
            {.iconCallback = [] {}, .actionIcon = Symbols::check, .actionTooltip = u"Als bezahlt markieren"_s},
            {.deleteIcon = true, .iconCallback = [] {}},
        });
    }
};

// One entry for each cell that PatientRows::data() returns, in the same order and with the same
// width limits. The two spacers at the end stand over the two icon cells, which have no title.
QList<TableHeaderColumn> patientColumns()
{
    return {{.title = u"Name"_s, .flex = 2, .sortable = true},
            {.title = u"Geburtsdatum"_s, .minScreenWidth = 600, .sortable = true},
            {.title = u"Telefon"_s, .minScreenWidth = 700},
            {.title = u"Therapeut"_s, .badgeCount = 2, .badgeTooltip = u"2 ohne Therapeut"_s},
            {.title = u"Nächster Termin"_s, .minScreenWidth = 900},
            {.spacer = true},
            {.spacer = true}};
}

// Five tabs, the second with a count of 3. The number matters to the callers: the TabController in
// the bars test is built for 5, and the detail screens pass five views, one for each tab.
QList<DetailTabItem> patientTabs()
{
    return {{Symbols::info, u"Stammdaten"_s},
            {Symbols::inbox, u"Termine"_s, 3},
            {Symbols::feedback, u"Verordnungen"_s},
            {Symbols::check, u"Rechnungen"_s},
            {Symbols::cake, u"Dokumente"_s}};
}

// Returned without a parent, so the caller has to place it in a widget tree. The title is fixed
// and only the body text varies.
QWidget* card(const QString& text)
{
    return new Section(new PaddingM(new TextBodyMedium(text)), {.title = u"Kontakt"_s});
}

// A tab's view: a card at the top, padded.
QWidget* tabPage(const QString& text)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(card(text));
    // The stretch takes the spare height. Without it the card could be pulled down over the whole
    // page.
    layout->addStretch(1);
    return page;
}

// Settles before grabbing, so that the preceding show, resize or input has taken effect in the
// picture. The name comes without its extension. A failed save or audit is reported through
// EXPECT_TRUE, which lets the test go on to its remaining pictures.
void saveWindow(QWidget& window, const QString& name)
{
    KitWindow::settle();
    EXPECT_TRUE(lumrik::test::saveAudited(window.grab().toImage(), &window, screenshotDir() + u"/"_s + name + u".png"_s));
}

} // namespace

// Stacks header, body and closing divider by hand in one column, as the two table widgets are
// separate. One table serves two pictures: first wide, sorted and hovered, then narrowed by
// resizing the window, which also shows that columns react to a later change of width.
TEST(KitSheetDetail, TableKit)
{
    KitWindow window(1100, 520);
    PatientRows rows;
    auto* table = new QWidget;
    auto* column = new QVBoxLayout(table);
    column->setContentsMargins(0, 0, 0, 0);
    // Zero spacing, together with the zero margins, lets header, rows and divider touch, so that
    // they read as one table.
    column->setSpacing(0);
    // The fades run on virtual time, so each picture shows them ended.
    FakeClock clock{0};
    // Time here stands still until scheduler.advance() is called, so the test decides how far an
    // animation has come and does not wait for real time.
    FakeScheduler scheduler{clock};
    auto* header = new TableHeader(patientColumns(), {.titleColor = ThemeHelpers::onPrimary(),
                                                      .dividerColor = Section::defaultBorderColor()},
                                   scheduler);
    column->addWidget(header);
    // The body reads its rows from the model and loads the one avatar picture through the shared
    // store. The empty onRowTap is still a handler, so the rows are built as tappable ones.
    auto* body = new TableBody(&rows, {.row = {.textColor = ThemeHelpers::onPrimary()},
                                       .onRowTap = [](const QModelIndex&) {},
                                       .store = &sheetStore()});
    column->addWidget(body);
    column->addWidget(new TableRowDivider);
    window.add(new SystemUiOverlayThemed(new PaddingM(new Section(table, {.padding = QMargins(0, 0, 0, 8)})),
                                         {.showImage = false}));
    window.show();
    // Column 0, the name, is one of the two declared sortable. The tap comes before the clock is
    // advanced, because the arrow's fade has to be started before virtual time can finish it.
    header->tapColumn(0);
    // The sort arrow fades in.
    scheduler.advance(250ms);
    // The second row hovered: its icons show.
    QMouseEvent move(QEvent::MouseMove, QPointF(200, body->rowHeight() * 1.5), body->viewport()->mapToGlobal(QPointF(200, body->rowHeight() * 1.5)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // One and a half row heights is the middle of the second row: with rows of 40 pixels, y is 60,
    // between 40 and 80. The event goes to the viewport, where an item view receives its mouse
    // input, and is handled before sendEvent returns. The real cursor is not moved.
    QApplication::sendEvent(body->viewport(), &move);
    saveWindow(window.window, u"table_kit"_s);

    // The same table in a narrow window: the wide columns are gone from header and rows.
    window.window.resize(640, 520);
    // 640 lies above the 600 limit of the birth date and below the 700 and 900 limits of telephone
    // and next appointment.
    saveWindow(window.window, u"table_kit_narrow"_s);
}

// Collects labelled samples on one sheet. add() hands back the widget it was given, which is how
// size limits are chained onto a sample after it has been added. States that need input are set up
// in the beforeGrab callback, and save() comes last.
TEST(KitSheetDetail, BarsBadgesAndImages)
{
    FakeClock clock{0};
    // Clock and scheduler are declared before the sheet, so they are destroyed after it.
    FakeScheduler scheduler{clock};
    Sheet sheet(1250, 1080);
    sheet.add(u"BarBlurred (plain, darkened, rounded 44)"_s,
              row({new BarBlurred(new TextBodyMedium(u"Leiste"_s), {.padding = QMargins(16, 8, 16, 8), .alpha = 230}),
                   new BarBlurred(new TextBodyMedium(u"Dunkler"_s),
                                  {.padding = QMargins(16, 8, 16, 8), .darken = true, .alpha = 230,
                                   .radius = BarBlurred::allCorners(44)})}));
    sheet.add(u"ToolbarFloating"_s, new ToolbarFloating(row({new TextBodyMedium(u"Suche …"_s), new HelpButton})));
    sheet.add(u"BreadCrumb"_s, new BreadCrumb({{u"Patienten"_s, [] {}}, {u"Anna Berg"_s, [] {}}, {u"Rezept"_s, {}}}));
    // Covers the optional badge case by case: std::nullopt draws none, a tone without a count
    // draws a dot, 7 is drawn as a number, and 120 is over the limit and becomes 99+.
    sheet.add(u"NavigationBadge (none, dot, success dot, count, 99+)"_s,
              row({new NavigationBadge(std::nullopt, new IconL(Symbols::inbox)),
                   new NavigationBadge(MainNavBadge{.tone = MainNavBadgeTone::warning}, new IconL(Symbols::inbox)),
                   new NavigationBadge(MainNavBadge{.tone = MainNavBadgeTone::success}, new IconL(Symbols::inbox)),
                   new NavigationBadge(MainNavBadge{.count = 7}, new IconL(Symbols::inbox)),
                   new NavigationBadge(MainNavBadge{.count = 120}, new IconL(Symbols::inbox))}));
    sheet.add(u"HelpButton (plain, on the page colour), HelpFloatingButton"_s,
              row({new HelpButton, new HelpButton({.backgroundColor = ThemeHelpers::onPrimary(),
                                                   .iconColor = ThemeHelpers::primaryColor()}),
                   new HelpFloatingButton}));
    // Five tabs with index 1 chosen, counted from zero, so the second is selected. The 5 has to
    // equal the length of patientTabs().
    TabController tabs(5, 1);
    auto* tabBar = sheet.add(u"DetailTabBar (second selected, badge 3)"_s, new DetailTabBar(patientTabs(), &tabs));
    tabBar->setMinimumWidth(520);
    // The same bar appears twice. Here 560 pixels leave room for labels; the next sample adds a
    // third action and is fixed at 400, which forces the icon form.
    sheet.add(u"BarBottomBlurred (labels)"_s,
              new BarBottomBlurred({.a = {.label = u"Senden"_s, .onPressed = [] {}, .icon = Symbols::feedback},
                                    .b = {.label = u"Drucken"_s, .onPressed = [] {}, .icon = Symbols::info},
                                    .primary = {.label = u"Speichern"_s, .onPressed = [] {}, .icon = Symbols::check},
                                    .outlineColor = ThemeHelpers::theme().canvas,
                                    .hideBack = true}))
        ->setMinimumWidth(560);
    // The third action has a disabledHint and no onPressed, so this sample also shows a disabled
    // action beside enabled ones.
    sheet.add(u"BarBottomBlurred (icons: the labels do not fit)"_s,
              new BarBottomBlurred({.a = {.label = u"Senden"_s, .onPressed = [] {}, .icon = Symbols::feedback},
                                    .b = {.label = u"Drucken"_s, .onPressed = [] {}, .icon = Symbols::info},
                                    .c = {.label = u"Löschen"_s, .icon = Symbols::close,
                                          .disabledHint = u"Dafür fehlt dir das Recht."_s},
                                    .primary = {.label = u"Speichern"_s, .onPressed = [] {}, .icon = Symbols::check},
                                    .outlineColor = ThemeHelpers::theme().canvas,
                                    .hideBack = true}))
        ->setFixedWidth(400);
    sheet.add(u"TableRowDivider"_s, new TableRowDivider)->setMinimumWidth(300);
    // Both samples take the shared store. An error builder receives the message and returns the
    // widget to show in the picture's place; the second one prints that message in red, so the
    // sheet itself tells what went wrong.
    sheet.add(u"SupabaseImage (data address, error view)"_s,
              row({new SupabaseImage(pngDataUrl(ThemeHelpers::statusGreen()),
                                     {.width = 64, .height = 64, .fit = ImageFit::cover,
                                      .errorBuilder = [](const QString&) { return new QWidget; }, .borderRadius = 8,
                                      .store = &sheetStore()}),
                   new SupabaseImage(u""_s, {.errorBuilder = [](const QString& error) -> QWidget* {
                                                 return new TextBodySmall(error, {.color = ThemeHelpers::statusRed()});
                                             },
                                             .store = &sheetStore()})}));
    // The second address starts with "data:" but carries no image, so it fails without any request
    // being made. Both samples have the same size and rounding, and only the failed one gets an
    // error colour.
    sheet.add(u"ImageNetwork (picture, failed)"_s,
              row({new ImageNetwork(pngDataUrl(ThemeHelpers::statusTeal()), Symbols::error,
                                    {.width = 80, .height = 80, .borderRadius = 16, .store = &sheetStore()}),
                   new ImageNetwork(u"data:kaputt"_s, Symbols::error,
                                    {.width = 80, .height = 80, .borderRadius = 16, .errorColor = ThemeHelpers::statusRed(),
                                     .store = &sheetStore()})}));
    // Only the first image is given the test's scheduler, as it is the one hovered below and its
    // effect has to be advanced by hand.
    auto* editable = sheet.add(u"EditableImage (picture, hovered; failed on grey)"_s,
                               row({new EditableImage(pngDataUrl(ThemeHelpers::primaryColor(), 300, 160), {.store = &sheetStore()}, scheduler),
                                    new EditableImage(u"data:kaputt"_s, {.fallbackIcon = Symbols::inbox, .store = &sheetStore()})}));
    editable->setMinimumWidth(520);
    sheet.add(u"userAvatarCircle (initials)"_s, userAvatarCircle(std::nullopt, u"AB"_s));
    // The callback holds the row by pointer and the scheduler by reference, and both still exist
    // when save() runs at the end of the test. The order inside matters: the enter event starts
    // the hover effect, and only then can advancing the clock by 260 ms carry it through. first()
    // needs at least one EditableImage in the row.
    sheet.beforeGrab([editable, &scheduler] {
        auto* first = editable->findChildren<EditableImage*>().first();
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(first, &enter);
        scheduler.advance(260ms);
    });
    sheet.save(u"bars_badges_images"_s);
}

TEST(KitSheetDetail, SearchAndAddBars)
{
    // The add button carries its label only in windows wider than 700, so each width gets its own picture.
    for (const int width : {1000, 600}) {
        // A fresh window for each pass: 1000 is above the limit of 700 and 600 is below it. The
        // second bar is built without a search controller, so both pictures also show the form
        // that has only an add button.
        KitWindow window(width, 260);
        auto search = std::make_shared<TextController>();
        search->setText(u"Berg"_s);
        window.add(new SystemUiOverlayThemed(
            column({new ToolbarFloatingSearchAdd({.addLabel = u"Neuer Patient"_s,
                                                  .onAdd = [] {},
                                                  .searchController = search,
                                                  .onFilter = [] {},
                                                  .showHelp = true}),
                    new PaddingHorizontalM(new ControlBarSearchAdd({.addLabel = u"Neuer Raum"_s, .onAdd = [] {}}))}),
            {.showImage = false}));
        window.show();
        // The width goes into the file name, giving search_add_bars_1000 and search_add_bars_600;
        // with one fixed name the second picture would overwrite the first.
        saveWindow(window.window, u"search_add_bars_%1"_s.arg(width));
    }
}

// Four variants of the screen, each in its own block, so that one window is gone before the next
// is built. They share a single navigation trail.
TEST(KitSheetDetail, DetailScreens)
{
    // Declared outside the blocks, so it outlives each screen that is given its address.
    DetailNavigationManager trail;
    trail.setRootMenuTitle(u"Patienten"_s);
    // Puts the patient on the trail by hand, as if that page had been opened earlier. The tabbed
    // screen further down uses the same id, patient-7, and so covers an id that was registered
    // before.
    trail.registerOrDedup({u"patient-7"_s, u"Anna Berg"_s, [] {}});
    {
        KitWindow window(1200, 760);
        // A screen with one content widget and all four actions. The third has a hint but no
        // handler and is therefore the disabled one.
        window.add(new DetailScreen(u"rezept"_s, u"Rezept vom 05.03."_s, column({card(u"Inhalt der Seite"_s)}),
                                    {.a = {.label = u"Senden"_s, .onPressed = [] {}, .icon = Symbols::feedback},
                                     .b = {.label = u"Drucken"_s, .onPressed = [] {}, .icon = Symbols::info},
                                     .c = {.label = u"Löschen"_s, .icon = Symbols::close, .disabledHint = u"Dafür fehlt dir das Recht."_s},
                                     .primary = {.label = u"Speichern"_s, .onPressed = [] {}, .icon = Symbols::check},
                                     .registrationId = u"rezept-1"_s,
                                     .navigation = &trail}));
        window.show();
        saveWindow(window.window, u"detail_screen"_s);
    }
    {
        KitWindow window(1200, 760);
        // The content is nullptr because the tabs supply the pages. tabs and tabViews are parallel
        // lists: view 0 belongs to tab 0, so both need five entries.
        window.add(new DetailScreen(u"patient"_s, u"Anna Berg"_s, nullptr,
                                    {.registrationId = u"patient-7"_s,
                                     .tabs = patientTabs(),
                                     .tabViews = {tabPage(u"Stammdaten"_s), tabPage(u"Termine"_s),
                                                  tabPage(u"Verordnungen"_s), tabPage(u"Rechnungen"_s),
                                                  tabPage(u"Dokumente"_s)},
                                     .tabIllustrationAsset = u"assets/images/background/patient_female.webp"_s,
                                     .navigation = &trail}));
        window.show();
        saveWindow(window.window, u"detail_screen_tabs_landscape"_s);
    }
    {
        KitWindow window(520, 900);
        // Taller than wide, with the primary action as the only one. The first tab is the one
        // pictured, so the other four views are bare widgets that merely keep the lists equally
        // long.
        window.add(new DetailScreen(u"patient"_s, u"Anna Berg"_s, nullptr,
                                    {.primary = {.label = u"Speichern"_s, .onPressed = [] {}, .icon = Symbols::check},
                                     .tabs = patientTabs(),
                                     .tabViews = {tabPage(u"Stammdaten"_s), new QWidget, new QWidget, new QWidget,
                                                  new QWidget},
                                     .navigation = &trail}));
        window.show();
        saveWindow(window.window, u"detail_screen_tabs_portrait"_s);
    }
    {
        KitWindow window(900, 600);
        FakeClock clock{0};
        FakeScheduler scheduler{clock};
        // The 1200 pixel spacer is twice the window's height of 600, so the page must scroll and
        // the scroll-to-bottom button has a reason to appear.
        auto* tall = column({card(u"Oben"_s), new SpacerBox(10, 1200), card(u"Unten"_s)});
        window.add(new DetailScreen(u"lang"_s, u"Einverständnis"_s, tall,
                                    {.scrollToBottomButton = true, .hideBackButton = true, .navigation = &trail,
                                     .scheduler = &scheduler}));
        window.show();
        // Advanced after show(), so that what showing the screen put on the scheduler has run
        // before the grab.
        scheduler.advance(250ms);
        saveWindow(window.window, u"detail_screen_scroll_help"_s);
    }
}

TEST(KitSheetDetail, TabbedSection)
{
    KitWindow window(1000, 640);
    // Three tabs need three pages in the same order. The first page alone has content, as no other
    // tab is selected here.
    window.add(new SystemUiOverlayThemed(
        new PaddingM(new TabBarBlurredLayout({{Symbols::info, u"Praxis"_s}, {Symbols::inbox, u"Räume"_s, 2},
                                              {Symbols::feedback, u"Vorlagen"_s}},
                                             {tabPage(u"Praxisdaten"_s), new QWidget, new QWidget},
                                             {.illustrationAsset = u"assets/images/background/profile.webp"_s,
                                              .barRadius = 44})),
        {.showImage = false}));
    window.show();
    saveWindow(window.window, u"tab_bar_blurred_layout"_s);
}

// Each dialog follows the same steps: start it, save the picture, press Escape, wait for its task.
// One dialog has ended before the next opens, so the last open host is always the one meant.
TEST(KitSheetDetail, AvatarDialogs)
{
    KitWindow window(1000, 700);
    window.add(new SystemUiOverlayThemed(new PaddingXL(new TextTitleLarge(u"Praxis"_s))));
    window.show();
    // The call returns with the dialog open and its coroutine suspended. The task is kept in a
    // local so that the test can go on, take the picture and wait for the end later.
    QCoro::Task<void> dialog = showUserAvatarDialog(&window.window, pngDataUrl(ThemeHelpers::statusTeal(), 220, 220),
                                                    u"AB"_s, u"Anna Berg"_s,
                                                    {.onGenerate = [] {}, .onPhoto = [](QByteArray) {},
                                                     .onUpload = [] {}, .onDelete = [] {}},
                                                    &sheetStore());
    saveWindow(window.window, u"avatar_action_dialog"_s);
    // Escape has to come before the wait below. While the dialog is open its task does not finish,
    // and waitFor would not return.
    QTest::keyClick(DialogHost::openHosts(&window.window).last(), Qt::Key_Escape);
    // Runs the event loop until the coroutine has ended, so none of it is left running when the
    // window is destroyed. The task is moved because it cannot be copied.
    QCoro::waitFor(std::move(dialog));

    QCoro::Task<void> camera = showAvatarCameraDialog(&window.window, [](QByteArray) {});
    saveWindow(window.window, u"avatar_camera_dialog"_s);
    QTest::keyClick(DialogHost::openHosts(&window.window).last(), Qt::Key_Escape);
    QCoro::waitFor(std::move(camera));

    // Before the first attempt: nothing is generated, so no generator is needed for the picture.
    QCoro::Task<void> generator = showAvatarGeneratorDialog(&window.window, u"#0a7a6e"_s, ThemeHelpers::primaryColor(),
                                                            ThemeHelpers::secondaryColor(), [](QByteArray) {}, nullptr,
                                                            u"Praxisfarbe"_s);
    // Saved in its opening state. The generator argument is nullptr, so a step that started a
    // generation here would need a real one passed in.
    saveWindow(window.window, u"avatar_generator_dialog"_s);
    QTest::keyClick(DialogHost::openHosts(&window.window).last(), Qt::Key_Escape);
    QCoro::waitFor(std::move(generator));
}
