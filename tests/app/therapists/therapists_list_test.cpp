// The therapists tab over scripted streams: the search (names and treatment names), inactive therapists,
// the cards' texts (working hours, service blocks, pills) and rights, the grid's columns, and a large list
// that stays painted.
#include <gtest/gtest.h>

#include <stdexcept>

#include <QCoro/QCoroTimer>
#include <QAbstractButton>
#include <QBuffer>
#include <QHash>
#include <QImage>

#include "app/data/entities/therapist_colors.h"
#include "app/data/services/storage/supabase_image_bytes.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/therapists/therapists_screen.h"
#include "app/ui/shared/views/bars/search_add_bars.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/images/image_thumbnails.h"
#include "platform/reactive/subjects.h"
#include "platform/time/clock.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/therapists/plan_test_support.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/ui_audit.h"

using namespace Qt::StringLiterals;
using lumrik::test::drainEvents;
using lumrik::test::KitWindow;

namespace {

// Tests the therapists tab at three levels: the view model's search and counts, the functions that
// compute card texts and columns, and the painted widgets in a window. Small builders make entries
// with just the fields a case needs, and TherapistsWorld holds the streams behind the view model.
// A test makes the model or screen first, then pushes lists or rights into the streams and lets
// events run before it reads the result. The photo test goes without that world: it fills the list
// widget directly and counts the downloads.
TherapistWithDetails therapist(qint64 id, const QString& first, const QString& last, bool active = true)
{
    TherapistWithDetails entry;
    entry.therapist.id = id;
    entry.therapist.firstName = first;
    entry.therapist.lastName = last;
    entry.therapist.active = active;
    entry.therapist.roles = u"physiotherapist"_s;
    return entry;
}

// Weekdays count from Monday as 0, so hour(5, ...) ends up on the "Samstag" line of a card.
TherapistWorkingHour hour(int weekday, TimeOfDay start, TimeOfDay end)
{
    TherapistWorkingHour h;
    h.weekday = weekday;
    h.startTime = start;
    h.endTime = end;
    return h;
}

// An entry without an id shows up as 0, so it makes a comparison fail instead of vanishing from
// the list.
QList<qint64> ids(const std::vector<TherapistWithDetails>& list)
{
    QList<qint64> found;
    for (const TherapistWithDetails& e : list)
        found << e.therapist.id.value_or(0);
    return found;
}

// The streams are members here, so the world is declared before the view model or window that
// listens to them and is destroyed after it. The therapist and block streams start without a
// value, which is the loading state; office and rights start with one. The clock stands at
// Wednesday, 5 March 2025, 09:00.
struct TherapistsWorld {
    FakeClock clock{DateTime::local(2025, 3, 5, 9).microsecondsSinceEpoch()};
    Subject<std::vector<TherapistWithDetails>> therapists;
    BehaviorSubject<std::optional<Office>> office{std::optional<Office>()};
    Subject<std::vector<HeilpraktikerServiceBlock>> blocks;
    BehaviorSubject<OfficePermissions> permissions{OfficePermissions::admin()};
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();

    // With false the optional permission stream stays unset, which the count of open requests has
    // to cope with.
    std::shared_ptr<TherapistsViewModel> make(bool withPermissions = true)
    {
        TherapistsViewModel::Dependencies d{
            .therapists = therapists, .office = office, .serviceBlocks = blocks, .toasts = toasts};
        if (withPermissions)
            d.permissions = permissions;
        return std::make_shared<TherapistsViewModel>(std::move(d));
    }
    // Runs the pending events before returning, so the caller can read the model's state straight
    // away.
    void deliver(std::vector<TherapistWithDetails> list)
    {
        therapists.add(std::move(list));
        drainEvents();
    }
};

} // namespace

