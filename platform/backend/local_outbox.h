#pragma once

// The outbox of a backend that sends no mail: the embedded backend writes each mail it would have sent
// (a sign-in link, an invitation) into it, for the user to open on this machine. A screen asks a backend
// for this interface; a backend that sends its mails does not have it.

#include <vector>

#include <QString>

// A mail the backend would have sent.
struct OutboxMail {
    qint64 id = 0;
    QString recipient;
    QString subject;
    QString body;
    QString link;
    qint64 createdAtMicros = 0;
};

class LocalOutbox {
public:
    virtual ~LocalOutbox() = default;
    // Oldest first.
    virtual std::vector<OutboxMail> outbox() const = 0;
};
