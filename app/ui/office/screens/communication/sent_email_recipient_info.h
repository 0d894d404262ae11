#pragma once

// One recipient of a sent e-mail as its detail page names it.

#include <QString>

struct SentEmailRecipientInfo {
    QString name;
    QString email;
    bool operator==(const SentEmailRecipientInfo&) const = default;
};
