#pragma once

// The page of a signed-in user whose session names no practice: what to do about it, and sign-out.

#include <functional>
#include <memory>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/ui/shared/main/view_model_base.h"

class NoOfficeViewModel final : public ViewModelBase {
    Q_OBJECT
public:
    using SignOut = std::function<QCoro::Task<void>()>;

    // `signOut`: the application's sign-out (all sessions).
    NoOfficeViewModel(SignOut signOut, std::shared_ptr<ToastService> toasts, QObject* parent = nullptr);

    // Signs out while the page it serves is shown.
    QCoro::Task<void> logout();

private:
    SignOut signOut_;
};

class NoOfficeScreen final : public QWidget {
    Q_OBJECT
public:
    // The maker's web site named on the page.
    static inline const QString kContactAddress = QStringLiteral("www.lumrik.de");

    // `practiceServer`: the practice's own server, where its administration makes the accounts; the page sends
    // the user there rather than to the maker.
    NoOfficeScreen(NoOfficeViewModel::SignOut signOut, std::shared_ptr<ToastService> toasts, bool practiceServer = false,
                   QWidget* parent = nullptr);
    ~NoOfficeScreen() override;

    NoOfficeViewModel& viewModel() const { return *viewModel_; }

private:
    NoOfficeViewModel* viewModel_;
};
