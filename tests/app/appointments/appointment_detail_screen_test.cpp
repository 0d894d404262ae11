// The appointment page over its view model against the embedded backend on the fake clock: which tabs,
// labels and actions it offers, the arrow keys and the switcher's lock, the dialogs' choices and the
// overview's tiles.

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_content.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_dialogs.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_switcher.h"
#include "app/ui/office/screens/appointments/detail/appointment_navigators.h"
#include "app/ui/office/screens/appointments/detail/overview_tab.h"
#include "app/ui/shared/views/bars/bar_bottom_blurred.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/layout/masonry_grid.h"
#include "app/ui/shared/views/sections/section_parts.h"
#include "tests/app/appointments/appointment_detail_world.h"
#include "tests/app/views/kit_support.h"

using namespace appointment_detail_test;
using appointment_detail_page::TabKind;
using lumrik::test::KitWindow;

namespace {

// "Now": Thursday 15 May 2025, 12:00.
DateTime detailMay(int day, int hour, int minute = 0)
{
    // Year and month are fixed, so a test picks past or future by the day alone: detailMay(14, 9)
    // lies a day before "now", detailMay(20, 9) five days after it.
    return DateTime::local(2025, 5, day, hour, minute);
}

// The page of one appointment in a window of the given width, as its factory would build it.
struct Page {
    // Held by reference and used again in the destructor, so the world must be declared before the
    // page and outlive it.
    DetailWorld& world;
    KitWindow window;
    std::shared_ptr<AppointmentDetailViewModel> model;
    AppointmentDetailContent* content = nullptr;
    // Routes from both navigate and push land here in call order, so an empty list means the page
    // opened nothing by either way.
    std::vector<PageRouteInfo> opened;

    // Builds the view model first, then the content on top of it, and ends in settle(), so a test
    // can read tabs and actions straight after construction. The default width of 1400 gives the
    // wide labels; tests of the narrow layout pass 440.
    Page(DetailWorld& w, const AppointmentWithDetails& details, int width = 1400, int height = 900)
        : world(w), window(width, height)
    {
        model = std::make_shared<AppointmentDetailViewModel>(world.dependencies(), details);
        AppointmentDetailContent::Dependencies d;
        d.toasts = world.toasts;
        d.clock = &world.now;
        d.scheduler = &world.scheduler;
        // This lambda and the next capture the page's own address, so a Page has to stay where it
        // was built: a copy or a move would leave them writing to the old object.
        d.navigate = [this](PageRouteInfo route) { opened.push_back(std::move(route)); };
        // Answers at once with nullopt, as if the opened route had been closed without a result,
        // so a caller that awaits it continues instead of hanging.
        d.push = [this](PageRouteInfo route) -> QCoro::Task<std::optional<QVariant>> {
            opened.push_back(std::move(route));
            co_return std::nullopt;
        };
        // No camera here: a stand-in that delivers a picture, or a video with its extension.
        d.capture = [](QWidget*, bool video) -> QCoro::Task<std::optional<AppointmentDetailPage::Capture>> {
            // The bytes are the same for photo and video; the extension is what tells the two
            // apart later.
            AppointmentDetailPage::Capture capture{.bytes = QByteArray("bytes")};
            if (video)
                capture.videoExtension = u"mp4"_s;
            co_return capture;
        };
        // The dependencies are moved into the content, so d must not be read after this line. The
        // model is shared: the page keeps its own pointer for tests that drive it directly.
        content = window.add(new AppointmentDetailContent(model, std::move(d)));
        window.show();
        // Must come after content is assigned, because settle() calls content->render().
        settle();
    }
    // The order matters. The content goes first, while its model and the window still exist; then
    // the page's hold on the model ends; then the world runs what is still pending, before the
    // remaining members are destroyed. Deleting a QWidget also takes it out of its parent, so the
    // window does not delete it a second time.
    ~Page()
    {
        delete content;
        model.reset();
        world.settle();
    }
    // Call this after each change, before checking the page. The world's pending work runs first,
    // then the window's, and the explicit render comes last, so that it draws the state the first
    // two left behind.
    void settle()
    {
        world.settle();
        KitWindow::settle();
        content->render();
    }
    QStringList tabs() const { return content->tabLabels(); }
    // Returns -1 when no tab of this kind is shown, which keeps a missing tab apart from a shown
    // tab whose badge is 0.
    int badgeOf(TabKind kind) const
    {
        for (const auto& tab : content->shownTabs()) {
            if (tab.kind == kind)
                return tab.badge;
        }
        return -1;
    }
    // Translates the kind into the tab's current position, since the same kind moves as tabs come
    // and go: the complaints tab is at index 1 for a plain appointment and at index 2 once there
    // is a report. If the kind is not shown, nothing is selected and no failure is reported, so a
    // test must first make sure the tab exists.
    void selectTab(TabKind kind)
    {
        // A copy, so the loop keeps its indices even if selecting a tab changes the list.
        const auto tabs = content->shownTabs();
        for (int i = 0; i < tabs.size(); ++i) {
            if (tabs[i].kind == kind)
                content->selectTab(i);
        }
        settle();
    }
};

} // namespace

