#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include <QObject>
#include <QPointer>

#include "app/data/services/notify/toast_service.h"
#include "platform/async/life_guard.h"
#include "platform/reactive/stream.h"
#include "platform/reactive/subscription.h"

class QWidget;

// The untyped part of every view model: the change notification screens re-render on, the busy flag, the
// subscriptions taken with listenTo, and the one context a view model has of the screen: its toast service
// and the dialog parent the screen hands over. StateViewModel<S> adds the state.
//
// Decided: a view model never includes a widget header. Toasts and dialogs need a widget to appear over;
// the screen hands itself over as a weak pointer, so work that ends after the screen went tells nobody.
// Dialogs themselves go through prompt interfaces the factory fills with the kit.
class ViewModelBase : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed)
public:
    ~ViewModelBase() override;

    bool isBusy() const { return busy_; }
    // Sets the flag and notifies.
    void setBusy(bool busy);

    bool isDisposed() const { return disposed_; }
    // Cancels every subscription taken with listenTo, in the order taken, then stops notifying for good.
    // A second call does nothing.
    void dispose();

    // The screen showing this view model: toasts and dialogs appear over it. Null until a screen hands
    // itself over and again once that screen is destroyed.
    void setDialogParent(QWidget* parent);
    QWidget* dialogParent() const;
    bool hasDialogParent() const { return !dialogParent_.isNull(); }
    // True while that screen is on view: a toast over a hidden screen would appear nowhere.
    bool dialogParentShown() const;
    QPointer<QWidget> dialogParentPointer() const { return dialogParent_; }

    // Subscribes and keeps the subscription until dispose(); each call adds one. Without `onError`, an error
    // event goes to the uncaught-error handler and the subscription stays. After dispose() nothing is
    // subscribed, so no event can arrive at a disposed view model.
    template<class T>
    void listenTo(const Stream<T>& stream, std::type_identity_t<std::function<void(const T&)>> onData,
                  std::function<void(std::exception_ptr)> onError = {})
    {
        if (disposed_)
            return;
        subscriptions_.push_back(stream.listen(std::move(onData), std::move(onError)));
    }

signals:
    // The view model notified its listeners: re-render from state() and isBusy(). Never after dispose().
    void changed();

protected:
    explicit ViewModelBase(std::shared_ptr<ToastService> toastService, QObject* parent = nullptr);

    ToastService& toastService() const { return *toastService_; }
    // Emits changed() unless disposed.
    void notifyListeners();
    // Taken before a co_await; reads "gone" once this view model is destroyed: `if (!alive) co_return;`.
    LifeGuard::Token lifeToken() const { return life_.token(); }

private:
    LifeGuard life_;
    std::shared_ptr<ToastService> toastService_;
    QPointer<QWidget> dialogParent_;
    std::vector<Subscription> subscriptions_;
    bool busy_ = false;
    bool disposed_ = false;
};