TEST(TherapistsViewModel, SearchesNamesAndTreatmentsAndListsInactiveOnesLastOnlyWhenAsked)
{
    TherapistsWorld world;
    auto vm = world.make();
    // Not loaded differs from loaded with an empty list: the screen shows progress for the first
    // and a text for the second.
    EXPECT_FALSE(vm->state().loaded);

    TherapistWithDetails lymph = therapist(1, u"Anna"_s, u"Berg"_s);
    lymph.treatments.push_back(Treatment{.name = u"Manuelle Lymphdrainage"_s});
    // The stream order is 5, 1, 2, 3, 4 with 5 and 3 inactive. The mix tells a stable order from a
    // sorted one: with inactive ones shown the result has to end in 5, 3, where sorting by id
    // would give 3, 5.
    world.deliver({therapist(5, u"Otto"_s, u"Alt"_s, false), lymph, therapist(2, u"Ben"_s, u"Cord"_s),
                   therapist(3, u"Cara"_s, u"Dorn"_s, false), therapist(4, u"Dana"_s, u"Eck"_s)});
    EXPECT_TRUE(vm->state().loaded);

    struct Case {
        const char* name;
        QString query;
        bool showInactive;
        QList<qint64> want;
    };
    // The blank cases pull in two directions: a query of blanks alone counts as empty, but "cord "
    // keeps its trailing blank and so misses Ben Cord. "CARA" needs the inactive ones shown,
    // because Cara is inactive.
    const Case cases[] = {
        {"empty: every active one in stream order", u""_s, false, {1, 2, 4}},
        {"only blanks count as empty", u"   "_s, false, {1, 2, 4}},
        {"inactive ones after the active, equal ones in stream order", u""_s, true, {1, 2, 4, 5, 3}},
        {"a treatment name finds its therapist", u"lymph"_s, false, {1}},
        {"the name in any case", u"CARA"_s, true, {3}},
        {"lower-cased but not trimmed", u"cord "_s, false, {}},
    };
    // One view model serves all cases, so each case sets both the switch and the text and nothing
    // is left over from the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vm->setShowInactive(c.showInactive);
        vm->searchController()->setText(c.query);
        drainEvents();
        EXPECT_EQ(ids(vm->state().filteredTherapists), c.want);
    }
    vm->dispose();
}

TEST(TherapistsViewModel, CountsOpenRequestsOnlyWithTheRightToManageAbsences)
{
    TherapistsWorld world;
    TherapistWithDetails entry = therapist(1, u"Anna"_s, u"Berg"_s);
    // Four absences, of which two count: the third is requested but deleted, and the last has no
    // requested status.
    entry.absences.push_back(TherapistAbsence{.status = u"requested"_s});
    entry.absences.push_back(TherapistAbsence{.status = u"requested"_s});
    entry.absences.push_back(TherapistAbsence{.status = u"requested"_s, .deleted = true});
    entry.absences.push_back(TherapistAbsence{});

    auto vm = world.make();
    drainEvents();
    EXPECT_EQ(vm->openAbsenceRequestCount(entry), 2);
    // The rights change under the same view model, so the count has to follow the stream and not
    // the rights held when the model was made.
    world.permissions.add(OfficePermissions(UserRole::therapist, {}));
    drainEvents();
    EXPECT_EQ(vm->openAbsenceRequestCount(entry), 0) << "without manage_absences";
    // A missing permission stream is treated as a missing right: the same entry gives 0 here, not
    // 2.
    auto withoutService = world.make(false);
    EXPECT_EQ(withoutService->openAbsenceRequestCount(entry), 0) << "without a permission service";
    vm->dispose();
    withoutService->dispose();
}

