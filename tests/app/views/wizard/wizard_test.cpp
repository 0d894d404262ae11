/*
 * Tests the building blocks of the wizard: touch impulses around a drag, the progress line, the
 * DNS record card, the QR code and the salutation cards. Where time matters, a fake clock and
 * scheduler stand in for the real ones, so 500 ms pass by a call and the results do not depend on
 * the machine. Impulses and toasts go to recorders that are compared with the expected list.
 * Widgets that are clicked or laid out sit in a shown window; the others are read directly.
 */
#include <functional>
#include <optional>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPointingDevice>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/wizard/dns_record_card.h"
#include "app/ui/shared/views/wizard/drag_hold_haptics.h"
#include "app/ui/shared/views/wizard/form_qr_code.h"
#include "app/ui/shared/views/wizard/salutation_question_view.h"
#include "app/ui/shared/views/wizard/wizard_choice_card.h"
#include "app/ui/shared/views/wizard/wizard_progress_bar.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/qr_decode.h"
#include "tests/support/qt_printers.h"
#include "tests/support/recording_platform.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// One step of a contact: what happens, and how much virtual time passes before it.
struct Step {
    enum Kind { down, move, up, dragStart } kind;
    int afterMs = 0;
    // Read for down and move only; a lift uses the last of these positions, and a drag start has
    // none.
    QPoint at;
};

QPointingDevice* touchScreen()
{
    // Created on first use and shared from then on, so that press, move and release come from the
    // same device.
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

QString decodeQr(const QImage& code)
{
    // White modules on a transparent ground: drawn over black, inverted, with a quiet zone around.
    QImage page(code.width() + 80, code.height() + 80, QImage::Format_ARGB32);
    // The transparent ground takes on this black, while the white modules stay white.
    page.fill(ThemeHelpers::black());
    {
        // The braces end the painter before the image is inverted; an image should not be changed
        // while a painter is active on it.
        QPainter painter(&page);
        // The page is 80 larger each way, so an offset of 40 leaves the same margin on all four
        // sides.
        painter.drawImage(40, 40, code);
    }
    // Turns white on black into the dark on light a decoder expects, and the margin into the white
    // quiet zone.
    page.invertPixels();
    return QString::fromUtf8(lumrik::test::decodedQrCode(page));
}

} // namespace

