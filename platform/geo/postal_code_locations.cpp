/*
 * Looks up coordinates by postal code in a table that is read from a Qt resource when first needed
 * and then kept. If the resource cannot be opened or is not a JSON object, the table stays empty
 * and codes are simply unknown.
 */
#include "platform/geo/postal_code_locations.h"

#include <QFile>
#include <QHash>

#include <nlohmann/json.hpp>

namespace postal_codes {

namespace {

using Table = QHash<QString, std::pair<double, double>>;

Table load()
{
    Table table;
    QFile file(QStringLiteral(":/lumrik/geo/de_postal_codes.json"));
    if (!file.open(QIODevice::ReadOnly))
        return table;
    // With exceptions switched off, malformed JSON gives a discarded value, which is no object and
    // so ends in the empty table.
    const nlohmann::json data = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (!data.is_object())
        return table;
    table.reserve(qsizetype(data.size()));
    for (const auto& [code, position] : data.items()) {
        if (position.is_array() && position.size() == 2 && position[0].is_number() && position[1].is_number())
            table.insert(QString::fromStdString(code), {position[0].get<double>(), position[1].get<double>()});
    }
    return table;
}

const Table& table()
{
    static const Table loaded = load();
    return loaded;
}

} // namespace

std::optional<std::pair<double, double>> locate(const QString& code)
{
    const QString trimmed = code.trimmed();
    // Only the length is checked: " 70173 " passes after trimming, while "7017" stops here without
    // loading the table.
    if (trimmed.size() != 5)
        return std::nullopt;
    const auto found = table().constFind(trimmed);
    if (found == table().constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QString> locationText(const QString& code)
{
    const auto position = locate(code);
    if (!position)
        return std::nullopt;
    // QString::number() writes a decimal point in every locale, so the comma can only be the
    // separator: 48.78231 and 9.1 give "48.782,9.100".
    return QString::number(position->first, 'f', 3) + u',' + QString::number(position->second, 'f', 3);
}

} // namespace postal_codes
