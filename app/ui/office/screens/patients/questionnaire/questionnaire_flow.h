#pragma once

// What the pages of the patient questionnaire share: how they move through the router (injectable, so a
// test records the routes), the page title with the progress, the refusal of back navigation and the
// cancel question.

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include "app/ui/office/navigation/page_route_info.h"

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

// The page's router refuses every back navigation (Escape, a crumb) while the page is on top.
void refuseBackNavigation(QWidget* page);

// "Fragebogen abbrechen"; true for "Ja, abbrechen".
QCoro::Task<bool> confirmQuestionnaireCancel(QWidget* context, const SalutationService* salutation);
