/*
 * Checks the audit that walks a window and reports texts and controls a user could not read. The
 * contrast formula is tested first on known colour pairs. Then small windows are built in two
 * forms, one with a fault and one readable, and audited after being shown. The widget under
 * suspicion is named "probe", and the faulty form must yield a finding of the expected kind whose
 * path holds that name, while the readable form must yield none. The last test pins the wording of
 * a finding.
 */
#include <functional>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <gtest/gtest.h>

#include "app/ui/office/screens/statistics/statistics_charts.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/bars/bar_blurred.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/calendar/timeline_calendar_view_base.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/ui_audit.h"

using namespace Qt::StringLiterals;
using lumrik::test::UiFinding;
using lumrik::test::UiFindingKind;

namespace {

// The geometry is set by hand, without a layout, so the label keeps the given size even if its
// text does not fit; the clipping case needs that. The font size is fixed in pixels to make the
// text's width independent of the theme. The parent owns the label.
QLabel* label(QWidget* parent, const QString& text, const QString& color, QRect geometry)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(u"probe"_s);
    l->setStyleSheet(u"color: "_s + color + u"; font-size: 15px;"_s);
    l->setGeometry(geometry);
    return l;
}

void paint(QWidget* surface, const QString& color)
{
    // Without this flag a child widget would not fill itself with its Window colour and the ground
    // behind it would show through.
    surface->setAutoFillBackground(true);
    QPalette palette = surface->palette();
    palette.setColor(QPalette::Window, QColor(color));
    surface->setPalette(palette);
}

// A day column painting one tile with its text, as the calendar does.
class PaintedProbe final : public TimelineDayColumnBase {
public:
    PaintedProbe(QColor text, QColor fill, QWidget* parent)
        : TimelineDayColumnBase(DateTime::local(2025, 3, 3), parent), text_(text), fill_(fill)
    {
    }

protected:
    // The text exists only as paint: no child label holds it, so an audit that looks at labels
    // alone would miss it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The fill stops 4 pixels short of each edge, so a column of 200 by 80 has a tile of 192
        // by 72 with the page around it.
        painter.fillRect(rect().adjusted(4, 4, -4, -4), fill_);
        QFont font = ThemeHelpers::bodySmall().font;
        // Replaces the theme's size, so the painted text stays 16 pixels high if the theme
        // changes.
        font.setPixelSize(16);
        painter.setFont(font);
        painter.setPen(text_);
        painter.drawText(rect(), Qt::AlignCenter, u"Erika Berg"_s);
    }

private:
    QColor text_;
    QColor fill_;
};

} // namespace

