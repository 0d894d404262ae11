// A careless user in the running program with the demo practice: from the calendar, a seeded walk of random
// steps — clicks on whatever can be clicked where it lies on top (buttons, tiles, rows, tabs), short texts
// typed into fields, Escape, Enter, the router's way back, the wheel and another window size. The walk
// fails on a "❌" line in the developer log other than the embedded backend's answer that a function is not
// offered here, and on Qt's warning about negative widget sizes; a crash ends the process. Every step is
// written to standard error, so the last steps before a crash can be read there, and LUMRIK_MONKEY_SEED
// takes the same walk again.
//
// Never taken: signing out, deleting the own account, resetting the onboarding and locking the device
// (nobody here has a PIN to open it again). A dialog that asks about one of them is closed with Escape.
// Pickers get nothing and the camera is a stand-in; a file or print dialog that opens anyway is cancelled.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>
#include <random>
#include <set>

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "app/data/services/calendar/calendar_globals.h"
#include "app/data/services/devices/card_reader_service.h"
#include "app/data/services/office/file_picker.h"
#include "app/ui/office/main/practice_navigation.h"
#include "app/ui/office/screens/calendar/calendar_screen.h"
#include "app/ui/office/screens/shared/capture/camera_capture_dialog.h"
#include "app/ui/shared/main/toast_widget.h"
#include "app/ui/shared/views/calendar/timeline_calendar_view.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/fields/popup_layer.h"
#include "app/ui/shared/views/text/base_text.h"
#include "backend/function_registry.h"
#include "backend/local_backend_controls.h"
#include "platform/log/dev_log.h"
#include "tests/app/shell/demo_practice_program.h"
#include "tests/support/qt_messages.h"

using namespace Qt::StringLiterals;
using lumrik::test::DemoPracticeProgram;

namespace monkey_program_test {

constexpr int kSteps = 2000;
constexpr auto kTimeLimit = std::chrono::seconds(120);

// The answers a "❌" line may carry here, where something is not offered: a function of the embedded
// backend that needs an outside service, the bank interface, which no backend here has configured, and
// health cards without the runner's card-reader plug-in.
QStringList notOfferedHere()
{
    return {u"im lokalen Betrieb nicht verfügbar"_s, u"reason=bank_api_not_configured"_s,
            u"Die Bank-Schnittstelle ist serverseitig nicht konfiguriert."_s,
            cardReaderFailureMessage(std::make_exception_ptr(CardReaderException(CardReaderError::unsupportedPlatform)))};
}

// Whether the line is an error toast that answers careless input: it asks for something ("Bitte einen
// Betreff eingeben.") or names the rule the input breaks ("… muss aus genau 9 Ziffern bestehen.").
bool answersInput(const QString& line)
{
    static const QStringList rules = {u" muss "_s, u"ungültig"_s, u"Ungültig"_s, u" ausgewählt."_s, u"existiert bereits"_s};
    const QString prefix = u"❌ "_s;
    if (!line.startsWith(prefix))
        return false;
    const QString message = line.mid(prefix.size());
    const bool asks = message.startsWith(u"Bitte "_s) ||
                      std::any_of(rules.begin(), rules.end(), [&](const QString& rule) { return message.contains(rule); });
    if (!asks)
        return false;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        for (const ToastWidget* toast : window->findChildren<ToastWidget*>()) {
            if (toast->content().kind == ToastKind::error && toast->content().message == message)
                return true;
        }
    }
    return false;
}

// Labels, tool tips and object names (lower case) of what ends the session or cannot be undone here.
const QStringList kForbiddenWords = {u"abmelden"_s, u"ausloggen"_s, u"konto löschen"_s, u"konto endgültig"_s,
                                     u"onboarding zurücksetzen"_s};
const QStringList kForbiddenNames = {u"lockrailbutton"_s, u"logoutbutton"_s, u"resetonboardingbutton"_s};

