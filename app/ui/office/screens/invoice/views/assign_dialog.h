#pragma once

// The assignment dialog the invoice and bank-booking details share: a title, the search field over the
// caller's search text and the caller's content under it, rebuilt whenever the caller's view model
// notifies. "OK" and "Schließen" only close it; the content acts on the selection itself.

#include <functional>
#include <memory>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include "app/ui/shared/views/dialogs/dialogs.h"

class QScrollArea;
class QVBoxLayout;
class TextController;
class ViewModelBase;

class AssignDialogContent final : public DialogCard {
    Q_OBJECT
public:
    static constexpr int kMaxContentWidth = 760;

    using ContentBuilder = std::function<QWidget*()>;

    AssignDialogContent(QString title, ViewModelBase* listenable, std::shared_ptr<TextController> search,
                        ContentBuilder content, std::function<void()> close = {}, QWidget* parent = nullptr);

    // 90 % of the window's width, at most 760; at most 70 % of its height.
    static int contentWidth(int windowWidth);
    static int maxContentHeight(int windowHeight);

    QWidget* content() const { return content_; }
    // Both buttons: closes the dialog once.
    void dismiss();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void fit();

    ContentBuilder build_;
    std::function<void()> close_;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QPointer<QWidget> content_;
};

// Closes the assignment dialogs shown over the window of `context` (after an assignment took effect).
void closeAssignDialogs(QWidget* context);

// Completes when the dialog closes.
QCoro::Task<void> showAssignDialog(QWidget* context, ViewModelBase* listenable, std::shared_ptr<TextController> search,
                                   AssignDialogContent::ContentBuilder content, QString title);
