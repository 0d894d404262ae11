// The therapist page against the embedded backend: its tabs by roles and counts, the actions per tab, Esc
// and the discard question, what a therapist or a receptionist sees, the header and the creation form.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCalendarWidget>
#include <QImage>
#include <QKeyEvent>
#include <QTabBar>

#include "app/data/entities/therapist_colors.h"
#include "app/data/services/communication/avatar_generator_service.h"
#include "app/ui/office/screens/shared/history/record_history_button.h"
#include "app/ui/office/screens/shared/add_or_update_absence.h"
#include "app/ui/office/screens/therapists/detail/absence_section.h"
#include "app/ui/office/screens/therapists/detail/admin_section.h"
#include "app/ui/office/screens/therapists/detail/therapist_color_section.h"
#include "app/ui/office/screens/therapists/detail/therapist_detail_screen.h"
#include "app/ui/office/screens/therapists/detail/therapist_main_data.h"
#include "app/ui/office/screens/therapists/detail/therapist_roles_section.h"
#include "app/ui/office/screens/therapists/detail/working_hours_section.h"
#include "app/ui/office/screens/therapists/shifts/shift_schedule_screen.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/fields/themed_date_picker.h"
#include "app/ui/shared/views/fields/themed_time_picker.h"
#include "app/ui/shared/views/images/avatar_dialogs.h"
#include "app/ui/shared/views/images/avatar_generator_dialog.h"
#include "platform/log/dev_log.h"
#include "tests/app/therapists/plan_test_support.h"
#include "tests/app/therapists/therapist_detail_world.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using namespace therapist_test;
using lumrik::test::KitWindow;
using therapist_detail::TherapistDetailScreen;
using therapist_detail::TherapistHeader;
using therapist_detail::TherapistTab;

namespace {

// Keeps the order of the tabs, so comparing the lists checks position as well as presence.
QStringList labelsOf(const std::vector<TherapistTab>& tabs)
{
    QStringList labels;
    for (const TherapistTab& tab : tabs)
        labels << tab.item.label;
    return labels;
}

// The page of therapist `id` (none: a new one) in a shown window; discard questions answered by `discard`.
struct DetailPage {
    // The window takes the page, and the pointer below merely refers to it. The page is therefore
    // gone when this object goes out of scope, which the tests use to close one page before they
    // change the access and open the next.
    lumrik::test::KitWindow window{1200, 800};
    TherapistDetailScreen* screen = nullptr;
    // Counts how often the page asked, so a test can tell "asked and agreed" from "left without
    // asking".
    int discardQuestions = 0;
    bool discard = true;

    // The services are taken by value because two of them are replaced here: the discard question
    // and the editor's clock. Whatever a caller sets for these is overwritten. The question's
    // lambda keeps a pointer to this object, so it must stay where it was built.
    DetailPage(TherapistDetailWorld& world, std::optional<qint64> id, TherapistDetailScreen::Services services = {})
    {
        // The page shares ownership of its view model, so the pointer from open() is released into
        // a shared one. Without an id there is no stored therapist to show, and the page becomes
        // the creation form.
        std::shared_ptr<TherapistDetailViewModel> viewModel(world.open(id).release());
        std::optional<TherapistWithDetails> shown = id ? world.stored(*id) : std::nullopt;
        services.confirmDiscard = [this](QWidget*) { return answer(); };
        services.editor.clock = &world.now;
        screen = window.add(new TherapistDetailScreen(std::move(viewModel), std::move(shown), std::move(services)));
        window.show();
        settle(world);
    }

    QCoro::Task<bool> answer()
    {
        ++discardQuestions;
        co_return discard;
    }

    // The order matters: first the data and the tasks of the world, then the window's pending
    // events, and last a render, so the widgets show the state that the first two steps produced.
    void settle(TherapistDetailWorld& world)
    {
        world.settle();
        lumrik::test::KitWindow::settle();
        screen->render();
    }

    // The event is sent directly to the page, so the result does not depend on which widget has
    // the focus.
    void pressEscape()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(screen, &press);
    }
};

} // namespace

