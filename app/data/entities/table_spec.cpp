/*
 * Carries out table descriptions without knowing the entity type: each field arrives as an address
 * plus a kind, and the column's rules decide how it is read or written. The constructor checks the
 * columns and settles the local column order before any row is handled. Reading picks the
 * decrypted or the plain row for each column, then stores the value with its default applied.
 * Writing adds the sent columns to an empty row, which is encrypted at the end. A field of the
 * entity's own type passes through a temporary KindValue both ways. The CREATE TABLE text comes
 * from the same columns.
 */
#include "app/data/entities/table_spec.h"

#include <algorithm>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/row_rules.h"
#include "platform/errors/errors.h"

namespace {

// A description that pairs a field with a rule of another kind is a programming error: it fails when the
// table's description is built, before any row is read.
[[noreturn]] void mismatch(const QString& table, const ColumnInfo& c, const char* what)
{
    throw StateError(QStringLiteral("Table %1, column %2: %3")
                         .arg(table, c.local.isEmpty() ? QString::fromLatin1(c.key) : c.local, QLatin1String(what)));
}

// The value type a reading rule gives: 'i' integer, 't' text, 'f' flag, 'd' date-time, 'h' time of day.
char readValueType(JsonRead kind)
{
    switch (kind) {
    case JsonRead::StrictInt:
    case JsonRead::OptionalInt:
    case JsonRead::NumericInt:
    case JsonRead::StrictNumericInt:
    case JsonRead::LenientInt:
    case JsonRead::LenientNumber:
        return 'i';
    case JsonRead::StrictText:
    case JsonRead::OptionalText:
    case JsonRead::AnyText:
    case JsonRead::TextForm:
    case JsonRead::JsonText:
        return 't';
    case JsonRead::FlagWithDefault:
    case JsonRead::OptionalFlag:
    case JsonRead::StrictFlag:
    case JsonRead::TrueTest:
    case JsonRead::TrueOrOneTest:
        return 'f';
    case JsonRead::LenientTimestamp:
    case JsonRead::LenientUtcTimestamp:
    case JsonRead::LenientZonedTimestamp:
    case JsonRead::StrictTimestamp:
    case JsonRead::ZonedTimestamp:
    case JsonRead::CalendarDate:
        return 'd';
    case JsonRead::TimeOfDay:
        return 'h';
    case JsonRead::NotRead:
    case JsonRead::Own:
        break;
    }
    return '-';
}

// Uses the letters of readValueType, so that the constructor can compare the two. The '?' here
// never equals the '-' given there for Own and NotRead, so a Real, Json, OptJson or TextList field
// matches no built-in reading rule and can only be filled by an own rule.
char fieldValueType(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Int:
    case FieldKind::OptInt:
        return 'i';
    case FieldKind::Text:
    case FieldKind::OptText:
        return 't';
    case FieldKind::Flag:
    case FieldKind::OptFlag:
        return 'f';
    case FieldKind::Instant:
    case FieldKind::OptInstant:
        return 'd';
    case FieldKind::Time:
        return 'h';
    case FieldKind::Real:
    case FieldKind::Json:
    case FieldKind::OptJson:
    case FieldKind::TextList:
        break;
    }
    return '?';
}

// True for the kinds whose C++ type is a std::optional. store chooses its cast by this answer, so
// a new optional kind has to be added both here and in isUnset; the default branches would treat
// it as a plain value.
bool isOptional(FieldKind kind)
{
    switch (kind) {
    case FieldKind::OptInt:
    case FieldKind::OptText:
    case FieldKind::OptFlag:
    case FieldKind::OptInstant:
    case FieldKind::OptJson:
        return true;
    default:
        return false;
    }
}

// Whether an optional field holds no value; a field that admits no null always holds one.
bool isUnset(FieldKind kind, const void* field)
{
    switch (kind) {
    case FieldKind::OptInt:
        return !static_cast<const std::optional<qint64>*>(field)->has_value();
    case FieldKind::OptText:
        return !static_cast<const std::optional<QString>*>(field)->has_value();
    case FieldKind::OptFlag:
        return !static_cast<const std::optional<bool>*>(field)->has_value();
    case FieldKind::OptInstant:
        return !static_cast<const std::optional<DateTime>*>(field)->has_value();
    case FieldKind::OptJson:
        return !static_cast<const std::optional<Row>*>(field)->has_value();
    default:
        return false;
    }
}