TEST(AppointmentDetailPage, ReportAndStatusLabelsFollowWidthAndText)
{
    struct Case {
        const char* name;
        bool narrow;
        QString text;
        QString want;
    };
    // The width is decided before the text: the narrow case has a text and still gets the short
    // label. On a wide page a text of blanks counts as none, so three spaces give "erstellen",
    // while the padded " Übungen " gives "bearbeiten".
    const Case cases[] = {
        {"narrow", true, u"Alles gut"_s, u"Bericht"_s},
        {"wide without text", false, u"   "_s, u"Bericht erstellen"_s},
        {"wide with text", false, u" Übungen "_s, u"Bericht bearbeiten"_s},
    };
    for (const Case& c : cases) {
        // Adds the case's name to the failure message, since the cases share the same expectation
        // line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(appointment_detail_page::reportLabel(c.narrow, c.text), c.want);
    }
    EXPECT_EQ(appointment_detail_page::statusLabel(true), u"Status"_s);
    EXPECT_EQ(appointment_detail_page::statusLabel(false), u"Status ändern"_s);

    DetailWorld world;
    // The date has to be in the future: there the status action comes first, whereas a past
    // planned appointment has "Als stattgefunden" in first place and the status second.
    const Appointment future = world.appointmentAt(detailMay(20, 9));
    {
        // The inner block destroys the narrow page before the wide one is built on the same world.
        Page narrow(world, world.detailsOf(future), 440, 800);
        // value(0) yields an empty string for an empty list, so a page without actions fails the
        // comparison instead of reading out of range.
        EXPECT_EQ(narrow.content->actionLabels().value(0), u"Status"_s);
    }
    Page wide(world, world.detailsOf(future), 1400, 900);
    EXPECT_EQ(wide.content->actionLabels().value(0), u"Status ändern"_s);
}

namespace {

// The labels of the bottom bar's buttons (offscreen the bar's contents never count as visible).
QStringList shownBarLabels(const Page& page)
{
    // Reads the button texts from the widget tree, not from the content's action list, so it
    // checks what the bars were really given. Buttons without a text are left out, and a label
    // found on two buttons is listed twice.
    QStringList labels;
    // findChildren searches all levels below the window, so it does not matter how deep a bar is
    // nested.
    for (const BarBottomBlurred* bar : page.window.window.findChildren<BarBottomBlurred*>()) {
        for (QAbstractButton* button : bar->findChildren<QAbstractButton*>()) {
            if (!button->text().isEmpty())
                labels << button->text();
        }
    }
    return labels;
}

} // namespace