TEST(TherapistDetailTabs, FollowTheRolesAndCarryBadges)
{
    using R = TherapistRole;
    // A Heilpraktiker alone gets no "Behandlungen" tab. A second role such as sport therapist adds
    // it, and it is placed before "Heilpraktiker", which moves that tab from index 3 to 4.
    EXPECT_EQ(labelsOf(TherapistDetailScreen::tabsFor({R::heilpraktiker}, 0, false)),
              (QStringList{u"Stammdaten"_s, u"Arbeitszeiten"_s, u"Abwesenheiten"_s, u"Heilpraktiker"_s}));
    EXPECT_EQ(labelsOf(TherapistDetailScreen::tabsFor({R::heilpraktiker, R::sportTherapist}, 0, false)),
              (QStringList{u"Stammdaten"_s, u"Arbeitszeiten"_s, u"Abwesenheiten"_s, u"Behandlungen"_s, u"Heilpraktiker"_s}));

    struct Case {
        int requests;
        std::optional<int> badge;
        QString tooltip;
    };
    // No open request means no badge rather than a badge with 0. One and two are both tried
    // because the tooltip changes from singular to plural.
    for (const Case& c : {Case{0, std::nullopt, QString()}, Case{1, 1, u"1 offener Abwesenheits-Antrag"_s},
                          Case{2, 2, u"2 offene Abwesenheits-Anträge"_s}}) {
        SCOPED_TRACE(c.requests);
        const auto tabs = TherapistDetailScreen::tabsFor({R::physiotherapist}, c.requests, false);
        EXPECT_EQ(tabs[2].item.badgeCount, c.badge);
        EXPECT_EQ(tabs[2].tooltip, c.tooltip);
    }
    // The last argument says that working hours are missing. It marks the second tab with a 1 that
    // is a sign, not a count of anything.
    EXPECT_EQ(TherapistDetailScreen::tabsFor({}, 0, true)[1].item.badgeCount, 1) << "no working hours";
    EXPECT_EQ(TherapistDetailScreen::tabsFor({}, 0, false)[1].item.badgeCount, std::nullopt);
}

TEST(TherapistDetailScreen, ARoleRemovedElsewhereWhileItsTabShowsFallsBackToMasterData)
{
    TherapistDetailWorld world;
    // The roles are stored as one comma-separated text. These two give five tabs, so
    // "Heilpraktiker" has index 4.
    const qint64 id = world.seedTherapist(Row{{"roles", "physiotherapist,heilpraktiker"}});
    DetailPage page(world, id);
    ASSERT_EQ(page.screen->tabLabels().last(), u"Heilpraktiker"_s);
    page.screen->viewModel().setActiveTab(4);
    page.settle(world);
    EXPECT_EQ(page.screen->shownTab(), 4);

    // The change goes through the entity store and not through the page's own editing, as a change
    // from elsewhere would. Four tabs remain, so index 4 would point past the last one. The view
    // model, the page and the tab bar must all go back to 0 together.
    world.run(world.entities.updateFields<Therapist>(id, Row{{"roles", "physiotherapist"}}));
    page.settle(world);
    EXPECT_EQ(page.screen->tabLabels().size(), 4);
    EXPECT_EQ(page.screen->shownTab(), 0);
    EXPECT_EQ(page.screen->viewModel().activeTab(), 0);
    ASSERT_TRUE(page.screen->frame()->tabController());
    EXPECT_EQ(page.screen->frame()->tabController()->index(), 0);
}