// The ratio is (lighter + 0.05) / (darker + 0.05) over the relative luminances: white on black
// gives 1.05 / 0.05 = 21, equal colours give 1. Both orders are tried, since the ratio must not
// depend on which colour is the text. The wanted values are rounded to two decimals, hence the
// tolerance.
TEST(UiAudit, ContrastFollowsWcag)
{
    struct Case { const char* name; QColor a; QColor b; double want; };
    const Case cases[] = {
        {"black on white", Qt::black, Qt::white, 21.0},
        {"same colour", QColor(0x80, 0x80, 0x80), QColor(0x80, 0x80, 0x80), 1.0},
        {"grey just under AA", QColor(0x77, 0x77, 0x77), Qt::white, 4.48},
        {"grey on grey", QColor(0x35, 0x35, 0x35), QColor(0x2b, 0x2b, 0x2b), 1.15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(lumrik::test::contrastRatio(c.a, c.b), c.want, 0.02);
        EXPECT_NEAR(lumrik::test::contrastRatio(c.b, c.a), c.want, 0.02);
    }
}

// Each faulty window is found with the kind named; its readable twin has no finding at all.
TEST(UiAudit, FindsUnreadableWidgetsAndPassesTheirReadableTwins)
{
    using Build = std::function<void(QWidget* window, bool readable)>;
    // The kind is what the faulty form must be reported as. One builder makes both forms, so they
    // differ only where it asks for readable.
    struct Case { const char* name; UiFindingKind kind; Build build; };
    const Case cases[] = {
        {"white on white", UiFindingKind::contrast,
         [](QWidget* w, bool readable) {
             paint(w, u"#ffffff"_s);
             // White on white is 1 : 1, the lowest ratio there is.
             label(w, u"Vorname"_s, readable ? u"#1a1a1a"_s : u"#ffffff"_s, {20, 20, 200, 30});
         }},
        {"grey on grey", UiFindingKind::contrast,
         [](QWidget* w, bool readable) {
             paint(w, u"#2b2b2b"_s);
             label(w, u"Grund der Abwesenheit"_s, readable ? u"#e6e6e6"_s : u"#353535"_s, {20, 20, 260, 30});
         }},
        {"clipped label", UiFindingKind::clipping,
         [](QWidget* w, bool readable) {
             paint(w, u"#ffffff"_s);
             // Text, colours and height are the same in both forms; only the width decides, 120
             // being too narrow for the date and time at 15 pixels.
             label(w, u"Termin 18.12.2026 10:30"_s, u"#1a1a1a"_s, {20, 20, readable ? 300 : 120, 30});
         }},
        {"unlabelled line edit", UiFindingKind::labels,
         [](QWidget* w, bool readable) {
             paint(w, u"#ffffff"_s);
             auto* edit = new QLineEdit(w);
             edit->setObjectName(u"probe"_s);
             edit->setStyleSheet(u"border: 1px solid #6b6b6b; color: #1a1a1a; background: #ffffff;"_s);
             // After the style sheet's polish, which would reset the palette.
             edit->ensurePolished();
             QPalette palette = edit->palette();
             // The placeholder has to read on the white field too, or the readable form would get
             // a contrast finding.
             palette.setColor(QPalette::PlaceholderText, QColor(u"#5c5c5c"_s));
             edit->setPalette(palette);
             edit->setGeometry(20, 20, 240, 36);
             // The faulty form has neither placeholder nor accessible name, so nothing tells what
             // the field is for.
             if (readable) {
                 edit->setPlaceholderText(u"Telefon"_s);
                 edit->setAccessibleName(u"Telefon"_s);
             }
         }},
        {"label under a translucent bar", UiFindingKind::covered,
         [](QWidget* w, bool readable) {
             paint(w, u"#ffffff"_s);
             label(w, u"Termin löschen"_s, u"#1a1a1a"_s, {20, 100, 200, 30});
             // Added after the label, so it is stacked above it. The label spans y 100 to 130: a
             // bar from 80 to 152 lies over it, one from 0 to 72 ends before it.
             auto* bar = new BarBlurred(new QWidget, {.color = QColor(u"#ffffff"_s), .alpha = BarBlurred::kBarAlpha});
             bar->setParent(w);
             bar->setGeometry(readable ? QRect(0, 0, 400, 72) : QRect(0, 80, 400, 72));
         }},
        // The audit's own misreadings, each with the fault it must still find.
        {"bare editor in a pill: the pill's edge, not the editor's, against the page", UiFindingKind::contrast,
         [](QWidget* w, bool readable) {
             paint(w, u"#088177"_s);
             // In the faulty form the pill has the colour of the page and its outline vanishes.
             // The white text still reads there, at about 4.75 : 1, so the missing edge is the
             // fault to be found, not the text.
             auto* pill = new QFrame(w);
             pill->setStyleSheet(readable ? u"QFrame { background: #ffffff; border-radius: 20px; }"_s
                                          : u"QFrame { background: #088177; border-radius: 20px; }"_s);
             pill->setGeometry(20, 20, 300, 48);
             auto* edit = new QLineEdit(u"Berlin"_s, pill);
             edit->setObjectName(u"probe"_s);
             // Frameless and transparent, the editor shows no edge of its own; what marks the
             // field is the pill around it.
             edit->setFrame(false);
             edit->setStyleSheet(u"QLineEdit { background: transparent; color: %1; }"_s.arg(readable ? u"#055d55"_s : u"#ffffff"_s));
             edit->setAccessibleName(u"Ort"_s);
             edit->setPlaceholderText(u"Ort"_s);
             edit->setGeometry(24, 8, 252, 32);
         }},
        {"a layer that draws nothing over a label hides nothing", UiFindingKind::covered,
         [](QWidget* w, bool readable) {
             paint(w, u"#ffffff"_s);
             label(w, u"Termine drucken"_s, u"#1a1a1a"_s, {20, 100, 200, 30});
             // Both bars lie over the label at the same place. Only the one that paints, white at
             // alpha 120 of 255, may be reported; overlapping geometry alone is no fault.
             auto* bar = new BarBlurred(new QWidget, readable ? BarBlurred::Options{.transparent = true}
                                                           : BarBlurred::Options{.color = QColor(u"#ffffff"_s), .alpha = 120});
             bar->setParent(w);
             bar->setGeometry(0, 80, 400, 72);
         }},
        {"a kit button too narrow for its label shows it in full as tooltip", UiFindingKind::clipping,
         [](QWidget* w, bool readable) {
             paint(w, u"#06675f"_s);
             KitButtonStyle style;
             style.background = QColor(u"#ffffff"_s);
             style.foreground = QColor(u"#055d55"_s);
             style.textStyle = ThemeHelpers::bodyMedium();
             // Permits the label to be cut when the button is narrower than its content.
             style.labelMayShrink = true;
             auto* button = new KitButton(u"Fragebogen für Patienten"_s, std::nullopt, style, [] {}, w);
             button->setObjectName(u"probe"_s);
             // An owner's own tooltip that does not hold the label leaves it cut.
             if (!readable)
                 button->setToolTip(u"Öffnet den Bogen"_s);
             // Both forms are equally narrow, so the readable one passes through its tooltip
             // alone.
             button->setGeometry(20, 20, 120, 40);
         }},
        // A date in a button as wide as its content: cut, its tooltip does not excuse it.
        {"a date cut in a button that may not shrink", UiFindingKind::clipping,
         [](QWidget* w, bool readable) {
             paint(w, u"#06675f"_s);
             KitButtonStyle style;
             style.background = QColor(u"#06675f"_s);
             style.foreground = QColor(u"#ffffff"_s);
             style.textStyle = ThemeHelpers::bodyMedium();
             style.padding = QMargins(16, 12, 16, 12);
             auto* button = new KitButton(u"28.11.2023"_s, Symbols::calendar, style, [] {}, w);
             button->setObjectName(u"probe"_s);
             // At 96 wide the padding of 16 on either side leaves 64 for the icon and the date
             // together. The readable form takes the size hint, so it follows the font.
             button->setGeometry(20, 20, readable ? button->sizeHint().width() : 96, 44);
         }},
        // Texts a widget paints itself: a calendar's tiles, a chart's labels.
        {"painted tile text on its fill", UiFindingKind::contrast,
         [](QWidget* w, bool readable) {
             paint(w, u"#ffffff"_s);
             // The fill is the same in both forms and only the text colour changes; the white page
             // behind the tile must not be taken for the text's ground.
             auto* column = new PaintedProbe(readable ? QColor(u"#ffffff"_s) : QColor(u"#5fa39b"_s), QColor(u"#127a70"_s), w);
             column->setObjectName(u"probe"_s);
             column->setGeometry(20, 20, 200, 80);
         }},
        {"chart labels and bars on a surface they do not read on", UiFindingKind::contrast,
         [](QWidget* w, bool readable) {
             paint(w, readable ? u"#06675f"_s : u"#ffffff"_s);
             // The faulty bars are nearly white on a white page, and the labels, which get no
             // colour here, stand on that page as well.
             const QColor bar(readable ? u"#ffd166"_s : u"#f4f4f4"_s);
             // The chart comes without a parent; setParent below puts it into the window and hands
             // over its ownership.
             QWidget* chart = statistics_charts::barChart(
                 {.bars = {{u"Mo"_s, 3, bar, {}}, {u"Di"_s, 5, bar, {}}, {u"Mi"_s, 2, bar, {}}}, .height = 180});
             chart->setParent(w);
             chart->setObjectName(u"probe"_s);
             chart->setGeometry(20, 20, 360, 180);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each form gets a window of its own, so no widget of one is left in the other.
        for (const bool readable : {false, true}) {
            SCOPED_TRACE(readable ? "readable" : "faulty");
            lumrik::test::KitWindow window(400, 240);
            // Built before show(), so that children given their parent late appear together with
            // the window.
            c.build(&window.window, readable);
            window.show();
            const QList<UiFinding> findings = lumrik::test::auditWindow(&window.window);
            // Goes into the failure message: without it a failed check would not say what the
            // audit did find.
            QStringList described;
            for (const UiFinding& f : findings)
                described.append(f.describe());
            if (readable) {
                EXPECT_TRUE(findings.isEmpty()) << described.join(u'\n').toStdString();
            } else {
                // Kind and path have to match in the same finding. Further findings are tolerated
                // in the faulty form, as one fault can lead to several.
                const bool found = std::any_of(findings.begin(), findings.end(), [&](const UiFinding& f) {
                    return f.kind == c.kind && f.path.contains(u"#probe"_s);
                });
                EXPECT_TRUE(found) << described.join(u'\n').toStdString();
            }
        }
    }
}

// A finding names the widget, its text and the measured figure, so that a reader finds the fault.
TEST(UiAudit, FindingTellsWhereWhatAndHowMuch)
{
    lumrik::test::KitWindow window(400, 120);
    paint(&window.window, u"#2b2b2b"_s);
    label(&window.window, u"Für Woche"_s, u"#353535"_s, {20, 20, 200, 30});
    window.show();
    const QList<UiFinding> findings = lumrik::test::auditWindow(&window.window);
    // Exactly one: the label's fault must not be reported twice, and first() needs an entry.
    ASSERT_EQ(findings.size(), 1);
    const QString line = findings.first().describe();
    // 1.15 is the figure the contrast test expects for these same two greys.
    EXPECT_TRUE(line.startsWith(u"contrast QLabel#probe \"Für Woche\" 1.15 : 1"_s)) << line.toStdString();
    EXPECT_TRUE(line.contains(u"(needs 4.5), text #353535 on #2b2b2b"_s)) << line.toStdString();
}
