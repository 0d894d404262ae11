/*
 * Moves the questionnaire's pages through the app router and puts a page into its common frame.
 * addQuestionnaireFrame lays out the DetailScreen, ties both button callbacks to the page's life
 * token and hangs helper objects on the page that end with it. A cancel goes from the question to
 * the lock and then to the navigation's close, which pops without a result; isFinishedResult reads
 * such a missing result as a cancelled flow. The question is awaited, so the page can be gone by
 * the time the answer arrives.
 */
#include "app/ui/office/screens/patients/questionnaire/questionnaire_flow.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include "app/data/entities/patient.h"
#include "app/data/services/patients/salutation_service.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/shared/main/one_time_hint_gate.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

// Sets the router's refusal at the page's first show, then goes.
class BackRefusal final : public QObject {
public:
    // The page is the parent, so a page that is destroyed without ever being shown takes this
    // object with it.
    explicit BackRefusal(QWidget* page) : QObject(page), page_(page) { page->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == page_ && event->type() == QEvent::Show) {
            // The filter goes first: deleteLater only takes effect back in the event loop, and a
            // second show before that must not set the hook again. A plain delete would destroy
            // the object inside its own eventFilter.
            page_->removeEventFilter(this);
            if (AppRouter* router = AppRouter::of(page_))
                router->setPopHook(page_, [] { return false; });
            deleteLater();
        }
        // False lets the show event go on to the page.
        return false;
    }

private:
    QWidget* page_;
};

// Keeps one-time hints back while a page of the questionnaire lives: the patient holds the device.
class HintHold final : public QObject {
public:
    explicit HintHold(QObject* page) : QObject(page) {}

private:
    OneTimeHintGate::Hold hold_;
};

} // namespace

QuestionnaireNavigation QuestionnaireNavigation::router()
{
    QuestionnaireNavigation navigation;
    navigation.push = [](QWidget* context, PageRouteInfo route) -> QCoro::Task<std::optional<QVariant>> {
        AppRouter* router = AppRouter::of(context);
        // Without a router the caller still gets a task it can await, one that ends with no
        // result. The inner lambda captures nothing, so its coroutine does not depend on the
        // temporary closure.
        if (!router)
            return []() -> QCoro::Task<std::optional<QVariant>> { co_return std::nullopt; }();
        return router->push(std::move(route));
    };
    navigation.close = [](QWidget* context, std::optional<QVariant> result, std::optional<PageRouteInfo> next) {
        // A QPointer, because the pop below may take the router down too; it then reads as null
        // and the next route is skipped.
        const QPointer<AppRouter> router = AppRouter::of(context);
        if (!router)
            return;
        // Only the page itself: a page that is no longer on top is left where it is.
        if (router->topPage() == context || (context && context->isAncestorOf(router->topPage())))
            router->pop(std::move(result));
        // The next route opens even when the pop was skipped because the page was not on top. Its
        // result is not awaited, and `context` may be gone by now, so it is not used here.
        if (next && router)
            detach(router->push(std::move(*next)));
    };
    return navigation;
}

bool isFinishedResult(const std::optional<QVariant>& result)
{
    // The type is checked before the value because toBool also converts: a QVariant holding the
    // int 1 would give true there, but counts as not finished here.
    return result && result->typeId() == QMetaType::Bool && result->toBool();
}

QString questionnaireTitle(int page, int pages, const Patient& patient)
{
    return QString::number(page) + u'/' + QString::number(pages) + u"  "_s + patient.firstName + u' '
           + patient.lastName;
}

void refuseBackNavigation(QWidget* page)
{
    new BackRefusal(page);
}

QCoro::Task<bool> confirmQuestionnaireCancel(QWidget* context, const SalutationService* salutation)
{
    const QString informal = u"Möchtest du den Fragebogen wirklich abbrechen? Alle Eingaben werden verworfen."_s;
    const QString formal = u"Möchten Sie den Fragebogen wirklich abbrechen? Alle Eingaben werden verworfen."_s;
    DialogAlert::Options options;
    options.title = u"Fragebogen abbrechen"_s;
    // The pointer is read before the first co_await, so the service need not live until the dialog
    // is answered. Without a service the informal text is used.
    options.message = salutation ? salutation->pick(informal, formal) : informal;
    options.primaryLabel = u"Ja, abbrechen"_s;
    options.cancelLabel = u"Weitermachen"_s;
    options.destructive = true;
    QCoro::Task<std::optional<bool>> asking = DialogAlert::show(context, std::move(options));
    const std::optional<bool> answer = co_await asking;
    // A dialog that ends without an answer counts as "do not cancel".
    co_return answer.value_or(false);
}

DetailScreen* addQuestionnaireFrame(QWidget* page, LifeGuard::Token alive, QuestionnaireFrame frame)
{
    DetailScreen::Options options;
    options.hideBackButton = true;
    options.backgroundIllustration = false;
    options.onBack = [] {};
    options.titleWidget = frame.titleWidget;
    // The handlers own the token and the callback. A click after the page's end finds the token
    // dead and starts nothing; an empty callback is skipped as well.
    options.a = {u"Abbrechen"_s,
                 [alive, cancel = std::move(frame.onCancel)] {
                     if (alive && cancel)
                         detach(cancel());
                 },
                 Symbols::close,
                 {}};
    options.primary = {frame.primaryLabel,
                       [alive, primary = std::move(frame.onPrimary)] {
                           if (alive && primary)
                               detach(primary());
                       },
                       frame.primaryIcon,
                       {}};
    auto* screen = new DetailScreen(frame.id, frame.title, frame.body, std::move(options));
    // The page must not have a layout yet, since Qt does not install a second one. Adding the
    // screen to this layout makes it a child of the page, which then owns it.
    auto* root = new QVBoxLayout(page);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(screen);
    refuseBackNavigation(page);
    new HintHold(page);
    return screen;
}

QCoro::Task<void> cancelQuestionnairePage(QWidget* page, LifeGuard::Token alive,
                                          std::function<QCoro::Task<bool>(QWidget* context)> confirm,
                                          std::function<void()> lock, QuestionnaireNavigation navigation)
{
    // Without a confirm function nothing can be asked, so the page stays open.
    if (!confirm)
        co_return;
    QCoro::Task<bool> asking = confirm(page);
    const bool cancel = co_await asking;
    // The page may have been destroyed while the question was open, so the token is checked before
    // `page` is used again.
    if (!alive || !cancel)
        co_return;
    // The lock runs while the page still stands, since closing may destroy it.
    if (lock)
        lock();
    if (navigation.close)
        navigation.close(page, std::nullopt, std::nullopt);
}
