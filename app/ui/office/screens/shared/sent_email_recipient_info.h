#pragma once

// One recipient of a sent e-mail as its list entry and detail page name it.

#include <optional>

#include <QString>

struct SentEmailRecipientInfo {
    QString name;
    QString email;
    // The patient's picture; none without one.
    std::optional<QString> imageUrl;
    bool operator==(const SentEmailRecipientInfo&) const = default;
};