Key keyOf(const ColumnInfo& c)
{
    return c.fallbackKey ? Key(c.key, c.fallbackKey) : Key(c.key);
}

// The rule's result after the column's default: null stays null only where the rule allows it.
template<class V, ReadKind K>
std::optional<V> settle(const Read<V, K>& read, const ReadRule& rule, const V& fallback)
{
    switch (rule.fallback) {
    case ReadRule::Fallback::None:
        return read.get();
    case ReadRule::Fallback::Required:
        return read.required();
    case ReadRule::Fallback::Default:
        return read.orDefault(fallback);
    case ReadRule::Fallback::DefaultAlsoWhenUnparsable:
        return read.orDefaultAlsoWhenUnparsable(fallback);
    case ReadRule::Fallback::DefaultOnlyWhenUnparsable:
        // Absence is sorted out first because orDefaultAlsoWhenUnparsable would replace it too.
        // Under nowWhenUnparsable a null timestamp therefore stays null, while an unusable one
        // becomes the current time.
        return read.isAbsent() ? std::nullopt : std::optional<V>(read.orDefaultAlsoWhenUnparsable(fallback));
    }
    return read.get();
}

// A value into its field; an absent value leaves a field that admits no null at its default.
template<class V>
void store(void* field, FieldKind kind, std::optional<V> value)
{
    // The cast relies on V being the field's value type, which the constructor's comparison of
    // rule and field guarantees. An optional field is overwritten even by null, whereas a plain
    // one keeps what T{} gave it: a null from a rule without a default leaves an integer
    // initialised to 0 at 0.
    if (isOptional(kind))
        *static_cast<std::optional<V>*>(field) = std::move(value);
    else if (value)
        *static_cast<V*>(field) = std::move(*value);
}

// Worked out for each date read, even when the rule names no default and settle ignores the
// result. `now` holds the real time only if needsNow_ was set, which a rule with Value::Now
// ensures.
DateTime dateFallback(const ReadRule& rule, const DateTime& now)
{
    switch (rule.value) {
    case ReadRule::Value::Now:
        return now;
    case ReadRule::Value::Epoch:
        return DateTime::fromMicrosecondsSinceEpoch(0);
    case ReadRule::Value::Given:
        break;
    }
    return DateTime();
}

} // namespace