TEST(TherapistDetailScreen, ActionsFollowTheTabAndEscLeavesEditing)
{
    TherapistDetailWorld world;
    const qint64 id = world.seedTherapist(Row{{"phone_number", "0711 1"}});
    DetailPage page(world, id);
    TherapistDetailScreen& screen = *page.screen;
    EXPECT_EQ(screen.primaryAction().label, u"Bearbeiten"_s);
    EXPECT_TRUE(screen.secondaryAction().label.isEmpty());

    // The same button first starts editing and then saves, so the second press further down is the
    // attempt to save.
    screen.pressPrimary();
    page.settle(world);
    EXPECT_EQ(screen.primaryAction().label, u"Speichern"_s);
    EXPECT_EQ(screen.secondaryAction().label, u"Abbrechen"_s);

    // An empty first name is refused under the field; nothing is written.
    screen.viewModel().controller(TherapistField::firstName)->setText(QString());
    screen.pressPrimary();
    page.settle(world);
    EXPECT_EQ(screen.mainData()->field(TherapistField::firstName)->message(), u"Vorname ist ein Pflichtfeld"_s);
    EXPECT_EQ(world.remoteTherapist(id)["first_name"], "Anna");
    EXPECT_TRUE(screen.viewModel().state().editMode);

    // Esc with changes asks; the answer discards, reloads and tells so.
    world.clearToasts();
    page.pressEscape();
    page.settle(world);
    EXPECT_EQ(page.discardQuestions, 1);
    EXPECT_FALSE(screen.viewModel().state().editMode);
    EXPECT_EQ(screen.viewModel().controller(TherapistField::firstName)->text(), u"Anna"_s);
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Änderungen verworfen"_s});

    // Without changes Esc leaves at once.
    screen.pressPrimary();
    page.settle(world);
    page.pressEscape();
    page.settle(world);
    EXPECT_EQ(page.discardQuestions, 1);
    EXPECT_FALSE(screen.viewModel().state().editMode);

    // The treatments tab switches the assignment edit mode.
    screen.viewModel().setActiveTab(3);
    page.settle(world);
    EXPECT_EQ(screen.primaryAction().label, u"Bearbeiten"_s);
    screen.pressPrimary();
    page.settle(world);
    EXPECT_TRUE(screen.viewModel().state().assignmentEditMode);
    EXPECT_EQ(screen.primaryAction().label, u"Fertig"_s);
    // The tab is left while the assignment mode is still on; the button must follow the tab now
    // shown, not that mode.
    screen.viewModel().setActiveTab(1);
    page.settle(world);
    EXPECT_TRUE(screen.primaryAction().label.isEmpty()) << "the working-hours page has no action yet";
}

TEST(TherapistDetailScreen, WhatTherapistsAndReceptionistsSee)
{
    TherapistDetailWorld world;
    const qint64 own = world.seedTherapist(Row{});
    const qint64 colleague = world.seedTherapist(Row{{"first_name", "Ben"}});
    {
        // Closed again at the end of the block, before the access changes, so the admin's page
        // cannot react to the therapist's rights.
        DetailPage admin(world, own);
        EXPECT_NE(admin.screen->adminSection(), nullptr);
        EXPECT_NE(admin.screen->colorSection()->changeButton(), nullptr);
        EXPECT_NE(admin.screen->feedSection(), nullptr);
    }
    world.useTherapistAccess(own);
    world.setRights({}, UserRole::therapist);
    {
        // The user is the therapist `own`, but the page belongs to Ben. The colour and role
        // sections are still there to read; what is missing is the means to change them.
        DetailPage page(world, colleague);
        EXPECT_EQ(page.screen->feedSection(), nullptr);
        EXPECT_TRUE(page.screen->primaryAction().label.isEmpty());
        EXPECT_EQ(page.screen->adminSection(), nullptr);
        EXPECT_EQ(page.screen->colorSection()->changeButton(), nullptr);
        EXPECT_FALSE(page.screen->rolesSection()->values().canEdit);
        EXPECT_FALSE(page.screen->viewModel().canEditImage());
    }
}

TEST(TherapistHeader, TooltipFollowsTheStoredGenderAndInitialsStandInForThePicture)
{
    struct Case {
        std::optional<QString> gender;
        QString tooltip;
    };
    // The stored gender is free text, so blanks around it and upper case must not matter. What is
    // not recognised as female, "divers" and a missing value among them, gets the general form.
    for (const Case& c : {Case{u" Frau "_s, u"Rolle der Therapeutin"_s}, Case{u"WEIBLICH"_s, u"Rolle der Therapeutin"_s},
                          Case{u"female"_s, u"Rolle der Therapeutin"_s}, Case{u"divers"_s, u"Rolle des Therapeuten"_s},
                          Case{std::nullopt, u"Rolle des Therapeuten"_s}}) {
        SCOPED_TRACE(c.gender.value_or(u"none"_s).toStdString());
        EXPECT_EQ(TherapistHeader::roleTooltip(c.gender), c.tooltip);
    }
    Therapist therapist;
    therapist.firstName = u"clara"_s;
    therapist.lastName = u"neumann"_s;
    EXPECT_EQ(TherapistHeader::initials(therapist), u"CN"_s);
    therapist.lastName.clear();
    // With no last name there is a single letter, without a blank or a placeholder for the second.
    EXPECT_EQ(TherapistHeader::initials(therapist), u"C"_s);
}

