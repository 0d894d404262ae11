/*
 * Answers questions of membership, unlock PINs and public flags by building table requests and
 * running them through the function context. Two kinds of rights are in play: run reads with the
 * caller's rights and so decides what the caller may see, while runAsService works with the
 * backend's own, after the function has made its checks in code. Small helpers at the top build
 * the requests and read JSON fields without throwing on a missing key. Refusals reach the caller
 * either as a thrown BackendError or, for the PIN function, as a response with a status.
 */
#include "backend/access_functions.h"

#include <optional>

#include "backend/table_store.h"
#include "backend/test_practice_pins.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

bool isTrue(const Row& row, const char* key)
{
    // Nothing but a JSON true counts; a missing key, null or the text "true" gives false. A row
    // without a "deleted" field is therefore treated as live.
    return row.is_object() && row.value(key, Row()) == Row(true);
}

QString textOf(const Row& row, const char* key)
{
    const Row value = row.is_object() ? row.value(key, Row()) : Row();
    return value.is_string() ? rowString(value) : QString();
}

TableRequest selectWhere(const QString& table, std::vector<Filter> filters)
{
    TableRequest request;
    request.table = table;
    request.filters = std::move(filters);
    // Sorting by id gives the loops over the result a fixed order.
    request.order.push_back(Order{u"id"_s, true});
    return request;
}

TableRequest updateRow(const QString& table, const Row& id, Row fields)
{
    TableRequest request;
    request.method = TableMethod::Update;
    request.table = table;
    request.body = std::move(fields);
    request.filters.push_back(Filter{u"id"_s, FilterOp::Eq, id});
    request.returning = Returning::None;
    return request;
}

