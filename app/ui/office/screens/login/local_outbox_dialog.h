#pragma once

// "Lokaler Postausgang": the mails the embedded backend would have sent (newest first), each with its
// recipient, subject and time and a "Link öffnen" button. The embedded backend sends no mail, so this is
// where its sign-in, confirmation and password links are opened on this computer.

#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/backend/local_outbox.h"

class QWidget;

// Answers the link of the mail whose "Link öffnen" was pressed; none when the dialog was closed.
QCoro::Task<std::optional<QString>> pickOutboxLink(QWidget* context, std::vector<OutboxMail> mails);
