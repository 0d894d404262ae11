#pragma once

// The values that cross a method channel, one alternative per kind the standard codec tells apart.
//
// Decided:
// - One integer kind (qint64). The wire form picks int32 or int64 by magnitude, as the other side's
//   integers are one type too; a reader never has to ask which of the two arrived.
// - Typed lists stay distinct from EncodableList: "bytes" and "a list of numbers" are different answers
//   to the device channels.
// - One map kind whose keys are values of their own. Maps keep insertion order, because the order is the
//   wire order (and so part of the byte-exact form); the usual string-keyed maps are served by the lookups
//   taking a QString. Equality compares entries in order.
// - The tag 5 ("large integer", written by other sides as hexadecimal text) reads as a QString.

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;

class EncodableMap {
public:
    using Entry = std::pair<EncodableValue, EncodableValue>;

    EncodableMap();
    EncodableMap(std::initializer_list<Entry> entries);
    EncodableMap(const EncodableMap&);
    EncodableMap(EncodableMap&&) noexcept;
    EncodableMap& operator=(const EncodableMap&);
    EncodableMap& operator=(EncodableMap&&) noexcept;
    ~EncodableMap();

    // Replaces the value of an existing key in its place, else appends (as a map literal does).
    void insert(EncodableValue key, EncodableValue value);
    // A map of entries whose keys the caller has already found pairwise unequal (the decoder, which cannot
    // afford insert's search per entry).
    static EncodableMap fromDistinctEntries(std::vector<Entry> entries);

    const EncodableValue* find(const EncodableValue& key) const;
    const EncodableValue* find(const QString& key) const;
    bool contains(const QString& key) const { return find(key) != nullptr; }
    // The value of `key`, or null when the key is missing.
    EncodableValue value(const QString& key) const;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::vector<Entry>& entries() const { return entries_; }

    friend bool operator==(const EncodableMap& a, const EncodableMap& b);

private:
    std::vector<Entry> entries_;
};

using EncodableVariant = std::variant<std::monostate,
                                      bool,
                                      qint64,
                                      double,
                                      QString,
                                      QByteArray,
                                      QList<qint32>,
                                      QList<qint64>,
                                      QList<float>,
                                      QList<double>,
                                      EncodableList,
                                      EncodableMap>;

class EncodableValue : public EncodableVariant {
public:
    EncodableValue() = default;
    EncodableValue(std::nullptr_t) {}
    EncodableValue(bool value) : EncodableVariant(value) {}
    EncodableValue(int value) : EncodableVariant(qint64(value)) {}
    EncodableValue(qint64 value) : EncodableVariant(value) {}
    EncodableValue(double value) : EncodableVariant(value) {}
    EncodableValue(QString value) : EncodableVariant(std::move(value)) {}
    EncodableValue(const char16_t* value) : EncodableVariant(QString::fromUtf16(value)) {}
    EncodableValue(QByteArray bytes) : EncodableVariant(std::move(bytes)) {}
    EncodableValue(QList<qint32> values) : EncodableVariant(std::move(values)) {}
    EncodableValue(QList<qint64> values) : EncodableVariant(std::move(values)) {}
    EncodableValue(QList<float> values) : EncodableVariant(std::move(values)) {}
    EncodableValue(QList<double> values) : EncodableVariant(std::move(values)) {}
    EncodableValue(EncodableList values) : EncodableVariant(std::move(values)) {}
    EncodableValue(EncodableMap map) : EncodableVariant(std::move(map)) {}
    // Plain C strings would silently become bool; text must be said as text.
    EncodableValue(const char*) = delete;

    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }

    template<class T>
    bool is() const
    {
        return std::holds_alternative<T>(*this);
    }
    // The held T, or nullptr when the value is of another kind.
    template<class T>
    const T* getIf() const
    {
        return std::get_if<T>(this);
    }

    // A short readable form for logs and error texts ("null", "true", "17", "1.5", "\"text\"",
    // "[1, 2]", "{\"a\": 1}", "bytes(3)").
    QString describe() const;

    friend bool operator==(const EncodableValue& a, const EncodableValue& b)
    {
        return static_cast<const EncodableVariant&>(a) == static_cast<const EncodableVariant&>(b);
    }
};

// Agrees with operator==: equal values hash equal (so 0.0 and -0.0 too). A value holding a NaN is unequal
// even to itself, so its hash promises nothing.
std::size_t qHash(const EncodableValue& value, std::size_t seed = 0) noexcept;
