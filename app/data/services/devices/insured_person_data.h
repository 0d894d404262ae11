#pragma once

#include <optional>

#include <QDate>
#include <QString>

// The insured person's master data as a health card carries it: personal data (names, birth date, gender,
// address, insurance number) and the insurer. Every field is absent when the card does not carry it or it
// is blank.
struct InsuredPersonData {
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> namePrefix;
    std::optional<QString> nameAddition;
    std::optional<QDate> birthDate;
    // The card's gender code as stored ("M", "W", "D", "X").
    std::optional<QString> gender;
    std::optional<QString> street;
    std::optional<QString> houseNumber;
    std::optional<QString> zipCode;
    std::optional<QString> city;
    std::optional<QString> countryCode;
    // The insured person's number (KVNR).
    std::optional<QString> insuranceNumber;
    std::optional<QString> insurerName;
    // The insurer's institution code.
    std::optional<QString> insurerId;
    std::optional<QString> insuredKind;
    std::optional<QDate> coverageStart;
    std::optional<QDate> coverageEnd;

    // Name prefix, given names, name addition and family name, blank ones left out, joined by single blanks.
    QString fullName() const;
    // Something to file a patient under: a family name or an insurance number that is not blank.
    bool isUsable() const;
    // Every field taken from `other` where it is present there, else from this value.
    InsuredPersonData mergeWith(const InsuredPersonData& other) const;
    // "InsuredPersonData(<full name>, KVNR: <number>, Kasse: <insurer>/<insurer id>)", absent values as null.
    QString toString() const;

    friend bool operator==(const InsuredPersonData&, const InsuredPersonData&) = default;
};