TEST(AppointmentDetailPage, TheReportsTabShowsTheShortReportLabelOnANarrowPage)
{
    DetailWorld world;
    const Appointment row = world.appointmentAt(detailMay(20, 9));
    // Both labels are checked because one begins with the other. QStringList::contains compares
    // whole entries, so a bar holding "Bericht bearbeiten" does not count as containing "Bericht".
    struct Case {
        const char* name;
        int width;
        QString want;
        QString notWant;
    };
    const Case cases[] = {
        {"narrow", 440, u"Bericht"_s, u"Bericht bearbeiten"_s},
        {"wide", 1400, u"Bericht bearbeiten"_s, u"Bericht"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page(world, world.detailsOf(row), c.width, 800);
        // The text does two things: it makes the reports tab appear for an appointment without a
        // prescription, and it turns the wide label into "bearbeiten". Without it selectTab would
        // find no tab and leave the overview selected.
        page.model->setReportText(u"Mobilisation"_s);
        page.settle();
        page.selectTab(TabKind::reports);
        const QStringList shown = shownBarLabels(page);
        EXPECT_TRUE(shown.contains(c.want)) << shown.join(u", "_s).toStdString();
        EXPECT_FALSE(shown.contains(c.notWant)) << shown.join(u", "_s).toStdString();
    }
}

TEST(AppointmentDetailPage, TabsFollowPrescriptionReportAndType)
{
    DetailWorld world;
    {
        // Neither prescription nor report: this is the smallest set of tabs, against which the
        // following blocks show what each addition brings.
        const Appointment plain = world.appointmentAt(detailMay(20, 9));
        Page page(world, world.detailsOf(plain));
        EXPECT_EQ(page.tabs(), (QStringList{u"Übersicht"_s, u"Beschwerden"_s, u"Bilder / Videos"_s}));
        // Setting the text on the model is enough for the tab to appear after settle(); it takes
        // its place between overview and complaints, not at the end.
        page.model->setReportText(u"Mobilisation"_s);
        page.settle();
        EXPECT_EQ(page.tabs(), (QStringList{u"Übersicht"_s, u"Berichte"_s, u"Beschwerden"_s, u"Bilder / Videos"_s}));
    }
    {
        Appointment row = world.appointmentAt(detailMay(21, 9));
        // updateFields gets just the id and changes the stored row, so the local copy is set to
        // the same type by hand before the details are made from it.
        world.run(world.entities.updateFields<Appointment>(*row.id, Row{{"type", "heilpraktiker"}}));
        row.type = u"heilpraktiker"_s;
        Page page(world, world.detailsOf(row));
        EXPECT_TRUE(page.tabs().contains(u"Heilpraktiker"_s));
        // Checks the position relative to its neighbour, so other tabs may be added in front
        // without breaking this test.
        EXPECT_EQ(page.tabs().indexOf(u"Heilpraktiker"_s), page.tabs().indexOf(u"Beschwerden"_s) + 1);
    }
    {
        const Prescription prescription = world.prescriptionFor(10);
        world.appointmentAt(detailMay(12, 9), prescription.id); // past, still planned, no report
        // Lies in the future and has no report either, yet does not count towards the badge: of
        // the two appointments only the one on 12 May does, which gives 1.
        const Appointment current = world.appointmentAt(detailMay(22, 9), prescription.id);
        Page page(world, world.detailsOf(current));
        EXPECT_EQ(page.tabs(), (QStringList{u"Übersicht"_s, u"Rezept"_s, u"Berichte"_s, u"Beschwerden"_s,
                                            u"Bilder / Videos"_s}));
        EXPECT_EQ(page.badgeOf(TabKind::reports), 1) << "the earlier appointment lacks its report";
    }
    {
        // A prescription of type "orphan" groups appointments without being shown as a
        // prescription: its tab sits in second place as "Weitere Termine", and there is no reports
        // tab.
        Prescription orphan;
        orphan.officeId = world.officeA;
        orphan.patientId = *world.mia.id;
        orphan.type = u"orphan"_s;
        // The result is assigned back because the appointments below need the id, which the local
        // object did not have before it was stored.
        orphan = world.stored(orphan);
        world.appointmentAt(detailMay(5, 9), orphan.id);
        world.appointmentAt(detailMay(6, 9), orphan.id);
        world.appointmentAt(detailMay(7, 9), orphan.id, u"completed"_s);
        // The count of 2 comes from the four appointments like this: 5 and 6 May are past and
        // still planned, 7 May is completed, and this one on 23 May is yet to come.
        const Appointment current = world.appointmentAt(detailMay(23, 9), orphan.id);
        Page page(world, world.detailsOf(current));
        EXPECT_EQ(page.tabs().value(1), u"Weitere Termine"_s);
        EXPECT_EQ(page.badgeOf(TabKind::otherAppointments), 2) << "the past ones still without status";
        EXPECT_FALSE(page.tabs().contains(u"Berichte"_s));
    }
}

TEST(AppointmentDetailPage, OverviewActionsFollowTheAppointment)
{
    DetailWorld world;
    {
        // One day past and still planned, which is what puts "Als stattgefunden" in first place.
        // No invoice for a missed appointment applies here, so the fourth slot stays empty.
        const Appointment past = world.appointmentAt(detailMay(14, 9));
        Page page(world, world.detailsOf(past));
        const appointment_detail_page::TabActions actions = page.content->currentActions();
        EXPECT_EQ(actions.primary.label, u"Als stattgefunden"_s);
        EXPECT_EQ(actions.secondary.label, u"Status ändern"_s);
        EXPECT_TRUE(actions.fourth.label.isEmpty());
        // Pressing the action starts work that reaches the backend during settle(), so the stored
        // row is read after it.
        actions.primary.onPressed();
        page.settle();
        EXPECT_EQ(world.backendRow(past)["status"], "completed");
    }
    {
        // The status alone brings the fourth action; it opens the invoice editor as long as no
        // hint disables it.
        const Appointment missed = world.appointmentAt(detailMay(13, 9), std::nullopt, u"didNotShowUp"_s);
        Page page(world, world.detailsOf(missed));
        appointment_detail_page::TabActions actions = page.content->currentActions();
        EXPECT_EQ(actions.fourth.label, u"Ausfallrechnung"_s);
        EXPECT_FALSE(actions.fourth.disabledHint);
        // An assertion, not an expectation, since the next line calls the callback and an empty
        // one cannot be called.
        ASSERT_TRUE(actions.fourth.onPressed);
        actions.fourth.onPressed();
        ASSERT_EQ(page.opened.size(), 1u);
        EXPECT_EQ(page.opened.back().name, InvoiceEditorRoute::kName);

        // Changes the row behind the page's back: the open page has to take up the new value by
        // itself during settle().
        world.run(world.entities.updateFields<Appointment>(*missed.id, Row{{"non_billable", true}}));
        page.settle();
        // Fetched again because the earlier value is a copy from before the update and would still
        // show the enabled action.
        actions = page.content->currentActions();
        EXPECT_EQ(actions.fourth.disabledHint, u"Der Ausfall steht bereits als Position auf einer Rechnung."_s);
    }
}

TEST(AppointmentDetailPage, ImageActionsNeedAPatientAndNoUpload)
{
    DetailWorld world;
    const Appointment current = world.appointmentAt(detailMay(20, 9));
    {
        Page page(world, world.detailsOf(current));
        page.selectTab(TabKind::images);
        const auto actions = page.content->currentActions();
        // The list covers all four slots, so an unused one appears as an empty string at its
        // position.
        EXPECT_EQ(page.content->actionLabels(), (QStringList{u"Fotografieren"_s, u"Filmen"_s, u"Hochladen"_s, QString()}));
        EXPECT_TRUE(actions.primary.onPressed);
        EXPECT_TRUE(actions.third.onPressed);
    }
    // The same tab for a blocker, which has no patient to store pictures for: the three actions
    // lose their callbacks, and an empty callback is how the tab marks an action that cannot be
    // pressed.
    const Appointment blocker = world.blockerAt(detailMay(16, 9));
    Page page(world, world.detailsOf(blocker));
    page.selectTab(TabKind::images);
    const auto actions = page.content->currentActions();
    EXPECT_FALSE(actions.primary.onPressed);
    EXPECT_FALSE(actions.secondary.onPressed);
    EXPECT_FALSE(actions.third.onPressed);
}

TEST(AppointmentDetailPage, WhatTheCameraDeliversIsUploaded)
{
    DetailWorld world;
    const Appointment current = world.appointmentAt(detailMay(20, 9));
    Page page(world, world.detailsOf(current));
    // await runs the coroutine to its end, so the first upload is complete before the video
    // starts.
    world.await(openCamera(page.content->page()));
    world.await(openVideoCamera(page.content->page()));
    // Two uploads but a single extension: the capture given to the page sets one for the video and
    // none for the photo.
    EXPECT_EQ(world.images->uploads, 2);
    EXPECT_EQ(world.images->videoExtensions, std::vector<QString>{u"mp4"_s});
}

TEST(AppointmentDetailPage, ABilledPrescriptionBlocksStatusAndReport)
{
    DetailWorld world;
    const Prescription prescription = world.prescriptionFor(10);
    const Appointment current = world.appointmentAt(detailMay(14, 9), prescription.id);
    // The invoice is there before the page is built, so the model knows the prescription as billed
    // from the start.
    world.invoiceFor(prescription.id, u"regular"_s, u"paid"_s);
    Page page(world, world.detailsOf(current));
    // Checked first, because without a billed prescription the two calls below would take the
    // normal path and the toasts would fail for an unclear reason.
    ASSERT_TRUE(page.model->isPrescriptionBilled());
    page.content->showChangeStatusDialog();
    page.settle();
    page.content->openReport();
    page.settle();
    // One info toast per refused action, in the order of the calls; comparing the whole list also
    // rules out further toasts.
    EXPECT_EQ(world.shownToasts(),
              (QStringList{u"info: Das Rezept wurde bereits abgerechnet – der Status kann nicht mehr geändert werden."_s,
                           u"info: Das Rezept wurde bereits abgerechnet – der Bericht kann nicht mehr bearbeitet werden."_s}));
    EXPECT_TRUE(page.opened.empty());
}

TEST(AppointmentDetailPage, OpenReportHandsOverThePreviousReport)
{
    DetailWorld world;
    const Prescription prescription = world.prescriptionFor(10);
    const Appointment first = world.appointmentAt(detailMay(5, 9), prescription.id, u"completed"_s);
    const Appointment second = world.appointmentAt(detailMay(8, 9), prescription.id, u"completed"_s);
    // Together with the next row this narrows the choice. Seen from 14 May, the 9th is nearest but
    // has no text and the 28th comes afterwards, so of "Erster" on the 5th and "Zweiter" on the
    // 8th the later one is handed over.
    world.appointmentAt(detailMay(9, 9), prescription.id, u"completed"_s); // empty report
    world.appointmentAt(detailMay(28, 9), prescription.id); // later
    world.run(world.entities.updateFields<Appointment>(*first.id, Row{{"report", "Erster"}}));
    world.run(world.entities.updateFields<Appointment>(*second.id, Row{{"report", "Zweiter"}}));
    const Appointment current = world.appointmentAt(detailMay(14, 9), prescription.id);
    Page page(world, world.detailsOf(current));
    page.content->openReport();
    page.settle();
    ASSERT_EQ(page.opened.size(), 1u);
    const ReportRouteArgs* args = page.opened.back().argsAs<ReportRouteArgs>();
    // Stops here if the route carries other arguments, since the lines below dereference the
    // pointer.
    ASSERT_NE(args, nullptr);
    EXPECT_EQ(args->previousReport, u"Zweiter"_s);
    EXPECT_EQ(args->appointmentId, current.id);
    // The appointment's own report is still empty, so the earlier text arrives separately and is
    // not filled in as its own.
    EXPECT_EQ(args->initialReport, QString());
}

TEST(AppointmentDetailPage, ArrowKeysStepOnceThroughTheTherapistsDay)
{
    DetailWorld world;
    std::vector<std::pair<qint64, bool>> steps;
    AppointmentWithDetails previous;
    previous.appointment.id = 1;
    previous.appointment.start = detailMay(15, 9);
    // Used just for the tooltip at the end. The key handler and the navigator both get nullopt as
    // their next appointment, so they show how the last appointment of the day behaves.
    AppointmentWithDetails next;
    next.appointment.id = 3;
    next.appointment.start = detailMay(15, 14);
    KitWindow window;
    auto* page = window.add(new QWidget);
    window.show();
    TherapistDayKeyNavigation keys(page, previous, std::nullopt,
                                   [&](const AppointmentWithDetails& entry, bool forward) {
                                       steps.emplace_back(*entry.appointment.id, forward);
                                   });
    // The second argument marks an auto-repeat. Of the three handled keys only this one makes a
    // step: the repeat is swallowed, and the right arrow has no target.
    EXPECT_TRUE(keys.handleKey(Qt::Key_Left, false));
    EXPECT_TRUE(keys.handleKey(Qt::Key_Left, true)) << "a held key's repeats count as handled";
    EXPECT_TRUE(keys.handleKey(Qt::Key_Right, false)) << "handled even without a target";
    // Keys other than left and right are reported as unhandled, which leaves them to whoever else
    // wants them.
    EXPECT_FALSE(keys.handleKey(Qt::Key_Up, false));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0], (std::pair<qint64, bool>{1, false}));

    auto* field = new QLineEdit(page);
    field->show();
    // A widget gets the keyboard focus only in the active window, so the window is activated
    // before setFocus(); otherwise the field would not count as being typed in.
    window.window.activateWindow();
    QApplication::setActiveWindow(&window.window);
    field->setFocus();
    KitWindow::settle();
    EXPECT_FALSE(keys.handleKey(Qt::Key_Left, false)) << "typing keeps the arrows";
    EXPECT_EQ(steps.size(), 1u);

    // The navigator's texts.
    TherapistDayAppointmentNavigator navigator(u"Heute: Anna · 2 von 5"_s, previous, std::nullopt,
                                               [](const AppointmentWithDetails&, bool) {});
    EXPECT_EQ(navigator.previousButton()->toolTip(), u"Vorheriger: 09:00 Uhr\nPfeiltaste links"_s);
    EXPECT_EQ(navigator.nextButton()->toolTip(), u"Letzter Termin heute"_s);
    // A missing neighbour dims the icon to 0.4 and changes the tooltip; the button itself stays in
    // place.
    EXPECT_DOUBLE_EQ(navigator.nextButton()->iconOpacity(), 0.4);
    EXPECT_DOUBLE_EQ(navigator.previousButton()->iconOpacity(), 1.0);
    EXPECT_EQ(appointment_navigation::previousDayTooltip(std::nullopt), u"Erster Termin heute"_s);
    EXPECT_EQ(appointment_navigation::nextDayTooltip(next), u"Nächster: 14:00 Uhr\nPfeiltaste rechts"_s);
}

