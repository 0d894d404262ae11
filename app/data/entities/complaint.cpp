#include "app/data/entities/complaint.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/row_rules.h"
#include "app/data/entities/table_spec.h"

namespace {

// Rules of this table's own. A list, or a non-empty text holding one, gives its elements' text forms;
// anything else none.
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

// JSON true or the number 1, also written 1.0 (trueOrOneTest takes only the integer); anything else, absent
// included, is false.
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

template<>
const TableSpec<Complaint>& tableOf<Complaint>()
{
    // Integer or integer text, nothing else, for the ids: the lenient rule made mandatory.
    static const TableSpec<Complaint> description{QStringLiteral("pain_areas"), {
        col(&Complaint::id, "id", u"id", ReadAs::lenientInt),
        col(&Complaint::patientId, "patient_id", u"patient_id", ReadAs::lenientInt.required()),
        col(&Complaint::officeId, "office_id", u"office_id", ReadAs::lenientInt.required()),
        col(&Complaint::description, "description", u"description", ReadAs::anyText.orEmpty()),
        col(&Complaint::complaintDuration, "complaint_duration", u"complaint_duration", ReadAs::anyText.orEmpty()),
        col(&Complaint::painLevel, "pain_level", u"pain_level", ReadAs::lenientInt),
        col(&Complaint::painCharacter, "pain_character", u"pain_character", ReadAs::own(stringListOf)),
        col(&Complaint::data, "data", u"data", ReadAs::own(mapOf)),
        col(&Complaint::isCompleted, "is_completed", u"is_completed", ReadAs::own(trueOrOne)),
        col(&Complaint::operated, "operated", u"operated", ReadAs::own(trueOrOne)),
        col(&Complaint::createdAt, "created_at", u"created_at", ReadAs::lenientTimestamp.orNow().alsoWhenUnparsable(), WriteAs::utcTimestamp),
        col(&Complaint::updatedAt, "updated_at", u"updated_at", ReadAs::lenientTimestamp.nowWhenUnparsable(), WriteAs::utcTimestamp, WriteAs::onlyWhenSet),
        col(&Complaint::deleted, "deleted", u"deleted", ReadAs::own(trueOrOne)),
    }, {.crypto = RowCrypto::Encrypted}};
    return description;
}

Complaint Complaint::fromJson(const Row& row, const Clock& clock)
{
    return tableOf<Complaint>().fromJson(row, clock);
}

Row Complaint::toJson() const
{
    return tableOf<Complaint>().toJson(*this);
}
