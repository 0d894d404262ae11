/*
 * Translates table requests, results, errors, sessions, headers and change events between C++
 * types and the JSON exchanged by the device and the practice server. Most kinds have a writer and
 * a reader that must agree on key names and on what an absent key means. The table request reader
 * is strict and throws an invalid_request error on a wrong shape or name, while most other readers
 * fall back to empty values or defaults. Field reading goes through two helpers, one for strings
 * and one for integers, which tolerate missing or mistyped keys. No state is kept between calls.
 */
#include "backend/server/server_protocol.h"

#include "backend/table_store.h"

using namespace Qt::StringLiterals;

namespace server_protocol {

namespace {

// Each table is indexed by the integer value of its enum, so the order here must match the order
// of the enumerators. Writers use the enum value as index, and readers cast the found index back.
// A new enumerator needs its name at the same position.
const char* const kFilterOps[] = {"eq", "neq", "gt", "gte", "lt", "lte", "in", "is"};
const char* const kMethods[] = {"select", "insert", "update", "upsert", "delete"};
const char* const kReturning[] = {"none", "single", "maybe_single", "list"};

BackendError malformed(const QString& what)
{
    return BackendError(u"Ungültige Anfrage an den Praxisserver: %1"_s.arg(what), u"invalid_request"_s);
}

// Looks a wire name up and returns its position, which the caller casts to the enum: "update" in
// kMethods gives 2. A missing field arrives as an empty name, matches no entry and so throws just
// like an unknown name.
template<std::size_t N>
int indexOf(const char* const (&names)[N], const QString& name, const QString& what)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (name == QLatin1String(names[i]))
            return int(i);
    }
    throw malformed(what);
}

std::string str(const QString& text)
{
    return text.toStdString();
}

// Only a JSON integer counts: 5 is returned, while 5.0, "5" and an absent key give nullopt.
std::optional<std::int64_t> integer(const Row& json, const char* key)
{
    if (!json.contains(key) || !json.at(key).is_number_integer())
        return std::nullopt;
    return json.at(key).get<std::int64_t>();
}

} // namespace

QString updateRequiredMessage()
{
    return u"Diese Version von lumrik wird nicht mehr unterstützt. Bitte aktualisiere die App, um weiterzuarbeiten."_s;
}

// Returns an empty string for a non-object frame, an absent key or a value that is no string.
// Callers that must tell absent from empty have to check contains() themselves, as the "columns"
// and "returning" fields do.
QString text(const Row& frame, const char* key)
{
    if (!frame.is_object() || !frame.contains(key) || !frame.at(key).is_string())
        return {};
    return rowString(frame.at(key));
}

Row parseFrame(const QByteArray& utf8)
{
    // The final false turns exceptions off, so broken JSON yields a discarded value. That is no
    // object either, so it ends up as the same null Row as a valid array or number.
    Row frame = Row::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    return frame.is_object() ? frame : Row();
}

QByteArray frameText(const Row& frame)
{
    // The replace handler puts the Unicode replacement character in place of invalid UTF-8, where
    // the default handler would throw.
    return QByteArray::fromStdString(frame.dump(-1, ' ', false, Row::error_handler_t::replace));
}

Row tableRequestToJson(const TableRequest& request)
{
    Row json{{"method", kMethods[int(request.method)]}, {"table", str(request.table)}, {"columns", str(request.columns)}};
    // Starts as an explicit array because a default Row is null. A request without filters must
    // send [], since the reader refuses a "filters" key that holds null.
    Row filters = Row::array();
    for (const Filter& filter : request.filters)
        filters.push_back(Row{{"column", str(filter.column)}, {"op", kFilterOps[int(filter.op)]}, {"value", filter.value}});
    json["filters"] = std::move(filters);
    Row order = Row::array();
    for (const Order& entry : request.order)
        order.push_back(Row{{"column", str(entry.column)}, {"ascending", entry.ascending}});
    json["order"] = std::move(order);
    // Unset optional fields are left out rather than sent as null. The reader takes a present
    // "range" as meant and would refuse null.
    if (request.range)
        json["range"] = Row::array({request.range->first, request.range->second});
    if (request.limit)
        json["limit"] = *request.limit;
    json["count_exact"] = request.countExact;
    json["head_only"] = request.headOnly;
    if (!request.body.is_null())
        json["body"] = request.body;
    Row conflict = Row::array();
    for (const QString& column : request.onConflict)
        conflict.push_back(str(column));
    json["on_conflict"] = std::move(conflict);
    json["returning"] = kReturning[int(request.returning)];
    if (request.expectedUpdatedAt)
        json["expected_updated_at"] = *request.expectedUpdatedAt;
    return json;
}

