#pragma once

#include <vector>

#include <QString>

#include "platform/values/row.h"

// A locality the address lookup suggests for a postal code.
struct Locality {
    QString postalCode;
    QString name;

    // From an answer element: "postalCode" and "name" as text (a missing one is empty). Throws
    // FormatError when the element is not an object.
    static Locality fromJson(const Row& element);
    bool operator==(const Locality&) const = default;
};

// A street the address lookup suggests within a locality.
struct Street {
    QString name;

    // From an answer element: "name" as text. Throws FormatError when the element is not an object.
    static Street fromJson(const Row& element);
    bool operator==(const Street&) const = default;
};

// One suggestion per street name, the first of each name in answer order.
std::vector<Street> uniqueStreetNames(const std::vector<Street>& streets);