TEST(AppointmentDetailPage, TheSwitcherLocksForItsSlideAndRetiresTheOldPage)
{
    DetailWorld world;
    AppointmentWithDetails first;
    first.appointment.id = 1;
    AppointmentWithDetails second;
    second.appointment.id = 2;
    AppointmentWithDetails third;
    third.appointment.id = 3;
    std::vector<qint64> built;
    std::vector<QWidget*> retired;
    KitWindow window;
    auto* switcher = window.add(new AppointmentDetailSwitcher(
        first,
        [&](const AppointmentWithDetails& shown) {
            // Records each call of the factory, so the list shows which switches really built a
            // page and which were ignored.
            built.push_back(*shown.appointment.id);
            return new QWidget;
        },
        world.scheduler));
    switcher->setOnRetired([&](QWidget* page) { retired.push_back(page); });
    window.show();
    // Kept for comparing addresses after the page has been retired; it is not dereferenced again.
    QWidget* firstPage = switcher->currentPage();
    switcher->switchTo(first, true);
    EXPECT_EQ(built, std::vector<qint64>{1}) << "the shown appointment is ignored";
    switcher->switchTo(second, true);
    // The fake scheduler has not moved since the switch to 2, so the slide still runs and this
    // request is dropped, not queued: 3 is never built, even after the slide.
    switcher->switchTo(third, true);
    EXPECT_EQ(built, (std::vector<qint64>{1, 2})) << "a second switch within the slide is ignored";
    // The old page is reported as soon as the switch begins, not when its slide ends.
    EXPECT_EQ(retired, std::vector<QWidget*>{firstPage});
    EXPECT_EQ(switcher->currentPage()->objectName(), u"appointment-detail-2"_s);
    // Moving the scheduler by the full duration ends the slide and unlocks the switcher. Going
    // back to 1 then builds a new page, so the first one was not kept for reuse.
    world.scheduler.advance(std::chrono::milliseconds(AppointmentDetailSwitcher::kDurationMs));
    switcher->switchTo(first, false);
    EXPECT_EQ(built, (std::vector<qint64>{1, 2, 1}));
    EXPECT_FALSE(switcher->isForward());
}

