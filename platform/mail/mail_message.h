#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One file sent along with a mail.
struct MailAttachment {
    QString fileName;
    QString contentType; // "application/pdf", "text/calendar; charset=utf-8", ...
    QByteArray data;
};

// One mail to one recipient. `from` and `to` are "Name <address>" or a bare address; the transport
// sanitises and encodes every header value itself.
struct MailMessage {
    QString from;
    QString to;
    QString subject;
    QString textBody;
    QString htmlBody;
    QList<MailAttachment> attachments;
};

// What became of one message: sent with the Message-ID it carried, or failed with a German text for the
// practice (never a password, never the server's raw dialogue).
struct MailOutcome {
    bool sent = false;
    QString messageId;
    QString error;
};