const QStringList kTexts = {u"Anna"_s,      u"Müller-Lüdenscheidt"_s, u"12"_s,    u"0"_s,          u"-3"_s,
                            u"31.02.2025"_s, u"12:30"_s,              u"a@b.de"_s, u"ß"_s,          u"  "_s,
                            u"1,5"_s,       u"99999"_s,               u"x?!%"_s,  u"01.01.1900"_s, u"Ä"_s};

class NothingPicked final : public FilePicker {
public:
    QCoro::Task<std::optional<PickedImageFile>> pickFile(QStringList) override { co_return std::nullopt; }
};

// A camera whose view is one shutter button delivering a small picture.
CameraViewSource standInCamera()
{
    return {.views = [](bool video, std::function<void(CameraCapture)> deliver) -> QWidget* {
        auto* shutter = new QPushButton(u"Auslösen"_s);
        QObject::connect(shutter, &QPushButton::clicked, shutter, [deliver, video] {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor(40, 90, 160));
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPEG");
            CameraCapture capture{.bytes = bytes};
            if (video)
                capture.videoExtension = u"mp4"_s;
            deliver(capture);
        });
        return shutter;
    }};
}

// What a user sees of a widget, for the step log.
QString describe(const QWidget* widget)
{
    QString text;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    if (text.isEmpty()) {
        for (const QObject* child : widget->findChildren<QObject*>()) {
            if (const auto* label = qobject_cast<const QLabel*>(child); label && !label->text().isEmpty())
                text = label->text();
            else if (const auto* base = qobject_cast<const BaseText*>(child); base && !base->text().isEmpty())
                text = base->text();
            if (!text.isEmpty())
                break;
        }
    }
    if (text.isEmpty())
        text = widget->toolTip();
    text = text.simplified();
    if (text.size() > 40)
        text = text.left(39) + u'…';
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += u'#' + widget->objectName();
    return text.isEmpty() ? name : name + u" \""_s + text + u'"';
}

// Everything a user could read on or about `widget`, and the names of its holders, in lower case.
QString wordsOf(const QWidget* widget)
{
    QStringList words;
    for (const QWidget* holder = widget; holder; holder = holder->parentWidget()) {
        words << holder->objectName() << holder->toolTip();
        if (holder->isWindow())
            break;
    }
    QList<const QObject*> parts{widget};
    for (const QObject* child : widget->findChildren<QObject*>())
        parts.append(child);
    for (const QObject* part : parts) {
        if (const auto* button = qobject_cast<const QAbstractButton*>(part))
            words << button->text() << button->toolTip();
        else if (const auto* label = qobject_cast<const QLabel*>(part))
            words << label->text();
        else if (const auto* base = qobject_cast<const BaseText*>(part))
            words << base->text();
    }
    return words.join(u'\n').toLower();
}

bool forbiddenWords(const QString& words)
{
    const auto in = [&](const QString& word) { return words.contains(word); };
    return std::any_of(kForbiddenWords.begin(), kForbiddenWords.end(), in) ||
           std::any_of(kForbiddenNames.begin(), kForbiddenNames.end(), in);
}

bool forbidden(const QWidget* widget)
{
    return forbiddenWords(wordsOf(widget));
}

// Whether a press at `local` in `widget` reaches it or one of its children: nothing else lies over it.
bool reaches(QWidget* widget, QPoint local)
{
    QWidget* window = widget->window();
    const QPoint at = widget->mapTo(window, local);
    if (!window->rect().contains(at))
        return false;
    QWidget* hit = window->childAt(at);
    if (!hit)
        hit = window;
    return hit == widget || widget->isAncestorOf(hit);
}

// The middle of what shows of `widget`; none when nothing does.
std::optional<QPoint> shownMiddle(QWidget* widget)
{
    const QRect shown = widget->visibleRegion().boundingRect();
    if (shown.isEmpty())
        return std::nullopt;
    return shown.center();
}