TEST(TherapistDetailScreen, CreatesATherapistAndStaysOnIt)
{
    TherapistDetailWorld world;
    // The colour of this therapist is taken, which makes the choice for the new one visible at the
    // end: it must skip 0.
    world.seedTherapist(Row{{"color", 0}});
    DetailPage page(world, std::nullopt);
    TherapistDetailScreen& screen = *page.screen;
    EXPECT_EQ(screen.pageTitle(), u"Neuen Therapeuten erstellen"_s);
    // There is no id yet, so the key carries "null" in its place. Tabs and header are missing for
    // the same reason and appear once the therapist is stored.
    EXPECT_EQ(screen.pageKey(), u"therapist_null"_s);
    EXPECT_TRUE(screen.tabLabels().isEmpty());
    EXPECT_EQ(screen.header(), nullptr);
    EXPECT_TRUE(screen.rolesSection()->values().canEdit);
    EXPECT_EQ(screen.primaryAction().label, u"Speichern"_s);

    screen.viewModel().controller(TherapistField::firstName)->setText(u"Clara"_s);
    screen.viewModel().controller(TherapistField::lastName)->setText(u"Neumann"_s);
    screen.pressPrimary();
    page.settle(world);
    page.settle(world);
    // The page was not opened again: the same view model now carries the id the backend gave. The
    // checks below show the same screen turning from the form into the therapist's page.
    const std::optional<qint64> id = screen.viewModel().state().therapistId();
    ASSERT_TRUE(id);
    EXPECT_EQ(screen.pageTitle(), u"Clara Neumann"_s);
    EXPECT_EQ(screen.tabLabels().first(), u"Stammdaten"_s);
    EXPECT_NE(screen.header(), nullptr);
    EXPECT_EQ(world.remoteTherapist(*id)["color"], 3) << "the next free colour after 0";
}