// columns_ keeps the order of the description, because TableSpec finds a column's member pointer
// under the same index. Only localIndices_ is rearranged for the local table.
TableSpecBase::TableSpecBase(QString name, std::vector<ColumnInfo> columns, RowCrypto crypto,
                             bool idByTableConstraint)
    : name_(std::move(name)), columns_(std::move(columns)), crypto_(crypto),
      idByTableConstraint_(idByTableConstraint)
{
    std::vector<std::size_t> placed;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const ColumnInfo& c = columns_[i];
        // Columns without a place form the local order straight away; the placed ones wait, since
        // their positions count in the finished list.
        if (!c.local.isEmpty())
            (c.localAt < 0 ? localIndices_ : placed).push_back(i);
        else if (c.localAt >= 0)
            mismatch(name_, c, "only a local column has a place in the local table");
        // isUnset answers false for a field that admits no null, so this option, like
        // nullSentAsValue below, could never take effect on one.
        if (c.sentOnlyWhenSet && !isOptional(c.field))
            mismatch(name_, c, "only an optional field can be left out of the row while unset");
        if (c.nullSentAsValue && !isOptional(c.field))
            mismatch(name_, c, "only an optional field sends a value in place of null");
        // AsIs is the default writing rule, so a column that has a key but is not read must say
        // notSent explicitly. The checks below are skipped, as a local-only column has neither a
        // key nor a reading rule to compare.
        if (c.read.kind == JsonRead::NotRead) {
            if (c.key && c.write != WriteRule::NotSent)
                mismatch(name_, c, "a column sent to the backend must be read from it");
            continue;
        }
        if (!c.key)
            mismatch(name_, c, "a column read from the backend needs its key");
        // This check is what makes the untyped casts in readValue and store match the field. Own
        // rules are exempt because their col overload already ties the function to the field's
        // type.
        if (c.read.kind != JsonRead::Own && readValueType(c.read.kind) != fieldValueType(c.field))
            mismatch(name_, c, "the reading rule gives another kind of value than the field holds");
        // Lets fromJson leave the clock alone when no column falls back to the current time.
        needsNow_ = needsNow_ || c.read.value == ReadRule::Value::Now;
    }
    // The placed columns go in at their places, the nearest first, so that each place counts those before.
    std::ranges::sort(placed, {}, [this](std::size_t i) { return columns_[i].localAt; });
    for (const std::size_t i : placed) {
        const auto at = std::size_t(columns_[i].localAt);
        // With id and a unplaced and b at place 1, the list goes from [id, a] to [id, b, a]. A
        // second column at place 1 would find b there and throw, and so would place 5 in this list
        // of three. A place equal to the current size appends.
        if (at > localIndices_.size() || (at < localIndices_.size() && columns_[localIndices_[at]].localAt == int(at)))
            mismatch(name_, columns_[i], "the place in the local table is taken or beyond its end");
        localIndices_.insert(localIndices_.begin() + std::ptrdiff_t(at), i);
    }
    // Entry n of localColumns_ and entry n of localIndices_ always mean the same column.
    for (const std::size_t i : localIndices_)
        localColumns_ << columns_[i].local;
}

// The macro makes one case per kind, each emplacing the empty value of its type, such as 0 for Int
// or a null optional for OptInt. address_ points into this object's own variant, so a copy would
// still point at the source; use the object in place.
KindValue::KindValue(FieldKind kind)
{
    switch (kind) {
#define LUMRIK_KIND_VALUE(name, type)                                                                          \
    case FieldKind::name:                                                                                      \
        address_ = &value_.emplace<type>();                                                                    \
        return;
        LUMRIK_FIELD_KINDS(LUMRIK_KIND_VALUE)
#undef LUMRIK_KIND_VALUE
    }
}

KindValue::KindValue(const ColumnInfo& column, const void* field) : KindValue(column.field)
{
    // The delegated constructor has already emplaced the value the conversion assigns to. One
    // signature serves both directions, hence the const_cast; with intoField false the field is
    // only read.
    column.heldCall(const_cast<void*>(field), address_, false, column.heldTo, column.heldFrom);
}

// Replaces the whole field with what the column's `from` conversion makes of the held value.
void KindValue::giveTo(const ColumnInfo& column, void* field) const
{
    column.heldCall(field, address_, true, column.heldTo, column.heldFrom);
}

Row TableSpecBase::secretColumns(const Row& row) const
{
    return crypto_ == RowCrypto::Encrypted ? decryptedColumns(name_, row) : Row();
}

namespace {

// Where a column's value stands: among the decrypted columns when it is one of them (or, while its own key
// has no value, its fallback key is), else in the row as it came.
const Row& sourceOf(const ColumnInfo& c, const Row& row, const Row& secret)
{
    // A table without encryption has a null secret row, and null counts as empty, so its columns
    // are read from the row itself.
    if (secret.empty() || !c.key)
        return row;
    const auto it = secret.find(c.key);
    // A decrypted null does not settle the matter: the fallback key may still have a decrypted
    // value, and that has to be read from the same row.
    if (it != secret.end() && !it->is_null())
        return secret;
    return c.fallbackKey && secret.contains(c.fallbackKey) ? secret : row;
}

void readValue(const ColumnInfo& c, const Row& row, const DateTime& now, void* field);

} // namespace

