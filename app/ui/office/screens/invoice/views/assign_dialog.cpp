/*
 * Shows a modal-style card with a search field over a scrollable body that the caller's builder
 * supplies, and sizes it to the surrounding window. showAssignDialog hands a factory to showDialog
 * and waits for the result; the factory makes the card, whose constructor builds the body once and
 * builds it again on each change of the view model. Both buttons and closeAssignDialogs end in
 * dismiss, which fires the close callback, and that in turn completes the awaited dialog with no
 * value.
 */
#include "app/ui/office/screens/invoice/views/assign_dialog.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/ui/shared/main/view_model_base.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

AssignDialogContent::AssignDialogContent(QString title, ViewModelBase* listenable, std::shared_ptr<TextController> search,
                                         ContentBuilder content, std::function<void()> close, QWidget* parent)
    : DialogCard(ThemeHelpers::primaryColor(), parent), build_(std::move(content)), close_(std::move(close))
{
    setObjectName(u"assignDialog"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    column->addWidget(new TextTitleLarge(title, {.textAlign = Qt::AlignHCenter}, this));

    column->addWidget(new FieldOutlinedSearch({.controller = std::move(search)}, this));
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    auto* inner = new QWidget;
    body_ = new QVBoxLayout(inner);
    body_->setContentsMargins(0, 0, 0, 0);
    scroll_->setWidget(inner);
    // setWidget turns the fill on; the rows stand on the dialog's own colour.
    inner->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(new ButtonOutlined(u"Schließen"_s, {.onPressed = [this] { dismiss(); }}));
    buttons->addWidget(new ButtonPrimary(u"OK"_s, {.onPressed = [this] { dismiss(); }}));
    column->addLayout(buttons);

    rebuild();
    // The first body is built above without waiting for a signal, so a null view model still gives
    // a filled dialog that simply never refreshes. With this as the context object, Qt drops the
    // connection when the dialog dies.
    if (listenable)
        connect(listenable, &ViewModelBase::changed, this, [this] { rebuild(); });
}

int AssignDialogContent::contentWidth(int windowWidth)
{
    return std::min(kMaxContentWidth, windowWidth * 9 / 10);
}

int AssignDialogContent::maxContentHeight(int windowHeight)
{
    return windowHeight * 7 / 10;
}

void AssignDialogContent::dismiss()
{
    // The callback is moved out before it runs, so a second click or a nested call finds it empty
    // and does nothing. The local also keeps the callable alive should closing destroy the dialog.
    if (const auto close = std::exchange(close_, {}))
        close();
}

void AssignDialogContent::showEvent(QShowEvent* event)
{
    // The constructor's fit may have run before the card sat in its final window, so the size is
    // worked out again here.
    fit();
    DialogCard::showEvent(event);
}

void AssignDialogContent::rebuild()
{
    // The old content may be the sender of the tap that led here: it goes once the event is done.
    if (content_) {
        // deleteLater leaves the old widget in the layout for a while; hidden, it takes no room
        // beside its successor.
        content_->hide();
        content_->deleteLater();
    }
    content_ = build_ ? build_() : nullptr;
    if (content_)
        body_->addWidget(content_);
    fit();
}

void AssignDialogContent::fit()
{
    const QWidget* win = window();
    // While the card is its own window, its width would feed back into itself, so fixed fallbacks
    // stand in. The 32 added below is the column's left and right margin: a window 800 wide gives
    // 720, then 752.
    const int width = contentWidth(win && win != this ? win->width() : kMaxContentWidth * 10 / 9);
    setFixedWidth(width + 32);
    const int limit = maxContentHeight(win && win != this ? win->height() : 800);
    const int wanted = content_ ? content_->sizeHint().height() : 0;
    // std::clamp needs an upper bound no lower than the lower one. A window 100 high gives a limit
    // of 70, which the inner max lifts to 80.
    scroll_->setFixedHeight(std::clamp(wanted, 80, std::max(80, limit)));
}

QCoro::Task<void> showAssignDialog(QWidget* context, ViewModelBase* listenable, std::shared_ptr<TextController> search,
                                   AssignDialogContent::ContentBuilder content, QString title)
{
    // The factory may run after the view model is gone; the guard then yields null, which the
    // constructor accepts.
    QPointer<ViewModelBase> guard(listenable);
    std::function<QWidget*(DialogClose<bool>)> build = [guard, search = std::move(search), content = std::move(content),
                                                         title = std::move(title)](DialogClose<bool> close) -> QWidget* {
        return new AssignDialogContent(title, guard.data(), search, content, [close] { close(std::nullopt); });
    };
    QCoro::Task<std::optional<bool>> shown = showDialog<bool>(context, std::move(build));
    co_await shown;
}

void closeAssignDialogs(QWidget* context)
{
    if (!context || !context->window())
        return;
    for (AssignDialogContent* dialog : context->window()->findChildren<AssignDialogContent*>())
        dialog->dismiss();
}