TEST(AppointmentDetailPage, EachSwitchDisposesTheOldViewModel)
{
    DetailWorld world;
    const Appointment a = world.appointmentAt(detailMay(20, 9));
    const Appointment b = world.appointmentAt(detailMay(21, 9));
    // Weak pointers, so the test watches the models without keeping them alive; the pages hold the
    // owning ones.
    std::vector<std::weak_ptr<AppointmentDetailViewModel>> models;
    KitWindow window;
    auto* switcher = window.add(new AppointmentDetailSwitcher(
        world.detailsOf(a),
        [&](const AppointmentWithDetails& shown) {
            auto model = std::make_shared<AppointmentDetailViewModel>(world.dependencies(), shown);
            models.push_back(model);
            // The callbacks for navigation and camera stay unset, which is enough here because
            // this test triggers no action on the pages.
            AppointmentDetailContent::Dependencies d;
            d.toasts = world.toasts;
            d.clock = &world.now;
            d.scheduler = &world.scheduler;
            return new AppointmentDetailContent(model, std::move(d));
        },
        world.scheduler));
    // The cast is valid because the factory above builds nothing but AppointmentDetailContent. A
    // different page type there would need a change here too.
    switcher->setOnRetired([](QWidget* page) { static_cast<AppointmentDetailContent*>(page)->dispose(); });
    window.show();
    world.settle();
    // The static form starts from a widget inside the switcher, as code on a page would that has
    // no pointer to the switcher itself.
    AppointmentDetailSwitcher::switchTo(switcher->currentPage(), world.detailsOf(b), true);
    ASSERT_EQ(models.size(), 2u);
    // lock() gives null once the last owner is gone, so the old page must still exist. It does, as
    // the slide's time has not been advanced: disposal happens at the switch, before the page is
    // deleted.
    EXPECT_TRUE(models[0].lock()->isDisposed());
    EXPECT_FALSE(models[1].lock()->isDisposed());
}

