#include "app/data/entities/complaint.h"

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/row_rules.h"

namespace {

const QString kTable = QStringLiteral("pain_areas");

// A list, or a non-empty text holding one, gives its elements' text forms; anything else none.
QStringList stringListOf(const Row& row, const char* key)
{
    const auto it = row.find(key);
    if (it == row.end())
        return {};
    Row list = *it;
    if (list.is_string()) {
        const std::string& text = list.get_ref<const std::string&>();
        list = text.empty() ? Row() : Row::parse(text, nullptr, /*allow_exceptions=*/false);
    }
    QStringList texts;
    if (!list.is_array())
        return texts;
    for (const Row& element : list)
        texts.append(textForm(element));
    return texts;
}

// A map, or a non-empty text holding one; anything else the empty map.
Row mapOf(const Row& row, const char* key)
{
    const auto it = row.find(key);
    if (it == row.end())
        return Row::object();
    if (it->is_object())
        return *it;
    if (it->is_string() && !it->get_ref<const std::string&>().empty()) {
        Row decoded = Row::parse(it->get_ref<const std::string&>(), nullptr, /*allow_exceptions=*/false);
        if (decoded.is_object())
            return decoded;
    }
    return Row::object();
}

// JSON true or the number 1, also written 1.0; anything else, absent included, is false.
bool trueOrOne(const Row& row, const char* key)
{
    const auto it = row.find(key);
    if (it == row.end())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    if (it->is_number_unsigned())
        return it->get<quint64>() == 1;
    if (it->is_number_integer())
        return it->get<qint64>() == 1;
    return it->is_number_float() && it->get<double>() == 1.0;
}

} // namespace

Complaint Complaint::fromJson(const Row& encryptedRow, const Clock& clock)
{
    const Row row = decryptEntityJson(kTable, encryptedRow);
    const DateTime now = DateTime::now(clock);
    Complaint c;
    c.id = rd::lenientInt(row, "id").get();
    // Integer or integer text, nothing else: the lenient rule made mandatory.
    c.patientId = rd::lenientInt(row, "patient_id").required();
    c.officeId = rd::lenientInt(row, "office_id").required();
    c.description = rd::anyText(row, "description").orDefault(QString());
    c.complaintDuration = rd::anyText(row, "complaint_duration").orDefault(QString());
    c.painLevel = rd::lenientInt(row, "pain_level").get();
    c.painCharacter = stringListOf(row, "pain_character");
    c.data = mapOf(row, "data");
    c.isCompleted = trueOrOne(row, "is_completed");
    c.operated = trueOrOne(row, "operated");
    c.createdAt = rd::lenientTimestamp(row, "created_at").orDefaultAlsoWhenUnparsable(now);
    const LenientRead<DateTime> updatedAt = rd::lenientTimestamp(row, "updated_at");
    if (!updatedAt.isAbsent())
        c.updatedAt = updatedAt.orDefaultAlsoWhenUnparsable(now);
    c.deleted = trueOrOne(row, "deleted");
    return c;
}

Row Complaint::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["patient_id"] = wr::asIs(patientId);
    row["office_id"] = wr::asIs(officeId);
    row["description"] = wr::asIs(description);
    row["complaint_duration"] = wr::asIs(complaintDuration);
    row["pain_level"] = wr::asIs(painLevel);
    row["pain_character"] = wr::asIs(painCharacter);
    row["data"] = wr::asIs(data);
    row["is_completed"] = wr::asIs(isCompleted);
    row["operated"] = wr::asIs(operated);
    row["created_at"] = wr::utcTimestamp(createdAt);
    if (updatedAt)
        row["updated_at"] = wr::utcTimestamp(updatedAt);
    row["deleted"] = wr::asIs(deleted);
    return encryptEntityJson(kTable, std::move(row));
}