TEST(TherapistCards, ShowTheWeeksHoursTheServicesAndThePills)
{
    const DateTime now = DateTime::local(2025, 3, 5, 9);
    TherapistWithDetails saturday = therapist(1, u"Anna"_s, u"Berg"_s);
    saturday.workingHours.push_back(hour(5, {8, 0}, {12, 0}));
    const TherapistCardData hours = therapistCardData(saturday, {}, false, 0, now);
    EXPECT_EQ(hours.hoursTitle, u"Arbeitszeiten"_s);
    // Monday to Saturday each get a line, with "frei" where there are no hours. Sunday has no
    // hours and no line.
    EXPECT_EQ(hours.hours, (QList<WorkingHoursLine>{{u"Montag:"_s, u"frei"_s},
                                                     {u"Dienstag:"_s, u"frei"_s},
                                                     {u"Mittwoch:"_s, u"frei"_s},
                                                     {u"Donnerstag:"_s, u"frei"_s},
                                                     {u"Freitag:"_s, u"frei"_s},
                                                     {u"Samstag:"_s, u"08:00–12:00 Uhr"_s}}));
    EXPECT_EQ(hours.assignmentsTitle, u"Behandlungen"_s);
    EXPECT_EQ(hours.assignmentsText, u"keine"_s);

    TherapistWithDetails twoRanges = therapist(2, u"Ben"_s, u"Cord"_s);
    // A rotation of more than one week changes the title, because the card then speaks for the
    // current week only.
    twoRanges.therapist.rotationWeeks = 2;
    twoRanges.workingHours = {hour(0, {13, 0}, {17, 0}), hour(0, {8, 0}, {12, 0})};
    const TherapistCardData sorted = therapistCardData(twoRanges, {}, false, 0, now);
    EXPECT_EQ(sorted.hoursTitle, u"Arbeitszeiten (aktuelle Woche)"_s);

    TherapistWithDetails healer = therapist(3, u"Cara"_s, u"Dorn"_s, false);
    healer.therapist.roles = u"heilpraktiker"_s;
    // The stored order is not kept: 7 comes before 6 here, yet "Akupunktur" (6) is listed before
    // "Schröpfen" (7). 99 has no name in the map and drops out without leaving a gap or a stray
    // comma.
    healer.therapist.serviceBlockIds = u"7,99,6"_s;
    const std::map<qint64, QString> names{{6, u"Akupunktur"_s}, {7, u"Schröpfen"_s}};
    const TherapistCardData blocks = therapistCardData(healer, names, true, 2, now);
    EXPECT_EQ(blocks.assignmentsTitle, u"Heilpraktiker-Leistungen"_s);
    EXPECT_EQ(blocks.assignmentsText, u"Akupunktur, Schröpfen"_s) << "unknown ids skipped";
    QStringList pills;
    for (const TherapistCardPill& pill : blocks.pills)
        pills << pill.label;
    EXPECT_EQ(pills, (QStringList{u"Inaktiv"_s, u"Keine Arbeitszeiten"_s, u"2 Abwesenheits-Anträge"_s}));
    // The compact card has room for fewer pills: two of the three above remain.
    EXPECT_EQ(blocks.compactPills.size(), 2);
    // Having no ids at all gives the same "keine" as a therapist without treatments.
    healer.therapist.serviceBlockIds.reset();
    EXPECT_EQ(therapistCardData(healer, names, false, 0, now).assignmentsText, u"keine"_s);
}