void TableSpecBase::readJson(std::size_t column, const Row& row, const Row& secret, const DateTime& now,
                             void* field) const
{
    const ColumnInfo& c = columns_[column];
    const Row& source = sourceOf(c, row, secret);
    if (!c.heldCall)
        return readValue(c, source, now, field);
    // The rule fills a temporary of the column's kind, which is then converted. The field is
    // overwritten in any case: if the rule stores nothing, the conversion gets the kind's empty
    // value, not the field's previous content.
    KindValue value(c.field);
    readValue(c, source, now, value.address());
    value.giveTo(c, field);
}

namespace {

void readValue(const ColumnInfo& c, const Row& row, const DateTime& now, void* field)
{
    const ReadRule& rule = c.read;
    // Only a NotRead column may lack a key, and its case below ignores this one, so the empty key
    // is never looked up.
    const Key key = c.key ? keyOf(c) : Key("");
    // A rule without a text gives a null QString, which is the value orEmpty() stands for.
    const QString text = rule.text ? QString::fromUtf16(rule.text) : QString();
    // Cases that call settle honour the rule's fallback. The others hand the result of the rd
    // function straight to store, so required() or a default set on strictInt, strictText or
    // timeOfDay, for instance, changes nothing.
    switch (rule.kind) {
    case JsonRead::StrictInt:
        return store<qint64>(field, c.field, rd::strictInt(row, key));
    case JsonRead::StrictNumericInt:
        return store<qint64>(field, c.field, rd::strictNumericInt(row, key));
    case JsonRead::OptionalInt:
        return store(field, c.field, settle(rd::optionalInt(row, key), rule, rule.number));
    case JsonRead::NumericInt:
        return store(field, c.field, settle(rd::numericInt(row, key), rule, rule.number));
    case JsonRead::LenientInt:
        return store(field, c.field, settle(rd::lenientInt(row, key), rule, rule.number));
    case JsonRead::LenientNumber:
        return store(field, c.field, settle(rd::lenientNumber(row, key), rule, rule.number));
    case JsonRead::StrictText:
        return store<QString>(field, c.field, rd::strictText(row, key));
    case JsonRead::TextForm:
        return store<QString>(field, c.field, rd::textForm(row, key));
    case JsonRead::OptionalText:
        return store(field, c.field, settle(rd::optionalText(row, key), rule, text));
    case JsonRead::AnyText:
        return store(field, c.field, settle(rd::anyText(row, key), rule, text));
    case JsonRead::JsonText:
        return store(field, c.field, settle(rd::jsonText(row, key), rule, text));
    case JsonRead::FlagWithDefault:
        // The default goes into the rule itself instead of through settle; flagOr(true) keeps it
        // as number 1, flagOr(false) as 0.
        return store<bool>(field, c.field, rd::flagWithDefault(row, key, rule.number != 0));
    case JsonRead::OptionalFlag:
        return store(field, c.field, settle(rd::optionalFlag(row, key), rule, rule.number != 0));
    case JsonRead::StrictFlag:
        return store<bool>(field, c.field, rd::strictFlag(row, key));
    case JsonRead::TrueTest:
        return store<bool>(field, c.field, rd::trueTest(row, key));
    case JsonRead::TrueOrOneTest:
        return store<bool>(field, c.field, rd::trueOrOneTest(row, key));
    case JsonRead::LenientTimestamp:
        return store(field, c.field, settle(rd::lenientTimestamp(row, key), rule, dateFallback(rule, now)));
    case JsonRead::LenientUtcTimestamp:
        return store(field, c.field, settle(rd::lenientUtcTimestamp(row, key), rule, dateFallback(rule, now)));
    case JsonRead::LenientZonedTimestamp:
        return store(field, c.field, settle(rd::lenientZonedTimestamp(row, key), rule, dateFallback(rule, now)));
    case JsonRead::StrictTimestamp:
        return store(field, c.field, settle(rd::strictTimestamp(row, key), rule, dateFallback(rule, now)));
    case JsonRead::ZonedTimestamp:
        return store(field, c.field, settle(rd::zonedTimestamp(row, key), rule, dateFallback(rule, now)));
    case JsonRead::CalendarDate:
        return store(field, c.field, settle(rd::calendarDate(row, key), rule, dateFallback(rule, now)));
    case JsonRead::TimeOfDay:
        return store<::TimeOfDay>(field, c.field, rd::timeOfDay(row, key));
    case JsonRead::Own:
        // An own rule receives the first key only, and neither the fallback key nor the rule's
        // default, so it has to deal with absent and null values itself.
        return c.ownReadCall(row, c.key, field, c.ownRead);
    case JsonRead::NotRead:
        return;
    }
}

} // namespace