TEST(TherapistDetailScreen, APhotoFromTheCameraIsUploaded)
{
    TherapistDetailWorld world;
    const qint64 id = world.seedTherapist(Row{});
    DetailPage page(world, id);
    ASSERT_TRUE(page.screen->viewModel().canEditImage());
    std::function<void(QByteArray)> deliver;
    setAvatarCameraFactory([&deliver](std::function<void(QByteArray)> onPhoto) -> QWidget* {
        deliver = std::move(onPhoto);
        return new QWidget;
    });
    page.screen->openAvatarCamera();
    page.settle(world);
    ASSERT_TRUE(deliver);
    // A real PNG is encoded in memory, so the upload handles bytes that an image reader can
    // decode.
    QImage photo(8, 8, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    world.clearToasts();
    deliver(png);
    page.settle(world);
    // Must be taken back before `deliver` goes out of scope, or a camera opened later in the same
    // run would write to a variable that no longer exists.
    setAvatarCameraFactory({});
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Bild hochgeladen."_s});
    EXPECT_FALSE(world.remoteTherapist(id)["image_url"].is_null());
}

TEST(TherapistDetailScreen, WorkingTimeTabsShowTheirSectionsAndActions)
{
    TherapistDetailWorld world;
    const qint64 own = world.seedTherapist(Row{});
    {
        // The access changes further down, so the admin's page gets a block of its own and is
        // closed before that.
        DetailPage admin(world, own);
        ASSERT_NE(admin.screen->workingHoursSection(), nullptr);
        EXPECT_EQ(admin.screen->shiftSection(), nullptr) << "the practice plans by weekly hours";
        ASSERT_NE(admin.screen->absenceSection(), nullptr);
        admin.screen->viewModel().setActiveTab(2);
        admin.settle(world);
        EXPECT_EQ(admin.screen->primaryAction().label, u"Abwesenheit erstellen"_s);
        // Opens the dialog within the window at once. Cancelling must leave no card behind, which
        // the null check afterwards shows.
        admin.screen->pressPrimary();
        EXPECT_TRUE(plan_test::cardText(&admin.window.window).contains(u"Abwesenheit erstellen"_s));
        EXPECT_TRUE(plan_test::clickInCard(&admin.window.window, u"Abbrechen"_s));
        EXPECT_EQ(plan_test::topCard(&admin.window.window), nullptr);
    }
    // A therapist on their own page may only ask for an absence.
    world.useTherapistAccess(own);
    world.setRights({}, UserRole::therapist);
    {
        DetailPage page(world, own);
        page.screen->viewModel().setActiveTab(2);
        page.settle(world);
        // On the same tab the label tells the two rights apart: an admin creates an absence, a
        // therapist asks for one. The working hours can still be edited on one's own page.
        EXPECT_EQ(page.screen->primaryAction().label, u"Abwesenheit beantragen"_s);
        ASSERT_NE(page.screen->workingHoursSection(), nullptr);
        EXPECT_NE(page.screen->workingHoursSection()->editButton(), nullptr);
    }
}

TEST(TherapistDetailScreen, TheNewAbsenceDialogPicksFromTheClocksTodayAndEndsWithOkAndCancel)
{
    TherapistDetailWorld world;
    const qint64 id = world.seedTherapist(Row{});
    DetailPage page(world, id);
    page.screen->viewModel().setActiveTab(2);
    page.settle(world);
    page.screen->pressPrimary();
    QWidget* window = &page.window.window;
    // The topmost card changes as pickers open over the dialog, so it is looked up and cast again
    // at each step; the cast also proves that the expected kind of card is on top.
    auto* frame = qobject_cast<DialogAlertContent*>(plan_test::topCard(window));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), u"Abwesenheit erstellen"_s);
    ASSERT_NE(frame->primaryButton(), nullptr);
    EXPECT_EQ(frame->primaryButton()->button()->text(), u"OK"_s);
    QStringList outlined;
    for (ButtonOutlined* button : frame->outlinedButtons())
        outlined << button->button()->text();
    EXPECT_EQ(outlined, QStringList{u"Abbrechen"_s});
    EXPECT_FALSE(frame->primaryButton()->button()->isEnabled()) << "no dates yet";
    auto* form = frame->findChild<AddOrUpdateAbsence*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->saveButton(), nullptr) << "one row of buttons: the dialog's";

    // The start date: the calendar opens on the clock's today (Thursday 15 May 2025).
    form->startDateButton()->button()->click();
    auto* picker = qobject_cast<ThemedDatePicker*>(plan_test::topCard(window));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->mode(), ThemedDatePicker::Mode::calendar);
    EXPECT_EQ(picker->selectedDate(), QDate(2025, 5, 15));
    // Emits what a click on the day would. The date is taken over with the confirm button, so both
    // steps are needed.
    emit picker->calendar()->clicked(QDate(2025, 6, 2));
    picker->confirmButton()->click();
    KitWindow::settle();
    // The end date starts on the start date and cannot lie before it.
    form->endDateButton()->button()->click();
    picker = qobject_cast<ThemedDatePicker*>(plan_test::topCard(window));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->mode(), ThemedDatePicker::Mode::calendar);
    EXPECT_EQ(picker->selectedDate(), QDate(2025, 6, 2));
    // The chosen start becomes the lower limit of the end picker, so 2 June is both the
    // preselected and the earliest day.
    EXPECT_EQ(picker->options().firstDate, QDate(2025, 6, 2));
    emit picker->calendar()->clicked(QDate(2025, 6, 6));
    picker->confirmButton()->click();
    KitWindow::settle();
    // A time opens on the dial at the clock's time; cancelled, the field stays empty.
    form->startTimeButton()->button()->click();
    auto* clock = qobject_cast<ThemedTimePicker*>(plan_test::topCard(window));
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->mode(), ThemedTimePicker::Mode::dial);
    // The world's clock stands at 12:00 on 15 May, so the dial is independent of the real time.
    EXPECT_EQ(clock->selectedTime(), (TimeOfDay{12, 0}));
    clock->cancelButton()->click();
    KitWindow::settle();
    EXPECT_FALSE(form->state().startTime);
    // Cancelling the time closes just the picker; the dialog below it, with both dates, is on top
    // again.
    EXPECT_EQ(plan_test::topCard(window), frame);

    // "OK" keeps what was entered, like the form's "Speichern".
    EXPECT_TRUE(frame->primaryButton()->button()->isEnabled());
    frame->primaryButton()->button()->click();
    page.settle(world);
    EXPECT_EQ(plan_test::topCard(window), nullptr);
    const std::optional<TherapistWithDetails> stored = world.stored(id);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->absences.size(), 1u);
    // No times were entered, so the absence covers whole days: from 00:00 on the first day to
    // 23:59 on the last. Compared in local time, so the zone in which the values are stored does
    // not matter.
    EXPECT_EQ(stored->absences[0].startDate.toLocal(), DateTime::local(2025, 6, 2, 0, 0));
    EXPECT_EQ(stored->absences[0].endDate.toLocal(), DateTime::local(2025, 6, 6, 23, 59));
    EXPECT_EQ(stored->absences[0].reason, u"Sonstiges"_s);

    // "Abbrechen" of the frame stores nothing.
    page.screen->pressPrimary();
    // The first dialog is closed by now, so the new one must be fetched; the old pointer must not
    // be used again.
    frame = qobject_cast<DialogAlertContent*>(plan_test::topCard(window));
    ASSERT_NE(frame, nullptr);
    frame->outlinedButtons().first()->button()->click();
    page.settle(world);
    EXPECT_EQ(plan_test::topCard(window), nullptr);
    EXPECT_EQ(world.stored(id)->absences.size(), 1u);
}

