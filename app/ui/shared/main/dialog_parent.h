#pragma once

#include <functional>
#include <memory>

#include <QPointer>
#include <QString>
#include <QWidget>

class ToastService;

// Where the user is: the page the router shows now, the parent for toasts and dialogs of work that runs
// outside any screen. There is none before the first page is built, and none once that page is gone:
// callers check current() before using it.
class DialogParent {
public:
    static DialogParent& global();

    // Set by the router whenever it shows a route.
    void setCurrent(QWidget* page) { page_ = page; }
    // Null before the first screen and after the widget was destroyed ("not mounted").
    QWidget* current() const { return page_.data(); }

private:
    QPointer<QWidget> page_;
};

// Shows a message as a warning toast over the current page of `parent`; nothing when there is none (work
// outside any screen, such as a background load, tells the user only where the user is).
std::function<void(const QString& message)> warningOnCurrentPage(std::shared_ptr<ToastService> toasts,
                                                                  DialogParent& parent = DialogParent::global());
