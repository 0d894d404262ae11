#pragma once

#include <optional>

#include <QString>

#include "platform/values/row.h"

// One e-mail template of the practice (backend table "email_templates"; not encrypted): a title, a stable
// identifier and a text with placeholders in double braces.
struct EmailTemplate {
    std::optional<qint64> id;
    qint64 officeId = 0;
    QString identifier;
    QString title;
    QString body;
    bool deleted = false;

    // Keep-on-null; the template editor passes both.
    struct Changes {
        std::optional<QString> body;
        std::optional<QString> title;
    };

    // A missing identifier comes from the title (EmailTemplateDefaults::identifierForTitle). Throws
    // RowReadError without office_id or body, or on a value of the wrong kind.
    static EmailTemplate fromJson(const Row& row);
    // Keys in field order, "id" included.
    Row toJson() const;
    EmailTemplate copyWith(const Changes& changes) const;
};