// Only whole texts of 4 to 6 ASCII digits are PINs.
bool isPinText(const Row& value)
{
    // A JSON number is refused, since a PIN such as "0042" would lose its leading zeros as a
    // number.
    if (!value.is_string())
        return false;
    const QString pin = rowString(value);
    if (pin.size() < 4 || pin.size() > 6)
        return false;
    for (QChar c : pin) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

Row acceptOfficeInvitationByEmail(FunctionContext& context, const Row& /*params*/)
{
    const Caller& caller = context.caller();
    // 42501 is PostgreSQL's code for insufficient privilege.
    if (!caller.isSignedIn())
        throw BackendError(u"accept_office_invitation_by_email: not signed in"_s, u"42501"_s);
    const QString email = caller.email.trimmed().toLower();
    // Without this return an invitation lacking an address would match, because textOf turns a
    // missing e-mail into an empty text as well.
    if (email.isEmpty())
        return Row(0);

    int accepted = 0;
    const TableResult open = context.runAsService(
        selectWhere(u"office_invitation"_s, {Filter{u"accepted_at"_s, FilterOp::Is, Row()}}));
    for (const Row& invitation : open.rows) {
        // The query asks for open invitations of all practices; deleted ones and those for other
        // addresses are sorted out here, so that case and surrounding spaces do not matter.
        if (isTrue(invitation, "deleted") || textOf(invitation, "email").trimmed().toLower() != email)
            continue;
        const Row office = invitation.value("office_id", Row());
        if (office.is_null())
            continue;
        // Asked anew for each invitation: when one practice has invited the same address twice,
        // the second round finds the profile made in the first and adds no other.
        const TableResult profiles = context.runAsService(selectWhere(
            u"user_profile"_s, {Filter{u"uuid"_s, FilterOp::Eq, rowValue(*caller.userId)},
                                Filter{u"office_id"_s, FilterOp::Eq, office}}));
        bool member = false;
        // A deleted profile is no membership. Someone who was removed and then invited again gets
        // a new profile, and the old row stays as it is.
        for (const Row& profile : profiles.rows)
            member = member || !isTrue(profile, "deleted");
        if (!member) {
            TableRequest insert;
            insert.method = TableMethod::Insert;
            insert.table = u"user_profile"_s;
            insert.body = Row{{"uuid", caller.userId->toStdString()}, {"office_id", office},
                              {"email", caller.email.toStdString()}, {"role", "receptionist"}, {"deleted", false}};
            insert.returning = Returning::None;
            context.runAsService(insert);
        }
        // Marked after the profile is in place, so a failing insert does not use up the
        // invitation. Invitations of practices the caller already belongs to are marked and
        // counted too.
        context.runAsService(updateRow(u"office_invitation"_s, invitation.value("id", Row()),
                                       Row{{"accepted_at", instantText(context.nowMicros()).toStdString()}}));
        ++accepted;
    }
    return Row(accepted);
}

std::optional<qint64> providePracticeForNewcomer(FunctionContext& context, const QString& userId, const QString& email)
{
    const QString address = email.trimmed().toLower();
    const TableResult profiles
        = context.runAsService(selectWhere(u"user_profile"_s, {Filter{u"uuid"_s, FilterOp::Eq, rowValue(userId)}}));
    // One live profile in any practice is enough to stop; deleted ones do not stand in the way.
    for (const Row& profile : profiles.rows) {
        if (!isTrue(profile, "deleted"))
            return std::nullopt;
    }
    const TableResult open = context.runAsService(
        selectWhere(u"office_invitation"_s, {Filter{u"accepted_at"_s, FilterOp::Is, Row()}}));
    // An open invitation holds the new practice back, as the user is expected to join the inviting
    // one. An empty address matches no invitation.
    for (const Row& invitation : open.rows) {
        if (!isTrue(invitation, "deleted") && !address.isEmpty()
            && textOf(invitation, "email").trimmed().toLower() == address)
            return std::nullopt;
    }

    TableRequest office;
    office.method = TableMethod::Insert;
    office.table = u"office"_s;
    office.body = Row{{"deleted", false}};
    // `returning` keeps its default here, unlike in the other inserts, because the new row's id is
    // needed for the profile.
    const TableResult created = context.runAsService(office);
    const std::optional<qint64> officeId
        = created.rows.empty() ? std::nullopt : integerParam(created.rows.front().value("id", Row()));
    // Throwing here prevents a profile that belongs to no practice. XX000 is PostgreSQL's code for
    // an internal error.
    if (!officeId)
        throw BackendError(u"the newcomer's practice was not created"_s, u"XX000"_s);
    TableRequest profile;
    profile.method = TableMethod::Insert;
    profile.table = u"user_profile"_s;
    profile.body = Row{{"uuid", userId.toStdString()}, {"office_id", *officeId}, {"email", address.toStdString()},
                       {"role", "admin"}, {"deleted", false}};
    profile.returning = Returning::None;
    context.runAsService(profile);
    return officeId;
}

QString pinOfOthersMessage()
{
    return u"Nur Administratoren dürfen PINs anderer Personen setzen."_s;
}

// The checks go from the general to the particular: sign-in (401), the form of the request (400),
// whether the caller can see the row (404), and last the right to the chosen action (403). A
// caller who cannot see a row thus gets the same answer as for an id that does not exist.
FunctionResponse unlockPin(FunctionContext& context, const Row& body)
{
    const Caller& caller = context.caller();
    if (!caller.service && !caller.isSignedIn())
        return functionRefusal(401, u"Nicht angemeldet."_s);
    const QString action = textOf(body, "action");
    const QString kind = textOf(body, "kind");
    const std::optional<qint64> id = body.is_object() ? integerParam(body.value("id", Row())) : std::nullopt;
    if (action != u"store" && action != u"reveal")
        return functionRefusal(400, u"Unbekannte Aktion."_s);
    if (kind != u"therapist" && kind != u"user")
        return functionRefusal(400, u"Unbekannte Art."_s);
    if (!id)
        return functionRefusal(400, u"id fehlt oder ist ungültig."_s);
    const qint64 rowId = *id;

    // The row as the caller may see it: a row of another practice is not there.
    const QString table = kind == u"therapist" ? u"therapist"_s : u"user_profile"_s;
    const TableResult rows = context.run(selectWhere(table, {Filter{u"id"_s, FilterOp::Eq, Row(rowId)}}));
    if (rows.rows.empty())
        return functionRefusal(404, u"Eintrag nicht gefunden."_s);
    // The practice comes from the stored row, not from the request, so a caller cannot name a
    // practice of their own to pass the administrator check.
    const Row office = rows.rows.front().value("office_id", Row());
    // Kind and row id identify a copy together, since a therapist and a user profile can both have
    // the id 7.
    const std::vector<Filter> copyOfRow{Filter{u"kind"_s, FilterOp::Eq, rowValue(kind)},
                                        Filter{u"row_id"_s, FilterOp::Eq, Row(rowId)}};

    if (action == u"store") {
        // A PIN's copy is kept by whoever may set the PIN: its own account or an administrator.
        const Row& found = rows.rows.front();
        // Own means a user profile with the caller's uuid, not deleted, in a practice the caller
        // belongs to. A therapist row does not qualify, so storing its PIN takes an administrator
        // or the service.
        const bool own = kind == u"user" && caller.userId && found.value("uuid", Row()) == rowValue(*caller.userId)
                         && office.is_number_integer() && caller.officeIds.contains(office.get<qint64>())
                         && found.value("deleted", Row()) != Row(true);
        if (!caller.service && !own && !isAdministratorOf(context, office))
            return functionRefusal(403, pinOfOthersMessage());
        const Row pin = body.value("pin", Row());
        if (!isPinText(pin))
            return functionRefusal(400, u"Der PIN muss aus 4 bis 6 Ziffern bestehen."_s);
        TableRequest upsert;
        upsert.method = TableMethod::Upsert;
        upsert.table = u"unlock_pin_copy"_s;
        upsert.body = Row{{"office_id", office}, {"kind", kind.toStdString()}, {"row_id", rowId}, {"pin", pin}};
        // With this conflict key a second store for the same row overwrites the earlier copy
        // instead of adding one.
        upsert.onConflict = QStringList{u"kind"_s, u"row_id"_s};
        upsert.returning = Returning::None;
        context.runAsService(upsert);
        return FunctionResponse{200, Row{{"ok", true}}};
    }

    // From here on the action is "reveal". Owning the profile is not enough, unlike for "store".
    if (!caller.service && !isAdministratorOf(context, office))
        return functionRefusal(403, u"Nur Administratoren dürfen PINs einsehen."_s);
    const TableResult copies = context.runAsService(selectWhere(u"unlock_pin_copy"_s, copyOfRow));
    if (copies.rows.empty())
        return functionRefusal(404, u"Für diesen Eintrag ist kein PIN hinterlegt."_s);
    // Recorded once a copy is known to exist and before the PIN is handed out: if recording
    // throws, the PIN is not answered.
    context.tables().recordReveal(caller, table, rows.rows.front());
    return FunctionResponse{200, Row{{"ok", true}, {"pin", copies.rows.front().value("pin", Row())}}};
}

Row getPublicConfig(FunctionContext& context, const Row& /*params*/)
{
    Row flags{{"hide_bank_connection", false}, {"hide_email_domain", false}, {"is_test_practice", false}};
    const Caller& caller = context.caller();
    // Returning early also spares a query with an empty list of practices.
    if (!caller.isSignedIn() || caller.officeIds.isEmpty())
        return flags;
    Row offices = Row::array();
    for (qint64 office : caller.officeIds)
        offices.push_back(office);
    const TableResult configs =
        context.runAsService(selectWhere(u"public_config"_s, {Filter{u"office_id"_s, FilterOp::In, offices}}));
    // One marked practice is enough: for a caller in practices 3 and 8, of which only 8 is a test
    // practice, the flag is true.
    for (const Row& config : configs.rows)
        flags["is_test_practice"] = flags["is_test_practice"].get<bool>() || isTrue(config, "is_test_practice");
    return flags;
}

void setUpTestPractice(FunctionContext& context, qint64 officeId)
{
    TableRequest mark;
    mark.method = TableMethod::Upsert;
    mark.table = u"public_config"_s;
    mark.body = Row{{"office_id", officeId}, {"is_test_practice", true}};
    // The conflict on office_id lets the set-up run again without adding a second configuration
    // row.
    mark.onConflict = QStringList{u"office_id"_s};
    mark.returning = Returning::None;
    context.runAsService(mark);

    const std::string now = instantText(context.nowMicros()).toStdString();
    // Called once per person, so that each PIN is salted separately, while all of them share the
    // one time taken above.
    auto pinFields = [&](const QString& table, const Row& row) {
        const test_practice::SaltedPin pin = test_practice::salted(test_practice::pinOf(table, row));
        return Row{{"unlock_pin_hash", pin.hash.toStdString()},
                   {"unlock_pin_salt", pin.salt.toStdString()},
                   {"unlock_pin_updated_at", now}};
    };
    const Filter inPractice{u"office_id"_s, FilterOp::Eq, Row(officeId)};
    for (const QString& table : {u"user_profile"_s, u"therapist"_s}) {
        for (const Row& person : context.runAsService(selectWhere(table, {inPractice})).rows) {
            // People who already have a PIN keep it, also when the set-up is repeated.
            if (!test_practice::hasPin(person, "unlock_pin_hash", "unlock_pin_salt"))
                context.runAsService(updateRow(table, person.value("id", Row()), pinFields(table, person)));
        }
    }
    // The questionnaire PIN belongs to the practice itself, so it sits in the office row under its
    // own columns. An existing one is kept, and a practice that is not found is passed over
    // without an error.
    const TableResult practice = context.runAsService(selectWhere(u"office"_s, {Filter{u"id"_s, FilterOp::Eq, Row(officeId)}}));
    if (!practice.rows.empty()
        && !test_practice::hasPin(practice.rows.front(), "questionnaire_pin_hash", "questionnaire_pin_salt")) {
        const test_practice::SaltedPin pin = test_practice::salted(test_practice::kPin);
        context.runAsService(updateRow(u"office"_s, Row(officeId),
                                       Row{{"questionnaire_pin_hash", pin.hash.toStdString()},
                                           {"questionnaire_pin_salt", pin.salt.toStdString()}}));
    }
}