Row TableSpecBase::emptyRow() const
{
    Row row = Row::object();
    // Each column adds at most one key, so the column count is an upper bound even though
    // local-only and unsent columns are included.
    row.get_ref<Row::object_t&>().reserve(columns_.size() + 1);
    return row;
}

void TableSpecBase::writeJson(std::size_t column, const void* field, Row& row) const
{
    const ColumnInfo& c = columns_[column];
    if (!c.key || c.write == WriteRule::NotSent)
        return;
    if (!c.heldCall)
        return writeValue(c, field, row);
    // The field is converted to its kind first, so writeValue and its null checks see the
    // converted value, not the entity's own type.
    const KindValue value(c, field);
    writeValue(c, value.address(), row);
}

void TableSpecBase::writeValue(const ColumnInfo& c, const void* field, Row& row) const
{
    const bool unset = isUnset(c.field, field);
    // Has to come before row[c.key], because that lookup alone would add the key with a null
    // value.
    if (c.sentOnlyWhenSet && unset)
        return;
    // The reference stays valid because nothing else is added to the row before it is assigned.
    Row& out = row[c.key];
    // The substitute bypasses the writing rule: an unset timestamp with nullAs(u"none") sends the
    // text "none" and never reaches utcTimestamp.
    if (c.nullSentAsValue && unset) {
        out = c.nullSentAs.text ? wr::asIs(QString::fromUtf16(c.nullSentAs.text)) : wr::asIs(c.nullSentAs.number);
        return;
    }
    switch (c.write) {
    case WriteRule::AsIs:
        switch (c.field) {
        case FieldKind::Int:
            out = wr::asIs(*static_cast<const qint64*>(field));
            return;
        case FieldKind::OptInt:
            out = wr::asIs(*static_cast<const std::optional<qint64>*>(field));
            return;
        case FieldKind::Text:
            out = wr::asIs(*static_cast<const QString*>(field));
            return;
        case FieldKind::OptText:
            out = wr::asIs(*static_cast<const std::optional<QString>*>(field));
            return;
        case FieldKind::Flag:
            out = wr::asIs(*static_cast<const bool*>(field));
            return;
        case FieldKind::OptFlag:
            out = wr::asIs(*static_cast<const std::optional<bool>*>(field));
            return;
        case FieldKind::Real:
            out = wr::asIs(*static_cast<const double*>(field));
            return;
        case FieldKind::Json:
            out = *static_cast<const Row*>(field);
            return;
        case FieldKind::OptJson:
            out = wr::asIs(*static_cast<const std::optional<Row>*>(field));
            return;
        case FieldKind::TextList:
            out = wr::asIs(*static_cast<const QStringList*>(field));
            return;
        case FieldKind::Instant:
        case FieldKind::OptInstant:
        case FieldKind::Time:
            // The constructor does not compare writing rules with field kinds, so a date column
            // left at the default AsIs throws here, when a row is written, and not when the table
            // is described. The same holds for the mismatches below.
            mismatch(name_, c, "a date or time field needs a date or time writing rule");
        }
        return;
    case WriteRule::UtcTimestamp:
    case WriteRule::ZonedTimestamp:
    case WriteRule::DateText:
    case WriteRule::LocalMidnightText: {
        // Both date kinds are brought to an optional, so one set of writers serves them; an unset
        // OptInstant reaches the writer as nullopt.
        std::optional<DateTime> value;
        if (c.field == FieldKind::Instant)
            value = *static_cast<const DateTime*>(field);
        else if (c.field == FieldKind::OptInstant)
            value = *static_cast<const std::optional<DateTime>*>(field);
        else
            mismatch(name_, c, "a date rule writes a date field");
        out = c.write == WriteRule::UtcTimestamp      ? wr::utcTimestamp(value)
              : c.write == WriteRule::ZonedTimestamp ? wr::zonedTimestamp(value)
              : c.write == WriteRule::DateText       ? wr::dateText(value)
                                                     : wr::localMidnightText(value);
        return;
    }
    case WriteRule::TimeText:
        if (c.field != FieldKind::Time)
            mismatch(name_, c, "the time rule writes a time field");
        out = wr::timeText(*static_cast<const ::TimeOfDay*>(field));
        return;
    case WriteRule::JsonValue:
    case WriteRule::JsonValueOrEmptyList: {
        std::optional<QString> text;
        if (c.field == FieldKind::Text)
            text = *static_cast<const QString*>(field);
        else if (c.field == FieldKind::OptText)
            text = *static_cast<const std::optional<QString>*>(field);
        else
            mismatch(name_, c, "the JSON rule writes a text field");
        // The two rules differ only in what they ask jsonValue to give for empty text: null or an
        // empty list.
        out = wr::jsonValue(text, c.write == WriteRule::JsonValue ? wr::EmptyJson::AsNull : wr::EmptyJson::AsEmptyList);
        return;
    }
    case WriteRule::Own:
        // The rule gets the field in its own type and must handle an unset optional itself, unless
        // sentOnlyWhenSet or nullSentAsValue has already dealt with it.
        out = c.ownWriteCall(field, c.ownWrite);
        return;
    case WriteRule::NotSent:
        return;
    }
}

