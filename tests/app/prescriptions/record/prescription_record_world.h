/*
 * Builds the prescription detail screen inside a test window and replaces the services it would
 * call with recorders and scripted answers. A test sets the width and answers first, then calls
 * `show`, which creates the view model, hands the screen its services and settles both. What the
 * screen does afterwards ends up in the lists and counters of the world, where the test reads it.
 */
#pragma once

// The prescription record's screen and overview on the view-model world: the screen in a shown window of
// a chosen width, navigation recorded instead of followed, questions answered by the test.

#include <memory>

#include <QLineEdit>

#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_screen.h"
#include "tests/app/patients/detail/prescription_detail_world.h"
#include "tests/app/views/kit_support.h"

namespace prescription_test {

struct RecordWorld : DetailWorld {
    // Holds navigation in call order: a pushed route by its name, a replacement as "replace:" plus
    // the name, and leaving the page as "left".
    std::vector<QString> routes;
    int discardAsked = 0;
    bool discardAnswer = true;
    std::vector<PrescriptionConfirmQuestion> questions;
    bool questionAnswer = true;
    int width = 1400;
    // Declared after the recorders and `width`, which the screen's services reach through `this`,
    // so the window is destroyed before them.
    std::unique_ptr<lumrik::test::KitWindow> window;
    // Changes the page's services before the page is built (booking, the waitlist).
    std::function<void(PrescriptionDetailScreen::Services&)> adjustServices;

    std::shared_ptr<PrescriptionDetailViewModel> model(std::optional<PrescriptionWithDetails> prescription,
                                                       PrescriptionDetailViewModel::Options options = {})
    {
        return std::make_shared<PrescriptionDetailViewModel>(dependencies(), miaWithDetails(), std::move(prescription),
                                                             std::move(options));
    }

    // Static with the world as a parameter, because a coroutine keeps its parameters in its frame,
    // whereas the captures of a lambda live only as long as the lambda.
    static QCoro::Task<bool> scriptedDiscard(RecordWorld* world, std::function<void()> onDiscard)
    {
        ++world->discardAsked;
        // The callback runs before the answer is returned, and only on a yes; an empty callback is
        // skipped.
        if (world->discardAnswer && onDiscard)
            onDiscard();
        co_return world->discardAnswer;
    }

    static QCoro::Task<bool> scriptedQuestion(RecordWorld* world, PrescriptionConfirmQuestion question)
    {
        world->questions.push_back(question);
        co_return world->questionAnswer;
    }

    PrescriptionDetailScreen::Services services()
    {
        PrescriptionDetailScreen::Services services{
            .navigate = [this](QWidget*, PageRouteInfo route) { routes.push_back(route.name); },
            .replace = [this](QWidget*, PageRouteInfo route) { routes.push_back(u"replace:"_s + route.name); },
            .ask = [this](QWidget*, PrescriptionConfirmQuestion question) { return scriptedQuestion(this, question); },
            .confirmDiscard = [this](QWidget*, std::function<void()> onDiscard) {
                return scriptedDiscard(this, std::move(onDiscard));
            },
            .leave = [this](QWidget*) { routes.push_back(u"left"_s); },
            .screenWidth = [this] { return width; },
            .scheduler = &scheduler,
        };
        // Runs last, so a test can override any of the scripted services above as well as add new
        // ones.
        if (adjustServices)
            adjustServices(services);
        return services;
    }

    // The screen shown in a window `width` wide.
    PrescriptionDetailScreen* show(std::optional<PrescriptionWithDetails> prescription,
                                   PrescriptionDetailRouteArgs args = {}, PrescriptionDetailViewModel::Options options = {})
    {
        // The window takes `width` once, here, while the `screenWidth` service reads it at each
        // call. A second `show` replaces the window of the first.
        window = std::make_unique<lumrik::test::KitWindow>(width, 900);
        auto* screen = window->add(new PrescriptionDetailScreen(model(std::move(prescription), std::move(options)),
                                                                std::move(args), services()));
        window->show();
        QApplication::setActiveWindow(&window->window);
        settleScreen();
        return screen;
    }

    void settleScreen()
    {
        settleAll();
        lumrik::test::KitWindow::settle();
        settleAll();
    }
};

// The shown line edit of the input named for `field` inside `root`.
inline QLineEdit* inputOf(QWidget* root, PrescriptionFormField field)
{
    // Inputs of that name without a line edit are passed over; a null result means none had one.
    for (FieldText* input : root->findChildren<FieldText*>(prescription_cards::fieldName(field))) {
        if (input->lineEdit())
            return input->lineEdit();
    }
    return nullptr;
}

} // namespace prescription_test