// Two things can cause an impulse: holding for 500 ms gives "medium", and a started drag that has
// moved more than 18 gives "selection". Whichever comes first uses up the touch.
TEST(KitDragHoldHaptics, GivesAtMostOneImpulsePerTouchAndNoneForAMouse)
{
    struct Case {
        const char* name;
        bool touch;
        std::vector<Step> steps;
        std::vector<QString> want;
    };
    // From x 50 to 69 is 19 and counts, to 68 is exactly 18 and does not. With the drag started
    // first, the move to {60, 50} is only 10 away and stays silent; {50, 80} is 30 away and gives
    // the impulse. A lift at 499 ms comes just before the hold would fire. In the second case the
    // hold has already given its impulse when the drag starts, so no "selection" follows.
    const Case cases[] = {
        {"mouse held and dragged", false,
         {{Step::down, 0, {50, 50}}, {Step::move, 600, {100, 50}}, {Step::dragStart, 0}, {Step::up, 0}}, {}},
        {"touch held 500 ms, then dragged", true,
         {{Step::down, 0, {50, 50}}, {Step::move, 500, {100, 50}}, {Step::dragStart, 0}, {Step::up, 0}},
         {u"medium"_s}},
        {"moved 19 at 200 ms, then the drag", true,
         {{Step::down, 0, {50, 50}}, {Step::move, 200, {69, 50}}, {Step::dragStart, 0}, {Step::up, 600}},
         {u"selection"_s}},
        {"moved exactly 18", true,
         {{Step::down, 0, {50, 50}}, {Step::move, 100, {68, 50}}, {Step::dragStart, 0}, {Step::up, 300}}, {}},
        {"drag start before the move", true,
         {{Step::down, 0, {50, 50}}, {Step::dragStart, 100}, {Step::move, 50, {60, 50}}, {Step::move, 50, {50, 80}},
          {Step::up, 0}},
         {u"selection"_s}},
        {"lifted before 500 ms", true, {{Step::down, 0, {50, 50}}, {Step::up, 499}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        FakeScheduler scheduler(clock);
        RecordingHaptics haptics;
        KitWindow window(300, 200);
        // Filled by the builder below with the callback a tile would call when its drag begins, so
        // that the test can start a drag at a chosen moment.
        std::function<void()> dragStarted;
        auto* haptic = window.add(new DragHoldHaptics(
            [&dragStarted](std::function<void()> onDragStarted) {
                dragStarted = std::move(onDragStarted);
                auto* tile = new QWidget;
                // Large enough for every position in the table, the farthest being x 100 and y 80.
                tile->setMinimumSize(200, 150);
                return tile;
            },
            scheduler, haptics));
        window.show();
        QWidget* child = haptic->child();
        QPoint last;
        for (const Step& step : c.steps) {
            if (step.kind == Step::down || step.kind == Step::move)
                last = step.at;
            // Time passes before the event, so a hold that becomes due fires ahead of the move or
            // lift that follows it.
            scheduler.advance(std::chrono::milliseconds(step.afterMs));
            switch (step.kind) {
            case Step::down:
                // The touch sequence is a temporary that sends its event when it is destroyed at
                // the end of the statement. Point 0 is the same finger throughout.
                if (c.touch)
                    QTest::touchEvent(child, touchScreen()).press(0, step.at);
                else
                    QTest::mousePress(child, Qt::LeftButton, {}, step.at);
                break;
            case Step::move:
                if (c.touch)
                    QTest::touchEvent(child, touchScreen()).move(0, step.at);
                else
                    QTest::mouseMove(child, step.at);
                break;
            case Step::up:
                // Lifted where it rests.
                if (c.touch)
                    QTest::touchEvent(child, touchScreen()).release(0, last);
                else
                    QTest::mouseRelease(child, Qt::LeftButton, {}, last);
                break;
            case Step::dragStart:
                dragStarted();
                break;
            }
            KitWindow::settle();
        }
        // Another second, well past the 500 ms, would bring out an impulse from a timer that
        // outlived the touch.
        scheduler.advance(std::chrono::milliseconds(1000));
        EXPECT_EQ(haptics.impulses, c.want);
        EXPECT_FALSE(haptic->tracker().isHoldTimerRunning());
    }
}

// Values outside 0 to 1 are drawn at the nearer end: 1.4 fills the line, -0.2 leaves it empty. The
// fill takes up to 400 ms, checked at the start, halfway and at the end.
TEST(KitWizard, ProgressLineIsClampedAndAnimatesFromZero)
{
    struct Case {
        double progress;
        double want;
    };
    for (const Case& c : {Case{1.4, 1.0}, Case{-0.2, 0.0}, Case{0.5, 0.5}}) {
        SCOPED_TRACE(c.progress);
        FakeClock clock;
        FakeScheduler scheduler(clock);
        KitWindow window(500, 80);
        auto* bar = window.add(new WizardProgressBar(c.progress, u"Schritt 2 von 4"_s, scheduler));
        window.show();
        EXPECT_EQ(bar->shownProgress(), 0.0);
        scheduler.advance(std::chrono::milliseconds(200));
        // A target of 0 has no values in between, so the halfway check would fail for it.
        if (c.want > 0) {
            EXPECT_GT(bar->shownProgress(), 0.0);
            EXPECT_LT(bar->shownProgress(), c.want);
        }
        scheduler.advance(std::chrono::milliseconds(200));
        EXPECT_DOUBLE_EQ(bar->shownProgress(), c.want);
        // The painted part must agree with the number: at 0.5 it is half as wide as the line.
        EXPECT_DOUBLE_EQ(bar->filledRect().width(), bar->lineRect().width() * c.want);
    }
}

TEST(KitWizard, DnsCardShowsTheFieldsItHasAndCopiesThem)
{
    FakeToastService toasts;
    struct Case {
        const char* name;
        Row record;
        QStringList labels;
    };
    // A field is shown only if the record has a value for it. A JSON null and the text "null" both
    // count as none, and the last record has no name at all.
    const Case cases[] = {
        {"mx with priority", Row{{"type", "mx"}, {"name", "@"}, {"value", "mail.praxis.de"}, {"priority", 10}},
         {u"Typ"_s, u"Name"_s, u"Wert"_s, u"Priorität"_s}},
        {"priority null", Row{{"type", "mx"}, {"name", "@"}, {"value", "mail.praxis.de"}, {"priority", nullptr}},
         {u"Typ"_s, u"Name"_s, u"Wert"_s}},
        {"priority text null", Row{{"type", "txt"}, {"value", "v=spf1"}, {"priority", "null"}}, {u"Typ"_s, u"Wert"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DnsRecordCard card(c.record, true, {.toasts = &toasts});
        QStringList shown;
        for (CopyableField* field : card.findChildren<CopyableField*>()) {
            // Fields are counted by their copy button, so a field without one does not appear in
            // the list.
            if (field->copyButton())
                shown << field->label();
        }
        EXPECT_EQ(shown, c.labels);
    }
    DnsRecordCard card(cases[0].record, false, {.toasts = &toasts});
    CopyableField* type = card.findChildren<CopyableField*>().first();
    // The record says "mx"; the card shows the type in capitals, and the copy takes the shown
    // form.
    EXPECT_EQ(type->value(), u"MX"_s);
    type->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"MX"_s);
    EXPECT_EQ(toasts.shown, std::vector<QString>{u"info: Typ kopiert."_s});
    EXPECT_EQ(card.textColor(), ThemeHelpers::onPrimary());
    // The second argument chooses the text colour: false gives the colour for a primary ground,
    // true a black at 87 percent. An empty record is accepted.
    EXPECT_EQ(DnsRecordCard(Row::object(), true).textColor(), ThemeHelpers::black(0.87));
}

TEST(KitWizard, QrCodeIsWhiteOnTransparentAndReadsBack)
{
    const QString link = u"https://praxis.example/fragebogen?t=Ab12-Cd34"_s;
    FormQrCode code(link);
    EXPECT_EQ(code.size(), QSize(200, 200));
    const QImage image = code.image();
    ASSERT_EQ(image.size(), QSize(200, 200));
    int white = 0, clear = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // A blended edge pixel is neither fully clear nor plain white and falls into neither
            // count, so the sum below would come out short of 40000.
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 0)
                ++clear;
            else if (pixel == ThemeHelpers::white())
                ++white;
        }
    }
    EXPECT_EQ(white + clear, 200 * 200) << "nothing but white modules and clear ground";
    // An entirely clear image would pass the sum above; this asks for more than a tenth of the
    // pixels to be white.
    EXPECT_GT(white, 4000);
    EXPECT_EQ(decodeQr(image), link);
}

TEST(KitWizard, SalutationCardsReportTheirForm)
{
    // Declared before the window, because the callback writes to it by reference.
    std::vector<Salutation> chosen;
    KitWindow window(500, 400);
    auto* none = window.add(new SalutationQuestionView(std::nullopt, [&chosen](Salutation s) { chosen.push_back(s); }, true));
    window.show();
    EXPECT_FALSE(none->informalCard()->isSelected());
    EXPECT_FALSE(none->formalCard()->isSelected());
    // The formal card is clicked first, so the order of the answers shows that each card reports
    // its own form.
    lumrik::test::clickAt(none->formalCard());
    lumrik::test::clickAt(none->informalCard());
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0], Salutation::formal);
    EXPECT_EQ(chosen[1], Salutation::informal);

    // Nothing is clicked here, so the callback can stay empty.
    SalutationQuestionView formal(Salutation::formal, {});
    EXPECT_TRUE(formal.formalCard()->isSelected());
    EXPECT_FALSE(formal.informalCard()->isSelected());
    EXPECT_EQ(formal.formalCard()->borderColor(), ThemeHelpers::primaryColor());
}
