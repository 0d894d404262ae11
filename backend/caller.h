#pragma once

#include <optional>
#include <vector>

#include <QSet>
#include <QString>

#include "platform/backend/realtime_channel.h"
#include "platform/backend/table_request.h"
#include "platform/values/row.h"

// Who sends a request, as the embedded backend resolved it: the service (no row policy), a signed-in user
// with the practices it belongs to, or nobody.
struct Caller {
    bool service = false;
    std::optional<QString> userId;
    QString email;
    QSet<qint64> officeIds; // from the user's profile rows
    BackendHeaders headers; // keys in lower case

    bool isSignedIn() const { return userId.has_value(); }
    QString header(const QString& lowerCaseName) const { return headers.value(lowerCaseName); }

    static Caller serviceRole()
    {
        Caller caller;
        caller.service = true;
        return caller;
    }
};

// One committed change of a row, for the realtime feed.
struct RowChange {
    QString table;
    ChangeType type = ChangeType::Insert;
    Row newRow = Row::object();
    Row oldRow = Row::object();
    qint64 atMicros = 0;
};
using RowChanges = std::vector<RowChange>;