Row TableSpecBase::finishJson(Row row) const
{
    // Encryption needs the complete row, so this runs after the last writeJson; name_ tells it
    // which table the row belongs to.
    return crypto_ == RowCrypto::Encrypted ? encryptEntityJson(name_, std::move(row)) : row;
}

QString TableSpecBase::createTableStatement() const
{
    // For sync_state the columns come out as `id` INTEGER PRIMARY KEY AUTOINCREMENT, `table_name`
    // TEXT NOT NULL, `last_sync_at` TEXT NOT NULL. IF NOT EXISTS leaves an existing table as it
    // is, so a column added to a description does not reach it through this statement.
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS `") + name_ + QStringLiteral("` (");
    bool first = true;
    for (const std::size_t i : localIndices_) {
        const ColumnInfo& c = columns_[i];
        if (!first)
            sql += QStringLiteral(", ");
        first = false;
        sql += u'`' + c.local + QStringLiteral("` ");
        // A given SQL type replaces everything derived below, including NOT NULL and, on `id`, the
        // primary key clause.
        if (c.sql) {
            sql += QString::fromUtf16(c.sql);
            continue;
        }
        // The id is recognised by its local name, whatever its kind. With the table constraint it
        // stays a bare INTEGER, because the key clause appended after the columns would otherwise
        // declare a second primary key.
        if (c.local == u"id")
            sql += idByTableConstraint_ ? QStringLiteral("INTEGER") : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        else {
            switch (c.field) {
            case FieldKind::Int:
            case FieldKind::OptInt:
            case FieldKind::Flag:
            case FieldKind::OptFlag:
            case FieldKind::Instant:
            case FieldKind::OptInstant:
                sql += QStringLiteral("INTEGER");
                break;
            case FieldKind::Real:
                sql += QStringLiteral("REAL");
                break;
            // Texts, times of day, JSON values and text lists are all kept as TEXT.
            default:
                sql += QStringLiteral("TEXT");
                break;
            }
            if (!isOptional(c.field))
                sql += QStringLiteral(" NOT NULL");
        }
    }
    if (idByTableConstraint_)
        sql += QStringLiteral(", PRIMARY KEY (`id`)");
    return sql + u')';
}

QStringList textListOrEmpty(const Row& row, const char* key)
{
    QStringList texts;
    const auto it = row.find(key);
    // The array check comes before the loop because iterating over a map would yield its values,
    // and those would pass for list elements.
    if (it == row.end() || !it->is_array())
        return texts;
    for (const Row& element : *it)
        texts.append(textForm(element));
    return texts;
}
