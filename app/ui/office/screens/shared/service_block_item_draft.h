#pragma once

#include <optional>

#include <QString>

#include "app/data/billing/heilpraktiker/heilpraktiker_catalog_entry.h"

// One editable fee position of a service block or an appointment: the stored row's id (none while not
// stored), the schedule, the code, the name, the price and whether the code is billed as analogous.
struct ServiceBlockItemDraft {
    std::optional<qint64> id;
    QString type;
    QString code;
    QString name;
    qint64 priceCents = 0;
    bool isAnalog = false;

    struct Changes {
        std::optional<bool> isAnalog;
        std::optional<qint64> priceCents;
    };
    // Only the flag and the price change; an unset one keeps its value.
    ServiceBlockItemDraft copyWith(const Changes& changes) const
    {
        ServiceBlockItemDraft copy = *this;
        if (changes.isAnalog)
            copy.isAnalog = *changes.isAnalog;
        if (changes.priceCents)
            copy.priceCents = *changes.priceCents;
        return copy;
    }

    QString key() const { return heilpraktikerItemKey(type, code); }

    friend bool operator==(const ServiceBlockItemDraft&, const ServiceBlockItemDraft&) = default;
};