TEST(AppointmentDetailDialogs, RoomsOccupiedElsewhereCannotBeChosen)
{
    // The third room is created without an id. It cannot be stored as a choice and is left out, so
    // three options remain: "Kein Raum", Raum 1 and Raum 2.
    const std::vector<Room> rooms{sync_test::newRoom(u"Raum 1"_s, 1, 1), sync_test::newRoom(u"Raum 2"_s, 1, 2),
                                  sync_test::newRoom(u"Ohne Id"_s, 1)};
    // Room 1 is also the current room in the call below, so being occupied has a different effect
    // on it than on room 2.
    const std::map<qint64, QString> occupied{{1, u"Belegt: Mia Zorn"_s}, {2, u"Belegt: Tom"_s}};
    const auto options = appointment_dialogs::roomOptions(rooms, 1, occupied);
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[0].label, u"Kein Raum"_s);
    EXPECT_FALSE(options[0].selected);
    EXPECT_TRUE(options[0].selectable);
    EXPECT_TRUE(options[1].selected) << "the current room can always be kept";
    EXPECT_TRUE(options[1].selectable);
    EXPECT_FALSE(options[1].hint);
    EXPECT_FALSE(options[2].selectable);
    EXPECT_EQ(options[2].hint, u"Belegt: Tom"_s);
    // With no rooms and no current room the list still holds "Kein Raum", already selected.
    EXPECT_TRUE(appointment_dialogs::roomOptions({}, std::nullopt, {}).front().selected);
}

