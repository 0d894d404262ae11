#pragma once

// The two ways of addressing a patient ("du" and "Sie"), the practice's policy, and the rules that resolve
// a patient's form from the policy and the patient's own choice. Every parser trims and lower-cases first;
// an unknown or empty text never fails, it falls back.
//
// Decided: the two vocabularies are small classes around an enum rather than bare enums, so that their
// parsers stay with them (Salutation::fromString) and the values still read as Salutation::formal and work
// in switch statements.

#include <optional>

#include <QString>

class Salutation {
public:
    enum Value { informal, formal };

    constexpr Salutation(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // "formal" -> formal; anything else, empty included -> informal.
    static Salutation fromString(const std::optional<QString>& text);
    // "formal" -> formal, "informal" -> informal, anything else -> none.
    static std::optional<Salutation> tryParse(const std::optional<QString>& text);

    // The stored text: "informal", "formal".
    QString name() const;

private:
    Value value_;
};

class SalutationPolicy {
public:
    enum Value { informal, formal, ask };

    constexpr SalutationPolicy(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // "formal" -> formal, "ask" -> ask; anything else, empty included -> informal.
    static SalutationPolicy fromString(const std::optional<QString>& text);
    // "informal", "formal", "ask" -> that policy; anything else -> none.
    static std::optional<SalutationPolicy> tryParse(const std::optional<QString>& text);

    // The stored text: "informal", "formal", "ask".
    QString name() const;

private:
    Value value_;
};

// The patient's own choice when it is a known one; otherwise formal only under the formal policy.
Salutation resolveSalutation(const std::optional<QString>& policyText, const std::optional<QString>& patientValue);

// The policy asks each patient and this patient has not chosen yet.
bool salutationQuestionPending(const std::optional<QString>& policyText, const std::optional<QString>& patientValue);