struct Target {
    QPointer<QWidget> widget;
    QPoint at;
    QString what;
};

using AppointmentColumn = TimelineDayColumn<AppointmentPayload>;

class Monkey {
public:
    Monkey(DemoPracticeProgram& world, quint64 seed) : world_(world), random_(seed)
    {
        // A file or print dialog runs while a step waits for it (the picker's own event loop).
        closer_.setInterval(20);
        QObject::connect(&closer_, &QTimer::timeout, &closer_, [this] { cancelSystemDialogs(); });
        closer_.start();
    }

    // Runs the walk; the fault that ended it, or none.
    std::optional<QString> walk(int steps, std::chrono::seconds limit)
    {
        const auto started = std::chrono::steady_clock::now();
        for (step_ = 1; step_ <= steps; ++step_) {
            if (std::chrono::steady_clock::now() - started > limit) {
                std::fprintf(stderr, "[monkey] time is up after %d steps\n", taken_);
                break;
            }
            world_.backend->controls().clearRequests();
            const QString action = takeStep();
            remember(action);
            world_.settle(3);
            finishAnimations();
            world_.settle(1);
            cancelSystemDialogs();
            taken_ = step_;
            if (std::optional<QString> fault = faultSince()) {
                if (!qEnvironmentVariableIsSet("MONKEY_EXPLORE"))
                    return fault;
                std::fprintf(stderr, "[monkey] FAULT %s\n", fault->toUtf8().constData());
            }
            noteWhereWeAre();
        }
        return std::nullopt;
    }

