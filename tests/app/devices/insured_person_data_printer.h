/*
 * GoogleTest finds these PrintTo overloads by argument-dependent lookup and uses them when a
 * comparison fails. They therefore stand in the global namespace, like the two types they print.
 */
#pragma once

// Readable GoogleTest output for the health-card values: every field, absent ones as "-".
#include <optional>
#include <ostream>

#include <QDate>
#include <QString>

#include "app/data/services/devices/insured_person_data.h"

inline void PrintTo(const QDate& value, std::ostream* os)
{
    *os << value.toString(Qt::ISODate).toStdString();
}

inline void PrintTo(const InsuredPersonData& data, std::ostream* os)
{
    // The quotes keep a present but blank value apart from an absent one: "" against -.
    const auto text = [](const std::optional<QString>& value) {
        return value ? '"' + value->toStdString() + '"' : std::string("-");
    };
    // A date that is present but invalid prints as nothing at all, since QDate then gives an empty
    // string; only an absent one prints as "-".
    const auto date = [](const std::optional<QDate>& value) {
        return value ? value->toString(Qt::ISODate).toStdString() : std::string("-");
    };
    *os << "{first " << text(data.firstName) << ", last " << text(data.lastName) << ", prefix " << text(data.namePrefix)
        << ", addition " << text(data.nameAddition) << ", born " << date(data.birthDate) << ", gender "
        << text(data.gender) << ", street " << text(data.street) << ' ' << text(data.houseNumber) << ", "
        << text(data.zipCode) << ' ' << text(data.city) << ' ' << text(data.countryCode) << ", KVNR "
        << text(data.insuranceNumber) << ", insurer " << text(data.insurerName) << '/' << text(data.insurerId)
        << ", kind " << text(data.insuredKind) << ", cover " << date(data.coverageStart) << ".."
        << date(data.coverageEnd) << '}';
}
