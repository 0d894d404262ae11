#pragma once

// The sign-in page: renders LoginViewModel's card (link request, password, sending, link sent,
// registration sent) on the frame of the sign-in pages. On a practice's own server only the password card
// shows, without registration and mailed links.
//
// "E-Mail öffnen" with the embedded backend (an outbox is given) opens the local outbox: its mails with
// recipient, subject and time, each with "Link öffnen", which signs in with that mail's link. With a
// hosted backend it hands an empty "mailto:" address to the system; when nothing takes it, an alert says
// that no mail program was found.

#include <functional>
#include <memory>
#include <vector>

#include "app/ui/office/screens/login/auth_page_frame.h"
#include "app/ui/office/screens/login/login_view_model.h"
#include "platform/async/life_guard.h"
#include "platform/backend/local_outbox.h"
#include "platform/launch/url_launcher.h"
#include "platform/time/scheduler.h"

class FieldText;

class LoginScreen final : public AuthPageFrame {
    Q_OBJECT
public:
    struct Dependencies {
        UrlLauncher* urls = &UrlLauncher::system();
        // The embedded backend's outbox; empty with a hosted backend.
        std::function<std::vector<OutboxMail>()> outbox;
        const Clock* clock = &Clock::system();
        Scheduler* scheduler = &Scheduler::system();
    };

    LoginScreen(std::shared_ptr<LoginViewModel> viewModel, Dependencies dependencies, QWidget* parent = nullptr);
    ~LoginScreen() override;

    LoginViewModel& viewModel() const { return *viewModel_; }
    // The "E-Mail öffnen" action.
    void openMailApp();

private:
    struct Shape {
        LoginScreenState screenState;
        bool tester;
        bool authBusy;
        std::optional<QString> shownError;
        std::optional<DateTime> cooldown;
        bool operator==(const Shape&) const = default;
    };

    void render();
    void build();
    // The card of a backend whose administration makes the accounts: address, password, sign-in.
    void buildPasswordOnly();
    FieldText* addEmailField();
    FieldText* addPasswordField();
    void addErrorLine();
    QWidget* cooldownButtons(std::function<void(QVBoxLayout*, bool)> addButtons, bool withHint = true);
    QWidget* cooldownHint(std::chrono::microseconds remaining);
    void showOutbox();
    QCoro::Task<void> openFromOutbox(std::vector<OutboxMail> mails);

    std::shared_ptr<LoginViewModel> viewModel_;
    Dependencies dependencies_;
    std::optional<Shape> shape_;
    // Built once, kept through every change of the card.
    FieldText* email_ = nullptr;
    FieldText* password_ = nullptr;
    LifeGuard life_;
};