TableRequest tableRequestFromJson(const Row& json)
{
    if (!json.is_object())
        throw malformed(u"Tabellenanfrage"_s);
    TableRequest request;
    request.method = TableMethod(indexOf(kMethods, text(json, "method"), u"method"_s));
    request.table = text(json, "table");
    if (request.table.isEmpty())
        throw malformed(u"table"_s);
    // An absent "columns" selects all columns, but one that is present and no string becomes an
    // empty string.
    request.columns = json.contains("columns") ? text(json, "columns") : u"*"_s;
    if (json.contains("filters")) {
        if (!json.at("filters").is_array())
            throw malformed(u"filters"_s);
        for (const Row& filter : json.at("filters")) {
            if (!filter.is_object())
                throw malformed(u"filters"_s);
            // A filter without "value" compares with null, while a missing or unknown "op" throws.
            request.filters.push_back(Filter{text(filter, "column"), FilterOp(indexOf(kFilterOps, text(filter, "op"), u"op"_s)),
                                             filter.value("value", Row())});
        }
    }
    if (json.contains("order")) {
        if (!json.at("order").is_array())
            throw malformed(u"order"_s);
        // The is_object() test must come first, because value() throws on anything but an object.
        // Without an "ascending" key the order is ascending.
        for (const Row& entry : json.at("order"))
            request.order.push_back(Order{text(entry, "column"), !entry.is_object() || entry.value("ascending", true)});
    }
    if (json.contains("range")) {
        const Row& range = json.at("range");
        // Takes exactly two integers: [0, 49] passes, [0] and [0, 49.5] are refused.
        if (!range.is_array() || range.size() != 2 || !range[0].is_number_integer() || !range[1].is_number_integer())
            throw malformed(u"range"_s);
        request.range = std::make_pair(range[0].get<std::int64_t>(), range[1].get<std::int64_t>());
    }
    request.limit = integer(json, "limit");
    request.countExact = json.value("count_exact", false);
    request.headOnly = json.value("head_only", false);
    if (json.contains("body"))
        request.body = json.at("body");
    // Read leniently, unlike filters and order: a value that is no array is ignored, and so are
    // entries that are no strings.
    if (json.contains("on_conflict") && json.at("on_conflict").is_array()) {
        for (const Row& column : json.at("on_conflict"))
            if (column.is_string())
                request.onConflict << rowString(column);
    }
    if (json.contains("expected_updated_at"))
        request.expectedUpdatedAt = json.at("expected_updated_at");
    request.returning = json.contains("returning") ? Returning(indexOf(kReturning, text(json, "returning"), u"returning"_s))
                                                   : Returning::List;
    return request;
}

Row tableResultToJson(const TableResult& result)
{
    Row rows = Row::array();
    for (const Row& row : result.rows)
        rows.push_back(row);
    Row json{{"rows", std::move(rows)}};
    // The key is left out when nothing was counted, so the reader can tell "not counted" from a
    // count of 0.
    if (result.count)
        json["count"] = *result.count;
    return json;
}

TableResult tableResultFromJson(const Row& json)
{
    TableResult result;
    if (json.is_object() && json.contains("rows") && json.at("rows").is_array()) {
        // Copied because the input is const; the single rows are then moved out of this copy.
        Row rows = json.at("rows");
        result.rows.reserve(rows.size());
        for (Row& row : rows)
            result.rows.push_back(std::move(row));
    }
    result.count = integer(json, "count");
    return result;
}

Row errorToJson(const BackendError& error)
{
    return Row{{"message", str(error.message())}, {"code", str(error.code)}, {"details", str(error.details)}, {"hint", str(error.hint)}};
}

BackendError errorFromJson(const Row& json)
{
    return BackendError(text(json, "message"), text(json, "code"), text(json, "details"), text(json, "hint"));
}

Row userToJson(const AuthUser& user)
{
    return Row{{"id", str(user.id)}, {"email", str(user.email)}, {"app_metadata", user.appMetadata}};
}

AuthUser userFromJson(const Row& json)
{
    AuthUser user;
    user.id = text(json, "id");
    user.email = text(json, "email");
    if (json.is_object() && json.contains("app_metadata") && json.at("app_metadata").is_object())
        user.appMetadata = json.at("app_metadata");
    return user;
}

Row sessionToJson(const AuthSession& session)
{
    return Row{{"access_token", str(session.accessToken)},
               {"refresh_token", str(session.refreshToken)},
               {"expires_at_micros", session.expiresAtMicros},
               {"user", userToJson(session.user)}};
}