TEST(TherapistDetailScreen, GeneratingAnAvatarWithoutAnAiServiceShowsTheFailure)
{
    TherapistDetailWorld world;
    const qint64 id = world.seedTherapist(Row{});
    TherapistDetailScreen::Services services;
    // The real generator service runs against the embedded backend, so the failure travels the
    // whole way from the request to the dialog.
    services.avatarGenerator = std::make_shared<AvatarGeneratorService>(world.client);
    DetailPage page(world, id, std::move(services));
    QWidget* window = &page.window.window;
    page.screen->openAvatarActions();
    page.settle(world);
    ASSERT_TRUE(plan_test::clickInCard(window, u"Avatar erstellen"_s)) << plan_test::cardText(window).toStdString();
    page.settle(world);
    auto* generator = qobject_cast<AvatarGeneratorDialog*>(plan_test::topCard(window));
    ASSERT_NE(generator, nullptr);
    // Must exist before the click, as it collects what is logged from here on.
    DevLogCapture log;
    generator->description().setText(u"kurze Haare, Brille"_s);
    lumrik::test::clickAt(generator->button(u"Erstellen"_s));
    // The request ends at some later turn of the event loop. Waiting for the loading state to end
    // avoids a fixed delay; the failure text is read after that.
    lumrik::test::runUntil([generator] { return !generator->isLoading(); });
    ASSERT_NE(generator->failureText(), nullptr);
    EXPECT_EQ(generator->failureText()->text(), AvatarGeneratorDialog::kFailedText);
    EXPECT_FALSE(generator->generated());
    EXPECT_EQ(generator->buttonLabels(), (QStringList{u"Abbrechen"_s, u"Erstellen"_s})) << "nothing to take over";
    EXPECT_TRUE(log.contains(u"nicht verfügbar"_s)) << "the embedded backend has no AI service";
    EXPECT_TRUE(world.remoteTherapist(id)["image_url"].is_null()) << "no picture was stored";
}

TEST(TherapistDetailScreen, TheAdminsHistoryButtonOpensTheTherapistsRecordHistory)
{
    TherapistDetailWorld world;
    const qint64 id = world.seedTherapist(Row{});
    // Both variables are declared before the pages because the callback writes to them by
    // reference and must not outlive them.
    std::vector<std::pair<QString, qint64>> opened;
    QWidget* openedOver = nullptr;
    // The page is handed what opens the history only when the user may see it.
    const auto services = [&](bool canViewHistory) {
        TherapistDetailScreen::Services s;
        if (canViewHistory) {
            s.openHistory = [&](QWidget* context, const QString& tableName, qint64 recordId) {
                opened.emplace_back(tableName, recordId);
                openedOver = context;
            };
        }
        return s;
    };
    {
        DetailPage page(world, id, services(true));
        ASSERT_NE(page.screen->adminSection(), nullptr);
        RecordHistoryButton* history = page.screen->adminSection()->historyButton();
        // isVisibleTo() asks whether the button would show if the page did, so it tells a button
        // hidden on purpose from one whose page is merely not on screen.
        ASSERT_TRUE(history->isVisibleTo(page.screen));
        EXPECT_EQ(history->button()->button()->text(), u"Historie"_s);
        history->button()->button()->click();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], std::make_pair(u"therapist"_s, id));
        // The page passes itself as the context, so the history opens over it and not over the
        // small button.
        EXPECT_EQ(openedOver, page.screen);
    }
    {
        DetailPage page(world, id, services(false));
        ASSERT_NE(page.screen->adminSection(), nullptr);
        // The section and its button are still built without the right; the button is hidden, so
        // the pointer may be used here too.
        EXPECT_FALSE(page.screen->adminSection()->historyButton()->isVisibleTo(page.screen)) << "without the right";
    }
}
