/*
 * Reads and writes the questions of a form as JSON. decode parses the text and hands each object
 * to fromJson; encode collects the toJson results into one list. Keys left out on writing are read
 * back as their empty defaults, so leaving them out loses nothing.
 */
#include "app/data/entities/anamnesis_form_field.h"

#include "app/data/entities/row_rules.h"

AnamnesisFormField AnamnesisFormField::fromJson(const Row& question)
{
    AnamnesisFormField f;
    f.id = rd::anyText(question, "id").orDefault(QString());
    f.label = rd::anyText(question, "label").orDefault(QString());
    // Has to be read before required, which depends on it: an info question with "required": true
    // still ends up not required.
    f.type = anamnesisFieldTypeFromValue(rd::anyText(question, "type").get());
    f.required = rd::trueTest(question, "required") && f.type != AnamnesisFieldType::info;
    const auto options = question.find("options");
    if (options != question.end() && !options->is_null()) {
        if (!options->is_array())
            throw RowReadError(QStringLiteral("options"), QStringLiteral("expected a list"));
        for (const Row& option : *options)
            f.options.append(textForm(option));
    }
    const std::optional<QString> group = rd::anyText(question, "group").get();
    if (group && !group->trimmed().isEmpty())
        f.group = group->trimmed();
    return f;
}

Row AnamnesisFormField::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["label"] = wr::asIs(label);
    row["type"] = wr::asIs(dbValue(type));
    row["required"] = wr::asIs(required);
    if (!options.isEmpty())
        row["options"] = wr::asIs(options);
    if (group && !group->isEmpty())
        row["group"] = wr::asIs(*group);
    return row;
}

QList<AnamnesisFormField> AnamnesisFormField::decode(const QString& json)
{
    if (json.trimmed().isEmpty())
        return {};
    // With exceptions off, a parse error yields a discarded value, which the next test catches.
    const Row decoded = Row::parse(json.toStdString(), nullptr, /*allow_exceptions=*/false);
    if (decoded.is_discarded() || !decoded.is_array())
        return {};
    QList<AnamnesisFormField> fields;
    try {
        for (const Row& element : decoded) {
            if (element.is_object())
                fields.append(fromJson(element));
        }
    } catch (const RowReadError&) {
        // Drops the questions already read as well: if the second of three has "options": 5, the
        // result is empty, not one question.
        return {};
    }
    return fields;
}

QString AnamnesisFormField::encode(const QList<AnamnesisFormField>& fields)
{
    Row list = Row::array();
    for (const AnamnesisFormField& field : fields)
        list.push_back(field.toJson());
    return compactJson(list);
}