TEST(TherapistCards, GridColumnsFollowTheWidth)
{
    struct Case {
        int width;
        int columns;
    };
    // The columns do not grow evenly with the width: 500 gives 2 and 1000 gives 3, but 300 more
    // already give 5.
    for (const Case c : {Case{500, 2}, Case{1000, 3}, Case{1300, 5}, Case{2000, 6}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(therapistGridColumns(c.width), c.columns);
    }
}

TEST(TherapistsScreen, ShowsProgressTextsCardsAndTheAddButtonByRight)
{
    TherapistsWorld world;
    // The rights are taken away before the screen exists, so the add button is missing from the
    // start. Granting them at the end checks that the open screen gains it without being rebuilt.
    world.permissions.add(OfficePermissions(UserRole::receptionist, {}));
    KitWindow window(1200, 800);
    auto* screen = window.add(new TherapistsScreen(world.make(), world.clock));
    std::vector<PageRouteInfo> routes;
    // Records the route instead of opening a page, so the tap further down can be checked by its
    // arguments.
    screen->setNavigate([&](PageRouteInfo route) { routes.push_back(std::move(route)); });
    window.show();
    EXPECT_TRUE(screen->showsProgress());
    EXPECT_EQ(screen->addButton(), nullptr) << "without create_therapists";

    // An empty list is an answer: it ends the progress display and brings up the text for a
    // practice without therapists.
    world.deliver({});
    KitWindow::settle();
    EXPECT_EQ(screen->emptyText(), u"Noch keine Therapeuten vorhanden."_s);
    world.deliver({therapist(1, u"Anna"_s, u"Berg"_s), therapist(2, u"Ben"_s, u"Cord"_s)});
    // The list now has entries but none match, which needs a different text from the empty
    // practice above.
    screen->viewModel().searchController()->setText(u"zzz"_s);
    KitWindow::settle();
    EXPECT_EQ(screen->emptyText(), u"Keine passenden Therapeuten gefunden."_s);
    screen->viewModel().searchController()->clear();
    KitWindow::settle();
    EXPECT_EQ(screen->list()->model()->rowCount(), 2);

    // A tap on the second card opens it with every therapist as the list.
    const QRect second = screen->list()->visualRect(screen->list()->model()->index(1, 0));
    lumrik::test::clickAt(screen->list()->viewport(), second.center());
    // Has to stop the test on failure, because the next line reads the first element.
    ASSERT_EQ(routes.size(), 1u);
    const auto* args = routes[0].argsAs<TherapistDetailRouteArgs>();
    ASSERT_NE(args, nullptr);
    ASSERT_TRUE(args->therapist);
    EXPECT_EQ(args->therapist->therapist.id, 2);
    EXPECT_EQ(args->existingTherapists.size(), 2);

    world.permissions.add(OfficePermissions::admin());
    KitWindow::settle();
    ASSERT_NE(screen->addButton(), nullptr);
}

TEST(TherapistsScreen, FiveHundredCardsMakeNoWidgetsAndScrollToTheLast)
{
    TherapistsWorld world;
    std::vector<TherapistWithDetails> many;
    for (int i = 1; i <= 500; ++i)
        many.push_back(therapist(i, u"T"_s + QString::number(i), u"Nachname"_s));
    KitWindow window(1400, 900);
    auto* screen = window.add(new TherapistsScreen(world.make(), world.clock));
    window.show();
    world.deliver(many);
    KitWindow::settle();
    ResponsiveTherapistList* list = screen->list();
    EXPECT_EQ(list->model()->rowCount(), 500);
    // The cards are painted by the view's delegate, so the number of child widgets must not grow
    // with the rows. The limit leaves room for the view's own parts, such as the viewport and
    // scroll bars.
    EXPECT_LT(list->findChildren<QWidget*>().size(), 30);
    const QModelIndex last = list->model()->index(499, 0);
    list->scrollTo(last);
    KitWindow::settle();
    // Being partly in view is enough; the last card need not fit completely.
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(last)));
    EXPECT_EQ(list->columns(), therapistGridColumns(list->viewport()->width()));
}