AuthSession sessionFromJson(const Row& json)
{
    AuthSession session;
    session.accessToken = text(json, "access_token");
    session.refreshToken = text(json, "refresh_token");
    session.expiresAtMicros = integer(json, "expires_at_micros").value_or(0);
    if (json.is_object() && json.contains("user"))
        session.user = userFromJson(json.at("user"));
    return session;
}

Row headersToJson(const BackendHeaders& headers)
{
    // Made an object explicitly, so that no headers give {} and not null.
    Row json = Row::object();
    for (auto it = headers.begin(); it != headers.end(); ++it)
        json[str(it.key())] = str(it.value());
    return json;
}

BackendHeaders headersFromJson(const Row& json)
{
    BackendHeaders headers;
    if (!json.is_object())
        return headers;
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it.value().is_string())
            headers.insert(QString::fromStdString(it.key()), rowString(it.value()));
    }
    return headers;
}

Row changeToJson(const ChangeEvent& change)
{
    const char* type = change.type == ChangeType::Insert ? "INSERT" : change.type == ChangeType::Update ? "UPDATE" : "DELETE";
    return Row{{"type", type},
               {"table", str(change.table)},
               {"new", change.newRow},
               {"old", change.oldRow},
               {"commit_timestamp", str(change.commitTimestamp)}};
}

// Gives nullopt for an unknown type. That covers a non-object as well, since its type reads as
// empty, so the code after the type check can rely on an object.
std::optional<RowChange> changeFromJson(const Row& json)
{
    const QString type = text(json, "type");
    RowChange change;
    if (type == u"INSERT")
        change.type = ChangeType::Insert;
    else if (type == u"UPDATE")
        change.type = ChangeType::Update;
    else if (type == u"DELETE")
        change.type = ChangeType::Delete;
    else
        return std::nullopt;
    change.table = text(json, "table");
    if (json.contains("new") && json.at("new").is_object())
        change.newRow = json.at("new");
    if (json.contains("old") && json.at("old").is_object())
        change.oldRow = json.at("old");
    // The timestamp text becomes microseconds here; one that can't be read gives 0 and the change
    // is still delivered.
    change.atMicros = backendInstantOf(text(json, "commit_timestamp")).value_or(0);
    return change;
}

QString eventFilterName(ChangeEventFilter filter)
{
    switch (filter) {
    case ChangeEventFilter::All:
        return u"*"_s;
    case ChangeEventFilter::Insert:
        return u"INSERT"_s;
    case ChangeEventFilter::Update:
        return u"UPDATE"_s;
    case ChangeEventFilter::Delete:
        return u"DELETE"_s;
    }
    // Reached only by a value outside the enumerators. With no default label, the compiler can
    // warn when a new one is not handled.
    return u"*"_s;
}

ChangeEventFilter eventFilterFromName(const QString& name)
{
    if (name == u"INSERT")
        return ChangeEventFilter::Insert;
    if (name == u"UPDATE")
        return ChangeEventFilter::Update;
    if (name == u"DELETE")
        return ChangeEventFilter::Delete;
    // Any other name, including an empty one, widens to all events instead of failing.
    return ChangeEventFilter::All;
}

std::optional<ChannelStatus> channelStatusFromName(const QString& name)
{
    // Inverts channelStatusName by trying each status in this list, so a new status is recognised
    // only once it is added here.
    for (ChannelStatus status : {ChannelStatus::Subscribed, ChannelStatus::Closed, ChannelStatus::ChannelError, ChannelStatus::TimedOut}) {
        if (channelStatusName(status) == name)
            return status;
    }
    return std::nullopt;
}

QString signOutScopeName(SignOutScope scope)
{
    return scope == SignOutScope::Local ? u"local"_s : scope == SignOutScope::Others ? u"others"_s : u"global"_s;
}

SignOutScope signOutScopeFromName(const QString& name)
{
    // An unknown or empty name means the global scope, the same fallback as in signOutScopeName.
    return name == u"local" ? SignOutScope::Local : name == u"others" ? SignOutScope::Others : SignOutScope::Global;
}

} // namespace server_protocol

#include <QSslCertificate>

namespace server_protocol {

// Formats the SHA-256 digest as upper-case hex pairs joined by colons: bytes ab 01 become "AB:01",
// and the full 32 bytes give 95 characters. This text is what gets pinned, so another case or
// separator would make stored fingerprints differ for an unchanged certificate.
QString certificateFingerprint(const QSslCertificate& certificate)
{
    const QByteArray digest = certificate.digest(QCryptographicHash::Sha256).toHex().toUpper();
    QStringList pairs;
    for (qsizetype i = 0; i + 1 < digest.size(); i += 2)
        pairs << QString::fromLatin1(digest.mid(i, 2));
    return pairs.join(u':');
}

} // namespace server_protocol
