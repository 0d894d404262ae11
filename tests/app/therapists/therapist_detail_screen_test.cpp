// The therapist page against the embedded backend: its tabs by roles and counts, the actions per tab, Esc
// and the discard question, what a therapist or a receptionist sees, the header and the creation form.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QKeyEvent>
#include <QTabBar>

#include "app/data/entities/therapist_colors.h"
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
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/images/avatar_dialogs.h"
#include "tests/app/therapists/plan_test_support.h"
#include "tests/app/therapists/therapist_detail_world.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using namespace therapist_test;
using therapist_detail::TherapistDetailScreen;
using therapist_detail::TherapistHeader;
using therapist_detail::TherapistTab;

namespace {

QStringList labelsOf(const std::vector<TherapistTab>& tabs)
{
    QStringList labels;
    for (const TherapistTab& tab : tabs)
        labels << tab.item.label;
    return labels;
}

// The page of therapist `id` (none: a new one) in a shown window; discard questions answered by `discard`.
struct DetailPage {
    lumrik::test::KitWindow window{1200, 800};
    TherapistDetailScreen* screen = nullptr;
    int discardQuestions = 0;
    bool discard = true;

    DetailPage(TherapistDetailWorld& world, std::optional<qint64> id)
    {
        std::shared_ptr<TherapistDetailViewModel> viewModel(world.open(id).release());
        std::optional<TherapistWithDetails> shown = id ? world.stored(*id) : std::nullopt;
        screen = window.add(new TherapistDetailScreen(
            std::move(viewModel), std::move(shown),
            {.confirmDiscard = [this](QWidget*) { return answer(); }}));
        window.show();
        settle(world);
    }

    QCoro::Task<bool> answer()
    {
        ++discardQuestions;
        co_return discard;
    }

    void settle(TherapistDetailWorld& world)
    {
        world.settle();
        lumrik::test::KitWindow::settle();
        screen->render();
    }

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
    EXPECT_EQ(labelsOf(TherapistDetailScreen::tabsFor({R::heilpraktiker}, 0, false)),
              (QStringList{u"Stammdaten"_s, u"Arbeitszeiten"_s, u"Abwesenheiten"_s, u"Heilpraktiker"_s}));
    EXPECT_EQ(labelsOf(TherapistDetailScreen::tabsFor({R::heilpraktiker, R::sportTherapist}, 0, false)),
              (QStringList{u"Stammdaten"_s, u"Arbeitszeiten"_s, u"Abwesenheiten"_s, u"Behandlungen"_s, u"Heilpraktiker"_s}));

    struct Case {
        int requests;
        std::optional<int> badge;
        QString tooltip;
    };
    for (const Case& c : {Case{0, std::nullopt, QString()}, Case{1, 1, u"1 offener Abwesenheits-Antrag"_s},
                          Case{2, 2, u"2 offene Abwesenheits-Anträge"_s}}) {
        SCOPED_TRACE(c.requests);
        const auto tabs = TherapistDetailScreen::tabsFor({R::physiotherapist}, c.requests, false);
        EXPECT_EQ(tabs[2].item.badgeCount, c.badge);
        EXPECT_EQ(tabs[2].tooltip, c.tooltip);
    }
    EXPECT_EQ(TherapistDetailScreen::tabsFor({}, 0, true)[1].item.badgeCount, 1) << "no working hours";
    EXPECT_EQ(TherapistDetailScreen::tabsFor({}, 0, false)[1].item.badgeCount, std::nullopt);
}

TEST(TherapistDetailScreen, ARoleRemovedElsewhereWhileItsTabShowsFallsBackToMasterData)
{
    TherapistDetailWorld world;
    const qint64 id = world.seedTherapist(Row{{"roles", "physiotherapist,heilpraktiker"}});
    DetailPage page(world, id);
    ASSERT_EQ(page.screen->tabLabels().last(), u"Heilpraktiker"_s);
    page.screen->viewModel().setActiveTab(4);
    page.settle(world);
    EXPECT_EQ(page.screen->shownTab(), 4);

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
        DetailPage admin(world, own);
        EXPECT_NE(admin.screen->adminSection(), nullptr);
        EXPECT_NE(admin.screen->colorSection()->changeButton(), nullptr);
        EXPECT_NE(admin.screen->feedSection(), nullptr);
    }
    world.useTherapistAccess(own);
    world.setRights({}, UserRole::therapist);
    {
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
    EXPECT_EQ(TherapistHeader::initials(therapist), u"C"_s);
}

TEST(TherapistDetailScreen, CreatesATherapistAndStaysOnIt)
{
    TherapistDetailWorld world;
    world.seedTherapist(Row{{"color", 0}});
    DetailPage page(world, std::nullopt);
    TherapistDetailScreen& screen = *page.screen;
    EXPECT_EQ(screen.pageTitle(), u"Neuen Therapeuten erstellen"_s);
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
    QImage photo(8, 8, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    world.clearToasts();
    deliver(png);
    page.settle(world);
    setAvatarCameraFactory({});
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Bild hochgeladen."_s});
    EXPECT_FALSE(world.remoteTherapist(id)["image_url"].is_null());
}

TEST(TherapistDetailScreen, WorkingTimeTabsShowTheirSectionsAndActions)
{
    TherapistDetailWorld world;
    const qint64 own = world.seedTherapist(Row{});
    {
        DetailPage admin(world, own);
        ASSERT_NE(admin.screen->workingHoursSection(), nullptr);
        EXPECT_EQ(admin.screen->shiftSection(), nullptr) << "the practice plans by weekly hours";
        ASSERT_NE(admin.screen->absenceSection(), nullptr);
        admin.screen->viewModel().setActiveTab(2);
        admin.settle(world);
        EXPECT_EQ(admin.screen->primaryAction().label, u"Abwesenheit erstellen"_s);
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
        EXPECT_EQ(page.screen->primaryAction().label, u"Abwesenheit beantragen"_s);
        ASSERT_NE(page.screen->workingHoursSection(), nullptr);
        EXPECT_NE(page.screen->workingHoursSection()->editButton(), nullptr);
    }
}