    int taken() const { return taken_; }
    const std::set<QString>& places() const { return places_; }
    int expectedAnswers() const { return expected_; }
    const QStringList& cancelledDialogs() const { return cancelled_; }

private:
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }

    // Slides and fades run on real time, which would make a walk depend on the machine's speed: each is
    // taken to its end after a step, as a user who waits sees it (endless ones, such as spinners, run on).
    static void finishAnimations()
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            for (QAbstractAnimation* animation : window->findChildren<QAbstractAnimation*>()) {
                if (animation->state() == QAbstractAnimation::Running && !animation->group() &&
                    animation->totalDuration() > 0)
                    animation->setCurrentTime(animation->totalDuration());
            }
        }
    }
    bool chance(int percent) { return pick(100) < percent; }

    // The windows a user can act on now: an open pop-up menu, else a modal window, else every shown one.
    static QList<QWidget*> actionableWindows()
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            return {popup};
        if (QWidget* modal = QApplication::activeModalWidget())
            return {modal};
        QList<QWidget*> windows;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->windowType() != Qt::ToolTip && window->windowHandle())
                windows.append(window);
        }
        return windows;
    }

    // The card of the topmost dialog or pop-up of the main window; null when none is open.
    QWidget* topCard() const
    {
        QWidget* window = world_.root.window();
        const QObjectList children = window->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (auto* host = qobject_cast<DialogHost*>(*it); host && host->isVisible() && !host->isClosing())
                return host->card();
            if (auto* layer = qobject_cast<PopupLayer*>(*it); layer && layer->isVisible() && !layer->isClosing())
                return layer->card();
        }
        return nullptr;
    }

    void addTarget(std::vector<Target>& into, QWidget* widget, QPoint at, const QString& what)
    {
        if (widget->rect().contains(at) && reaches(widget, at))
            into.push_back({widget, at, what});
    }

    // What could be clicked now, each at a point where a press reaches it.
    std::vector<Target> clickTargets()
    {
        std::vector<Target> targets;
        for (QWidget* window : actionableWindows()) {
            if (auto* menu = qobject_cast<QMenu*>(window)) {
                for (QAction* action : menu->actions()) {
                    if (action->isVisible() && action->isEnabled() && !action->isSeparator() &&
                        !forbiddenWords(action->text().toLower()))
                        targets.push_back({menu, menu->actionGeometry(action).center(), u"menu entry \""_s + action->text() + u'"'});
                }
                continue;
            }
            // Beside the card of an open dialog or pop-up: a click there closes it.
            for (QObject* child : window->children()) {
                auto* host = qobject_cast<DialogHost*>(child);
                auto* layer = qobject_cast<PopupLayer*>(child);
                QWidget* card = host ? host->card() : layer ? layer->card() : nullptr;
                if (card && card->parentWidget()->isVisible())
                    addTarget(targets, card->parentWidget(), QPoint(4, 4), u"beside "_s + describe(card));
            }
            QList<QWidget*> widgets = window->findChildren<QWidget*>();
            widgets.prepend(window);
            for (QWidget* widget : widgets) {
                if (!widget->isVisible() || !widget->isEnabled())
                    continue;
                if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
                    addRows(targets, view);
                    continue;
                }
                if (auto* bar = qobject_cast<QTabBar*>(widget)) {
                    for (int i = 0; i < bar->count(); ++i)
                        addTarget(targets, bar, bar->tabRect(i).center(), u"tab \""_s + bar->tabText(i) + u'"');
                    continue;
                }
                if (auto* column = dynamic_cast<AppointmentColumn*>(widget)) {
                    for (const AppointmentColumn::Placed& placed : column->placed()) {
                        const QRect tile = column->tileRect(placed).toRect() & column->rect();
                        addTarget(targets, column, tile.center(), u"appointment tile on "_s + column->date().toIso8601String());
                    }
                }
                const bool clickable = qobject_cast<QAbstractButton*>(widget) ||
                                       qobject_cast<TimelineDayColumnBase*>(widget) ||
                                       qobject_cast<QLineEdit*>(widget) ||
                                       (widget->testAttribute(Qt::WA_SetCursor) &&
                                        widget->cursor().shape() == Qt::PointingHandCursor);
                if (!clickable)
                    continue;
                std::optional<QPoint> middle = shownMiddle(widget);
                if (!middle)
                    continue;
                if (qobject_cast<TimelineDayColumnBase*>(widget)) {
                    // Somewhere on the day, free time or not.
                    const QRect shown = widget->visibleRegion().boundingRect();
                    middle = QPoint(shown.left() + pick(std::max(1, shown.width())),
                                    shown.top() + pick(std::max(1, shown.height())));
                }
                if (forbidden(widget))
                    continue;
                addTarget(targets, widget, *middle, QString());
            }
        }
        return targets;
    }

    void addRows(std::vector<Target>& targets, QAbstractItemView* view)
    {
        QAbstractItemModel* model = view->model();
        QWidget* viewport = view->viewport();
        if (!model || !viewport->isVisible())
            return;
        const int rows = std::min(model->rowCount(), 60);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = model->index(row, 0);
            const QRect rect = view->visualRect(index) & viewport->rect();
            if (rect.isEmpty())
                continue;
            // Anywhere along the row: its cells may hold actions of their own.
            const QPoint at(rect.left() + pick(std::max(1, viewport->width())), rect.center().y());
            addTarget(targets, viewport, at,
                      QString::fromLatin1(view->metaObject()->className()) + u" row "_s + QString::number(row) +
                          u" \""_s + index.data().toString().left(30) + u'"');
        }
    }

    std::vector<QWidget*> fields()
    {
        std::vector<QWidget*> found;
        for (QWidget* window : actionableWindows()) {
            for (QWidget* widget : window->findChildren<QWidget*>()) {
                const auto* line = qobject_cast<QLineEdit*>(widget);
                const auto* plain = qobject_cast<QPlainTextEdit*>(widget);
                const auto* rich = qobject_cast<QTextEdit*>(widget);
                const bool editable = (line && !line->isReadOnly()) || (plain && !plain->isReadOnly()) ||
                                      (rich && !rich->isReadOnly());
                if (!editable || !widget->isVisible() || !widget->isEnabled() || forbidden(widget))
                    continue;
                if (const std::optional<QPoint> middle = shownMiddle(widget); middle && reaches(widget, *middle))
                    found.push_back(widget);
            }
        }
        return found;
    }

    std::vector<QAbstractScrollArea*> scrollAreas()
    {
        std::vector<QAbstractScrollArea*> found;
        for (QWidget* window : actionableWindows()) {
            for (QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>()) {
                if (!area->isVisible() || area->verticalScrollBar()->maximum() <= 0)
                    continue;
                if (const std::optional<QPoint> middle = shownMiddle(area->viewport());
                    middle && reaches(area->viewport(), *middle))
                    found.push_back(area);
            }
        }
        return found;
    }

    void press(const Target& target, bool twice, Qt::MouseButton button = Qt::LeftButton)
    {
        QWidget* window = target.widget->window();
        const QPoint at = target.widget->mapTo(window, target.at);
        if (twice)
            QTest::mouseDClick(window->windowHandle(), button, {}, at);
        else
            QTest::mouseClick(window->windowHandle(), button, {}, at);
    }

    // A key goes to the focus widget of the window in front, as the keyboard's would.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget* window = QApplication::activePopupWidget();
        if (!window)
            window = QApplication::activeModalWidget();
        if (!window)
            window = world_.root.window();
        QWidget* receiver = window->focusWidget();
        if (!receiver || !receiver->isVisible())
            receiver = window;
        QTest::keyClick(receiver, key, modifiers);
    }

    QString routeName() const
    {
        PracticeApp* app = world_.practiceApp();
        if (!app)
            return u"(no practice app)"_s;
        const std::optional<PageRouteInfo> top = app->router().top();
        if (!top)
            return u"(empty stack)"_s;
        const QString tab = app->router().activeTab();
        return tab.isEmpty() ? top->name : top->name + u'/' + tab;
    }

    bool overlayOpen() const
    {
        return topCard() || QApplication::activePopupWidget() || QApplication::activeModalWidget();
    }

    // One step; what it did, for the log.
    QString takeStep()
    {
        // A question about something never taken is turned down.
        if (QWidget* card = topCard(); card && forbidden(card)) {
            key(Qt::Key_Escape);
            return u"Escape on a dialog about "_s + describe(card);
        }
        const int roll = pick(100);
        if (roll < 58) {
            const std::vector<Target> targets = clickTargets();
            if (targets.empty()) {
                QStringList windows;
                for (QWidget* window : actionableWindows())
                    windows << describe(window);
                key(Qt::Key_Escape);
                return u"Escape (nothing to click in "_s + windows.join(u", "_s) + u')';
            }
            Target target = targets[std::size_t(pick(int(targets.size())))];
            if (target.what.isEmpty())
                target.what = describe(target.widget);
            const int how = pick(100);
            const QString where = u" at "_s + routeName();
            if (how < 4) {
                press(target, false, Qt::RightButton);
                return u"right-click "_s + target.what + where;
            }
            if (how < 10) {
                press(target, true);
                return u"double-click "_s + target.what + where;
            }
            press(target, false);
            return u"click "_s + target.what + where;
        }
        if (roll < 72) {
            const std::vector<QWidget*> editable = fields();
            if (editable.empty()) {
                key(Qt::Key_Tab);
                return u"Tab (no field)"_s;
            }
            QWidget* field = editable[std::size_t(pick(int(editable.size())))];
            const QString what = describe(field);
            const std::optional<QPoint> middle = shownMiddle(field);
            const QPointer<QWidget> alive(field);
            press({field, middle.value_or(field->rect().center()), what}, false);
            if (!alive || !alive->isVisible())
                return u"click into "_s + what + u" (gone at once)"_s;
            const bool clear = chance(30);
            if (clear) {
                QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
                if (alive)
                    QTest::keyClick(field, Qt::Key_Backspace);
            }
            const QString text = kTexts[pick(int(kTexts.size()))];
            // Key by key: a key may take the field away. Qt's key codes of Latin-1 letters are their upper
            // case (QTest's own table knows ASCII only).
            for (const QChar letter : text) {
                if (alive)
                    QTest::sendKeyEvent(QTest::Click, field, Qt::Key(letter.toUpper().unicode()), QString(letter), {});
            }
            return (clear ? u"clear and type \""_s : u"type \""_s) + text + u"\" into "_s + what + u" at "_s + routeName();
        }
        if (roll < 80) {
            key(Qt::Key_Escape);
            return u"Escape at "_s + routeName();
        }
        if (roll < 85) {
            key(Qt::Key_Return);
            return u"Enter at "_s + routeName();
        }
        if (roll < 91) {
            PracticeApp* app = world_.practiceApp();
            if (!app || overlayOpen()) {
                key(Qt::Key_Escape);
                return u"Escape (instead of back) at "_s + routeName();
            }
            const QString from = routeName();
            const bool popped = app->router().maybePop();
            return u"back from "_s + from + (popped ? QString() : u" (stays)"_s);
        }
        if (roll < 97) {
            const std::vector<QAbstractScrollArea*> areas = scrollAreas();
            if (areas.empty())
                return u"no scrolling anywhere"_s;
            QAbstractScrollArea* area = areas[std::size_t(pick(int(areas.size())))];
            const QPoint at = *shownMiddle(area->viewport());
            const int notches = (pick(2) ? 1 : -1) * (1 + pick(5));
            QWheelEvent wheel(QPointF(at), QPointF(area->viewport()->mapToGlobal(at)), QPoint(), QPoint(0, -120 * notches),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(area->viewport(), &wheel);
            return u"wheel "_s + QString::number(notches) + u" over "_s + describe(area) + u" at "_s + routeName();
        }
        static const QList<QSize> sizes = {{1024, 700}, {1280, 800}, {1366, 768}, {1440, 900}, {1600, 1000}, {1920, 1080}};
        const QSize size = sizes[pick(int(sizes.size()))];
        world_.root.resize(size);
        return u"window "_s + QString::number(size.width()) + u'x' + QString::number(size.height());
    }

    void remember(const QString& action)
    {
        // The time since the walk began tells a step that took long from one that never ended.
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - born_);
        const QString line = u"[monkey %1 %2s] %3"_s.arg(step_, 4, 10, QChar(u'0'))
                                 .arg(double(elapsed.count()) / 1000.0, 0, 'f', 1)
                                 .arg(action);
        std::fprintf(stderr, "%s\n", line.toUtf8().constData());
        trail_.push_back(line);
        if (trail_.size() > 15)
            trail_.pop_front();
    }

    // Whether the step called a server function that the embedded backend does not offer: the program then
    // answers in its own words, such as "E-Mails konnten nicht gesendet werden.".
    bool calledWhatIsNotOffered()
    {
        for (const LoggedRequest& request : world_.backend->controls().requests()) {
            if (request.kind == RequestKind::ServerFunction && unavailableFunctionMessage(request.target))
                return true;
        }
        return false;
    }

    std::optional<QString> faultSince()
    {
        static const QStringList notOffered = notOfferedHere();
        const QStringList& lines = log_.lines();
        const bool refusedHere = calledWhatIsNotOffered();
        std::optional<QString> fault;
        for (; read_ < lines.size() && !fault; ++read_) {
            const QString& line = lines[read_];
            if (!line.contains(u"❌"_s))
                continue;
            const bool answer = refusedHere || answersInput(line) ||
                                std::any_of(notOffered.begin(), notOffered.end(),
                                            [&](const QString& text) { return line.contains(text); });
            if (answer)
                ++expected_;
            else
                fault = u"a \"❌\" line: "_s + line;
        }
        if (!fault) {
            const QStringList negative = qt_.take(u"Negative size"_s);
            if (!negative.isEmpty())
                fault = u"Qt warns: "_s + negative.join(u" | "_s);
        }
        if (!fault && world_.practiceApp() && routeName().startsWith(u"LoginRoute"_s))
            fault = u"the session ended"_s;
        if (!fault)
            return std::nullopt;
        return *fault + u"\nat step "_s + QString::number(step_) + u"; the last steps:\n"_s + QStringList(trail_.begin(), trail_.end()).join(u'\n');
    }

    void noteWhereWeAre()
    {
        if (world_.practiceApp())
            places_.insert(routeName());
    }

    void cancelSystemDialogs()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (!dialog || !dialog->isVisible() || !(qobject_cast<QFileDialog*>(dialog) || dialog->inherits("QAbstractPrintDialog")))
                continue;
            cancelled_.append(QString::fromLatin1(dialog->metaObject()->className()) + u" \""_s + dialog->windowTitle() +
                              u"\" at step "_s + QString::number(step_));
            std::fprintf(stderr, "[monkey] cancelled %s\n", cancelled_.last().toUtf8().constData());
            dialog->reject();
        }
    }

    DemoPracticeProgram& world_;
    std::mt19937_64 random_;
    DevLogCapture log_;
    lumrik::test::QtMessages qt_;
    QTimer closer_;
    qsizetype read_ = 0;
    int step_ = 0;
    int taken_ = 0;
    int expected_ = 0;
    std::deque<QString> trail_;
    const std::chrono::steady_clock::time_point born_ = std::chrono::steady_clock::now();
    std::set<QString> places_;
    QStringList cancelled_;
};

