#pragma once

// What the pages of the patient questionnaire share: how they move through the router (injectable, so a
// test records the routes), the page title with the progress, the frame with "Abbrechen" and the primary
// action, the refusal of back navigation and the cancel question.

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "platform/async/life_guard.h"

class DetailScreen;
class QWidget;
class SalutationService;
struct Patient;

struct QuestionnaireNavigation {
    // Opens a step on top; its result when it is popped.
    std::function<QCoro::Task<std::optional<QVariant>>(QWidget* context, PageRouteInfo route)> push;
    // Closes the page of `context` with `result`; with `next`, opens that route after it. The page may be
    // gone when this returns.
    std::function<void(QWidget* context, std::optional<QVariant> result, std::optional<PageRouteInfo> next)> close;

    // Through the router of the page.
    static QuestionnaireNavigation router();
};

// A step finished the flow only with true; false, none or anything else is a cancelled flow.
bool isFinishedResult(const std::optional<QVariant>& result);

// "2/3  Erika Muster": the page's place, the number of pages, two blanks and the patient's name.
QString questionnaireTitle(int page, int pages, const Patient& patient);

// The page's router refuses every back navigation (Escape, a crumb) while the page is on top. Called when
// the page is built: the router is looked up at its first show, when the page has its place.
void refuseBackNavigation(QWidget* page);

// "Fragebogen abbrechen"; true for "Ja, abbrechen".
QCoro::Task<bool> confirmQuestionnaireCancel(QWidget* context, const SalutationService* salutation);

// A page's frame: no back button and no background picture, "Abbrechen" and the primary action in the
// bottom bar.
struct QuestionnaireFrame {
    QString id;
    QString title;
    QWidget* body = nullptr;
    // Shown in place of the title text when set.
    QWidget* titleWidget = nullptr;
    QString primaryLabel;
    Symbol primaryIcon;
    std::function<QCoro::Task<void>()> onPrimary;
    std::function<QCoro::Task<void>()> onCancel;
};

// The frame, filling `page`; its actions start only while `alive` holds. The page refuses back navigation.
DetailScreen* addQuestionnaireFrame(QWidget* page, LifeGuard::Token alive, QuestionnaireFrame frame);

// "Abbrechen": asks through `confirm`; on yes, while the page lives, runs `lock` and closes the page.
QCoro::Task<void> cancelQuestionnairePage(QWidget* page, LifeGuard::Token alive,
                                          std::function<QCoro::Task<bool>(QWidget* context)> confirm,
                                          std::function<void()> lock, QuestionnaireNavigation navigation);