TEST(AppointmentDetailDialogs, TreatmentsComeFromThePrescriptionOrTheType)
{
    const auto treatment = [](qint64 id, const QString& name, const QString& type = u"physiotherapie"_s) {
        Treatment t;
        t.id = id;
        t.name = name;
        t.therapyType = type;
        return t;
    };
    const std::vector<Treatment> available{treatment(1, u"KG"_s), treatment(2, u"MT"_s),
                                           treatment(3, u"Gerätetraining"_s, u"sporttherapie"_s)};
    PrescriptionWithDetails prescription;
    // The prescription holds MT and the appointment is linked to KG, so the two lists do not
    // overlap and the order of the result shows where each entry came from.
    prescription.treatments = {treatment(2, u"MT"_s)};
    const std::vector<Treatment> linked{treatment(1, u"KG"_s)};

    const auto fromPrescription = appointment_dialogs::treatmentChoice(prescription, available,
                                                                       AppointmentType::physiotherapie, linked);
    ASSERT_EQ(fromPrescription.offered.size(), 2u);
    EXPECT_EQ(fromPrescription.offered[0].name, u"MT"_s);
    EXPECT_EQ(fromPrescription.offered[1].name, u"KG"_s) << "linked but missing: appended";
    // What is selected comes from the linked treatments, not from the prescription: MT is offered
    // first but stays unselected.
    EXPECT_EQ(fromPrescription.selectedIds, std::vector<qint64>{1});

    // Without a prescription the available treatments are filtered by therapy type, so KG and MT
    // drop out and the one of type "sporttherapie" is left.
    const auto fromType = appointment_dialogs::treatmentChoice(std::nullopt, available, AppointmentType::sporttherapie, {});
    ASSERT_EQ(fromType.offered.size(), 1u);
    EXPECT_EQ(fromType.offered[0].name, u"Gerätetraining"_s);
}