quint64 seedOfThisRun()
{
    bool given = false;
    const quint64 seed = qEnvironmentVariable("LUMRIK_MONKEY_SEED").toULongLong(&given);
    return given ? seed : std::random_device{}();
}

TEST(MonkeyProgram, ARandomWalkFromTheCalendarEndsWithoutAFault)
{
    if (QGuiApplication::platformName() != u"offscreen"_s)
        GTEST_SKIP() << "the walk follows links, which another platform would open in the browser";
    const quint64 seed = seedOfThisRun();
    std::fprintf(stderr, "[monkey] seed %llu (LUMRIK_MONKEY_SEED=%llu takes this walk again)\n",
                 static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
    RecordProperty("seed", std::to_string(seed));

    std::optional<QString> fault;
    {
        DemoPracticeProgram world;
        world.auditAtEnd = false;
        getIt().registerSingleton<FilePicker>(std::make_shared<NothingPicked>());
        getIt().registerSingleton<CameraViewSource>(std::make_shared<CameraViewSource>(standInCamera()));
        ASSERT_TRUE(world.openTab(u"Termine"_s));
        ASSERT_NE(world.shown<CalendarScreen>(), nullptr);

        Monkey monkey(world, seed);
        const auto started = std::chrono::steady_clock::now();
        fault = monkey.walk(kSteps, kTimeLimit);
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
        std::fprintf(stderr, "[monkey] seed %llu: %d steps in %llds, %d expected answers, %zu places: %s\n",
                     static_cast<unsigned long long>(seed), monkey.taken(), static_cast<long long>(seconds.count()),
                     monkey.expectedAnswers(), monkey.places().size(),
                     QStringList(monkey.places().begin(), monkey.places().end()).join(u", "_s).toUtf8().constData());
        // A walk that never left the calendar would prove nothing.
        EXPECT_GE(monkey.places().size(), 4u) << "seed " << seed;
        // Marks the program's closing, so that a run that hangs there says so.
        std::fprintf(stderr, "[monkey] closing the program\n");
    }
    std::fprintf(stderr, "[monkey] program closed\n");
    ASSERT_FALSE(fault) << "seed " << seed << ": " << fault->toStdString();
}

} // namespace monkey_program_test