namespace {

// Makes an image of one colour. PNG is lossless and scaling a plain area keeps its colour, so the
// tests can compare a painted pixel exactly.
QByteArray pngOf(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A point inside the photo of the grid card drawn in `card`, clear of the initials and the role badges.
QPoint insidePhoto(const QRect& card)
{
    // Repeats the delegate's layout: a margin of 12 on each side and a photo over 38 percent of
    // the height between. For a card at top 0 with height 224 that gives 12 + 76 = 88, so the
    // point lies at y 76. If the delegate's layout changes, these numbers have to follow.
    const int photoBottom = card.top() + 12 + int((card.height() - 24) * 0.38);
    return {card.right() - 30, photoBottom - 12};
}

} // namespace

TEST(TherapistCards, PhotosReplaceTheInitialsOnceLoadedAndABrokenOneIsNotFetchedOnEveryPaint)
{
    // Has to differ from the palette colours of the cards, or a loaded photo could not be told
    // from the placeholder.
    const QColor photoColor(200, 40, 40);
    QHash<QString, int> downloads;
    // Downloads wait until the test has seen the loading state; a finished fetch would hide it.
    bool gateOpen = false;
    // Resolving hands back the same address, so the downloads are counted under the address the
    // entry carries. The lambdas hold the counter and the gate by reference, so both are declared
    // before the store.
    SupabaseImageBytes store({.resolve = [](QString url) -> QCoro::Task<QString> { co_return url; },
                              .download = [&downloads, &gateOpen, photoColor](QString url) -> QCoro::Task<QByteArray> {
                                  // Counts before waiting and before the failure, so an attempt
                                  // that fails is counted too.
                                  ++downloads[url];
                                  // Sleeping in the coroutine hands control back to the event
                                  // loop, so the window keeps painting while the download is held.
                                  // Blocking here would freeze the test.
                                  while (!gateOpen)
                                      co_await QCoro::sleepFor(std::chrono::milliseconds(1));
                                  if (url.contains(u"broken"_s))
                                      throw std::runtime_error("not found");
                                  co_return pngOf(QSize(300, 400), photoColor);
                              }});
    ImageThumbnails thumbnails(store);
    const QString photoUrl = u"https://storage.example/images/anna.jpg"_s;
    const QString brokenUrl = u"https://storage.example/images/broken.jpg"_s;

    KitWindow window(1200, 800);
    auto* list = window.add(new ResponsiveTherapistList);
    list->delegate()->setThumbnails(thumbnails);
    window.show();
    std::vector<TherapistWithDetails> entries{therapist(1, u"Anna"_s, u"Berg"_s), therapist(2, u"Ben"_s, u"Cord"_s),
                                              therapist(3, u"Cara"_s, u"Dorn"_s)};
    // One card for each outcome: a photo that loads, one that fails and none at all. Each has its
    // own colour number (the first leaves it unset and shows colour 0), so a pixel also tells
    // which card was drawn.
    entries[0].therapist.imageUrl = photoUrl;
    entries[1].therapist.imageUrl = brokenUrl;
    entries[1].therapist.color = 1;
    entries[2].therapist.color = 2;
    // Rebuilds the card data from the entries and sets the whole list anew. The second call below
    // stands for a live update with unchanged entries.
    const auto show = [&] {
        std::vector<TherapistCardData> cards;
        for (const TherapistWithDetails& entry : entries)
            cards.push_back(therapistCardData(entry, {}, false, 0, DateTime::local(2025, 3, 5, 9)));
        list->cards()->setCards(entries, std::move(cards));
    };
    const auto pixelOfCard = [&](int row) {
        // Grabbing renders the viewport at that moment, so the pixel shows the current state of
        // the photos and not an earlier frame.
        const QImage shot = list->viewport()->grab().toImage();
        return shot.pixelColor(insidePhoto(list->visualRect(list->model()->index(row, 0))));
    };
    show();
    KitWindow::settle();

    // While loading, every card shows its palette colour (with the initials).
    EXPECT_EQ(pixelOfCard(0), therapistColors(0));
    gateOpen = true;
    // Waits for both to stop loading. The broken one gets there by failing, so this does not mean
    // that both photos are present.
    lumrik::test::runUntil([&] { return !thumbnails.isLoading(photoUrl) && !thumbnails.isLoading(brokenUrl); });
    KitWindow::settle();

    struct Case {
        const char* name;
        int row;
        QColor want;
    };
    const Case cases[] = {
        {"loaded photo", 0, photoColor},
        {"broken photo: the initials stay", 1, therapistColors(1)},
        {"no photo", 2, therapistColors(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pixelOfCard(c.row), c.want);
    }
    // Each round paints the failed card again; a delegate that asked anew on every paint would
    // raise the count checked below.
    for (int i = 0; i < 3; ++i) {
        list->viewport()->repaint();
        KitWindow::settle();
    }
    EXPECT_EQ(downloads.value(photoUrl), 1);
    EXPECT_EQ(downloads.value(brokenUrl), 1) << "a failed photo is not asked for again on each repaint";
    // QHash::value gives 0 for a key that was never counted, so this fails only if an empty
    // address was really downloaded.
    EXPECT_EQ(downloads.value(QString()), 0) << "a card without a photo asks for nothing";

    // A new list of cards (a live update) tries the broken one once more.
    show();
    // The paint is what asks for the photo, so it has to come before the wait. Otherwise
    // isLoading() could be false simply because nothing had started.
    list->viewport()->repaint();
    lumrik::test::runUntil([&] { return !thumbnails.isLoading(brokenUrl); });
    EXPECT_EQ(downloads.value(brokenUrl), 2);
    EXPECT_EQ(downloads.value(photoUrl), 1) << "the loaded one comes from the cache";
}

TEST(TherapistsScreen, APortraitWindowShowsCompactCardsUnderAFloatingSearch)
{
    TherapistsWorld world;
    KitWindow window(600, 1000);
    auto* screen = window.add(new TherapistsScreen(world.make(), world.clock));
    window.show();
    TherapistWithDetails anna = therapist(1, u"Anna"_s, u"Berg"_s);
    anna.workingHours = {hour(0, {8, 0}, {12, 0})};
    TherapistWithDetails ben = therapist(2, u"Ben"_s, u"Cord"_s);
    ben.therapist.color = 3;
    // Ben has an open request and no working hours, so his card carries both pills checked below.
    ben.absences.push_back([] {
        TherapistAbsence request;
        request.status = u"requested"_s;
        return request;
    }());
    TherapistWithDetails cara = therapist(3, u"Cara"_s, u"Dorn"_s, false);
    cara.therapist.color = 5;
    world.deliver({anna, ben, cara});
    KitWindow::settle();

    ASSERT_TRUE(screen->showsPortrait());
    ASSERT_NE(screen->floatingToolbar(), nullptr);
    EXPECT_TRUE(screen->floatingToolbar()->isVisible());
    ResponsiveTherapistList* list = screen->list();
    EXPECT_TRUE(list->isPortrait());
    EXPECT_TRUE(list->delegate()->isCompact());
    EXPECT_EQ(list->columns(), 1);
    EXPECT_EQ(list->model()->rowCount(), 2) << "the inactive one only with \"Inaktive anzeigen\"";
    const QRect first = list->visualRect(list->model()->index(0, 0));
    const QRect second = list->visualRect(list->model()->index(1, 0));
    // The window is 600 wide, so a single card does not simply fill it: its width is capped.
    EXPECT_LE(first.width(), 440);
    EXPECT_EQ(first.left(), second.left()) << "one card under the other";
    EXPECT_GT(second.top(), first.bottom());
    EXPECT_GE(list->viewport()->geometry().top(), ResponsiveTherapistList::kPortraitMargin) << "room above the cards";
    // The compact card names only the missing hours and the request, without tooltips on the first.
    const TherapistCardData* compact = list->cards()->cardAt(1);
    ASSERT_NE(compact, nullptr);
    QStringList pills;
    for (const TherapistCardPill& pill : compact->compactPills)
        pills << pill.label;
    EXPECT_EQ(pills, (QStringList{u"Keine Arbeitszeiten"_s, u"Abwesenheits-Antrag"_s}));
    EXPECT_TRUE(lumrik::test::saveAudited(window.window.grab().toImage(), &window.window, plan_test::picturePath(u"therapists_portrait.png"_s)));

    // Turned to landscape: the control bar and the grid come back.
    window.window.resize(1200, 800);
    KitWindow::settle();
    EXPECT_FALSE(screen->showsPortrait());
    // Accepts both ways of leaving portrait, the toolbar being gone or only hidden.
    EXPECT_TRUE(screen->floatingToolbar() == nullptr || !screen->floatingToolbar()->isVisible());
    EXPECT_FALSE(list->delegate()->isCompact());
    // The single column was due to portrait alone; in landscape the count follows the viewport's
    // width again.
    EXPECT_EQ(list->columns(), therapistGridColumns(list->viewport()->width()));
}
