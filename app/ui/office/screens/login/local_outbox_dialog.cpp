/*
 * Lists stored mails in a dialog and answers with the link of the one chosen. The builder given to
 * showDialog owns the mails and makes the content when it is called with the dialog's close
 * function. That function is the one way out for an answer: a mail's button calls it with its
 * link, the cancel button with none. Nothing is opened here; what happens with the link is up to
 * the caller.
 */
#include "app/ui/office/screens/login/local_outbox_dialog.h"

#include <algorithm>

#include <QDateTime>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

// An empty outbox still gives a list, with a line saying so. A mail without a link gets its texts
// but no button.
QWidget* mailList(const std::vector<OutboxMail>& mails, const DialogClose<QString>& close)
{
    auto* list = new QWidget;
    list->setObjectName(u"LocalOutboxList"_s);
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    if (mails.empty())
        layout->addWidget(new TextBodyMedium(u"Noch keine Mails."_s));
    // Walked from the back, as the newest mail is expected at the end of the vector.
    for (auto mail = mails.rbegin(); mail != mails.rend(); ++mail) {
        auto* row = new QWidget;
        row->setObjectName(u"LocalOutboxMail"_s);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new TextTitleSmall(mail->subject));
        // Microseconds are cut to milliseconds: 1500000 becomes 1500, one and a half seconds after
        // the epoch. The text is in local time.
        const QString when = QDateTime::fromMSecsSinceEpoch(mail->createdAtMicros / 1000).toString(u"dd.MM.yyyy HH:mm"_s);
        texts->addWidget(new TextBodySmall(mail->recipient + u" · "_s + when));
        rowLayout->addLayout(texts, 1);
        if (!mail->link.isEmpty()) {
            // Link and close function are copied into the button, so it does not depend on the
            // loop's mail or on the reference passed in.
            auto* open = new ButtonOutlined(u"Link öffnen"_s, {.onPressed = [close, link = mail->link] { close(link); }, .small = true});
            open->setObjectName(u"LocalOutboxOpenLink"_s);
            rowLayout->addWidget(open, 0, Qt::AlignVCenter);
        }
        layout->addWidget(row);
    }
    return list;
}

} // namespace

// The mails are taken by value and moved into the builder, so the caller's list need not live as
// long as the dialog.
QCoro::Task<std::optional<QString>> pickOutboxLink(QWidget* context, std::vector<OutboxMail> mails)
{
    // Not a coroutine itself: the builder is handed over whole, never a temporary inside a co_await.
    std::function<QWidget*(DialogClose<QString>)> build = [mails = std::move(mails)](DialogClose<QString> close) -> QWidget* {
        auto* dialog = new DialogAlertContent(DialogAlertContent::Options{
            .title = u"Lokaler Postausgang"_s,
            .content = mailList(mails, close),
            .cancelLabel = u"Schließen"_s,
            .onCancel = [close] { close(std::nullopt); },
            .showPrimary = false,
        });
        dialog->setObjectName(u"LocalOutboxDialog"_s);
        return dialog;
    };
    return showDialog<QString>(context, std::move(build));
}