TEST(AppointmentDetailOverview, TilesFollowThePracticeAndTheAppointment)
{
    DetailWorld world;
    const Prescription prescription = world.prescriptionFor(0);
    // Without a number of appointments the total is shown as 0, which explains the "von 0" checked
    // below.
    world.run(world.entities.updateFields<Prescription>(*prescription.id, Row{{"number_of_appointments", nullptr}}));
    world.appointmentAt(detailMay(21, 9), prescription.id);
    // Cancelled, so it is left out of the count: the 20th and 21st make 2, not 3.
    world.appointmentAt(detailMay(22, 9), prescription.id, u"canceledByPatient"_s);
    // The status "requested" is what brings the buttons for confirming and declining.
    const Appointment current = world.appointmentAt(detailMay(20, 9), prescription.id, u"requested"_s);
    Page page(world, world.detailsOf(current));
    OverviewTab* overview = page.content->overviewTab();
    ASSERT_NE(overview, nullptr);
    EXPECT_FALSE(overview->showsDeletedTitle());
    const QStringList titles = overview->tileTitles();
    // Compares the first five tiles only, so tiles after the patient may change without affecting
    // this test.
    EXPECT_EQ(titles.mid(0, 5), (QStringList{u"Hinweise"_s, u"Termin"_s, u"Rezept"_s, u"Behandlung"_s, u"Patient"_s}));
    // findChild looks up object names, so the widgets here carry their label as their object name;
    // renaming one breaks the lookup, and the checks for nullptr would then pass without meaning
    // anything.
    EXPECT_NE(overview->findChild<QWidget*>(u"Termin bestätigen"_s), nullptr);
    EXPECT_NE(overview->findChild<QWidget*>(u"Ablehnen"_s), nullptr);
    EXPECT_EQ(overview->findChild<QWidget*>(u"Raum"_s), nullptr) << "no room management";
    EXPECT_EQ(overview->findChild<QWidget*>(u"HomeVisitSwitch"_s), nullptr) << "no home visits";
    EXPECT_EQ(overview->findChild<QWidget*>(u"Grund"_s), nullptr) << "no reason";
    auto* count = overview->findChild<SectionReadField*>(u"Termine"_s);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->shownText(), u"2 von 0"_s);
    EXPECT_NE(overview->findChild<QWidget*>(u"Zum Rezept"_s), nullptr);
    EXPECT_NE(overview->findChild<QWidget*>(u"Zum Patienten"_s), nullptr);

    // "Datum und Uhrzeit" tells where the time is changed.
    auto* when = overview->findChild<SectionReadField*>(u"Datum und Uhrzeit"_s);
    ASSERT_NE(when, nullptr);
    QTest::mouseClick(when, Qt::LeftButton);
    page.settle();
    const QList<DialogHost*> hosts = DialogHost::openHosts(page.window.window.window());
    // Checked before last() is called, which must not be used on an empty list.
    ASSERT_EQ(hosts.size(), 1);
    auto* alert = qobject_cast<DialogAlert*>(hosts.last()->card());
    ASSERT_NE(alert, nullptr);
    EXPECT_NE(alert->findChild<QWidget*>(), nullptr);
    // Closes the alert through its own button and lets that finish before the page is torn down.
    alert->primaryButton()->button()->click();
    page.settle();
}

TEST(AppointmentDetailOverview, ADeletedPatientLeavesNoWayToTheRecords)
{
    DetailWorld world;
    // The appointment does have a prescription, so the missing "Zum Rezept" is due to the deleted
    // patient and not to a lack of anything to open.
    const Prescription prescription = world.prescriptionFor(10);
    const Appointment current = world.appointmentAt(detailMay(20, 9), prescription.id);
    world.run(world.entities.updateFields<Patient>(*world.mia.id, Row{{"deleted", true}}));
    AppointmentWithDetails details = world.detailsOf(current);
    // The details are a copy that the page is built from, so the flag is set here as well as in
    // the stored row.
    details.patient.deleted = true;
    Page page(world, details);
    OverviewTab* overview = page.content->overviewTab();
    ASSERT_NE(overview, nullptr);
    EXPECT_TRUE(overview->showsDeletedTitle());
    EXPECT_EQ(overview->findChild<QWidget*>(u"Zum Rezept"_s), nullptr);
    EXPECT_EQ(overview->findChild<QWidget*>(u"Zum Patienten"_s), nullptr);
    auto* name = overview->findChild<SectionReadField*>(u"Name"_s);
    ASSERT_NE(name, nullptr);
    // The name field is still shown, so it is clicked to prove that it no longer leads to the
    // patient either.
    QTest::mouseClick(name, Qt::LeftButton);
    page.settle();
    EXPECT_TRUE(page.opened.empty());
}

TEST(AppointmentDetailOverview, MasonryColumnsFollowTheWidth)
{
    // Each threshold is tested on both sides: up to 699 there is one column, from 700 to 1099 two,
    // and 1100 is the first width with three.
    EXPECT_EQ(MasonryGrid::columnCount(699), 1);
    EXPECT_EQ(MasonryGrid::columnCount(700), 2);
    EXPECT_EQ(MasonryGrid::columnCount(1099), 2);
    EXPECT_EQ(MasonryGrid::columnCount(1100), 3);
}
