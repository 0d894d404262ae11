#pragma once

// A readability audit over what a window shows, run by the program tests at every saved picture and at the
// end of each test. It reads the widgets (their text, the colour and font they paint it in, their place)
// and the pixels of the window as grabbed, and reports four kinds of fault a user would meet:
//   contrast  text against the background really behind it (WCAG: 4.5 : 1, 3 : 1 for large text), and
//             the boundary of an input or a switch against its surface (3 : 1);
//   clipping  text wider or taller than its box without the kit's ellipsis, or cut by an ellipsis
//             without the full text as tooltip;
//   labels    an input without a visible label or placeholder, or without an accessible name;
//   covered   text whose centre lies under another widget that lets it show through or hides it for good.
// The kit paints most text itself, so the audit knows the kit's text widgets as well as Qt's own.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

class QImage;
class QRect;
class QWidget;

namespace lumrik::test {

enum class UiFindingKind { contrast, clipping, labels, covered };

struct UiFinding {
    UiFindingKind kind;
    // The widget's object path from the window down: class names, "#objectName" where one is set.
    QString path;
    QString text;
    // What was measured, e.g. "1.15 : 1 (needs 4.5), #ffffff on #fdfdfd".
    QString figure;

    QString kindName() const;
    // One line: kind, path, text and figure.
    QString describe() const;
};

// WCAG's contrast ratio of two opaque colours (1 … 21).
double contrastRatio(const QColor& a, const QColor& b);

// What is drawn in an area of a picture: its most frequent colour (the background) and how many pixels
// stand out from it by at least 3 : 1 (the strokes of readable text).
struct Ink {
    QColor background;
    int legiblePixels = 0;
};
Ink measureInk(const QImage& picture, const QRect& area);

// Every finding in the window `window` as it is shown now (the window is grabbed once).
QList<UiFinding> auditWindow(QWidget* window);

// Whether a deliberate exception of the allow-list covers the finding.
bool isAllowed(const UiFinding& finding);

// The kinds whose findings fail a test, by where the audit runs: on the screens the program tests reach,
// every kind; on the pictures screen tests save of their own, only inputs without a label so far (the rest
// is reported).
enum class UiAuditStrictness { programScreens, screenTests };
bool failsTests(UiFindingKind kind, UiAuditStrictness strictness);

// Audits `window`, prints every finding (prefix "UI-AUDIT") with `where` (a picture's name or a test's),
// and fails the running test for each finding of a failing kind that the allow-list does not hold.
void expectReadable(QWidget* window, const QString& where,
                    UiAuditStrictness strictness = UiAuditStrictness::programScreens);

// Saves `picture`, what `shown` shows, as `path` and audits the window `shown` lies in, as the program tests
// do at every saved picture: for screen tests that save their own. False when the picture was not written.
bool saveAudited(const QImage& picture, QWidget* shown, const QString& path);

} // namespace lumrik::test
