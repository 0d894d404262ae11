/*
 * Handles the life of practice users: leaving, creating a profile without login, inviting by
 * e-mail and removal by an administrator. Profiles, invitations and deletion requests are table
 * rows reached through the FunctionContext, while logins and sessions sit behind AccountLogins.
 * Requests made with `run` act as the caller; `runAsService` is used where the answer must not
 * depend on what the caller may see or write. Each function finishes its permission checks before
 * its first write, and touches the logins only after its table writes.
 */
#include "backend/account_functions.h"

#include <algorithm>
#include <optional>

#include <QRegularExpression>
#include <QUuid>

#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

// Only a boolean true in `deleted` makes a row dead; a missing or null value counts as live.
bool isLive(const Row& row)
{
    return !(row.is_object() && row.value("deleted", Row()) == Row(true));
}

// Absent, null and non-text values all become an empty string, so callers need only test for
// emptiness.
QString textOf(const Row& row, const char* key)
{
    const Row value = row.is_object() ? row.value(key, Row()) : Row();
    return value.is_string() ? rowString(value) : QString();
}

// The order by id is what makes ownProfiles return the oldest profile first, which
// createLocalOfficeUser uses to pick the practice.
TableRequest select(const QString& table, std::vector<Filter> filters)
{
    TableRequest request;
    request.table = table;
    request.filters = std::move(filters);
    request.order.push_back(Order{u"id"_s, true});
    return request;
}

// The caller's own live profiles, oldest first.
std::vector<Row> ownProfiles(FunctionContext& context)
{
    std::vector<Row> live;
    // `userId` is dereferenced below, so callers must have checked the sign-in before coming here.
    const Caller& caller = context.caller();
    for (const Row& profile :
         context.run(select(u"user_profile"_s, {Filter{u"uuid"_s, FilterOp::Eq, rowValue(*caller.userId)}})).rows) {
        if (isLive(profile))
            live.push_back(profile);
    }
    return live;
}

// Stricter than textOf: null or absent gives an empty string, but a number or list is refused
// instead of being taken as empty.
QString paramText(const Row& params, const char* key)
{
    const Row value = params.is_object() ? params.value(key, Row()) : Row();
    if (!value.is_null() && !value.is_string())
        throw BackendError(u"create_local_office_user: parameter \"%1\" must be a text"_s.arg(QString::fromLatin1(key)),
                           u"22023"_s);
    return value.is_string() ? rowString(value).trimmed() : QString();
}

} // namespace

FunctionResponse deleteOwnAccount(FunctionContext& context, const Row& /*body*/, AccountLogins& logins)
{
    const Caller& caller = context.caller();
    if (caller.service || !caller.isSignedIn())
        return functionRefusal(401, u"Nicht angemeldet."_s);
    const QString userId = *caller.userId;
    // Read once and used for both passes: the first only decides and may refuse, the second
    // writes. Merging them could leave some profiles deleted when a later practice leads to a
    // refusal.
    const std::vector<Row> profiles = ownProfiles(context);

    // Whether someone else with a login of their own is left in each of the caller's practices.
    std::vector<Row> orphaned;
    for (const Row& profile : profiles) {
        const Row office = profile.value("office_id", Row());
        // A caller may have several profiles in one practice; the search keeps that practice from
        // being requested for deletion twice. Profiles without a practice need no decision here
        // but are still marked deleted below.
        if (office.is_null() || std::find(orphaned.begin(), orphaned.end(), office) != orphaned.end())
            continue;
        bool othersLeft = false;
        for (const Row& member :
             context.runAsService(select(u"user_profile"_s, {Filter{u"office_id"_s, FilterOp::Eq, office}})).rows) {
            const QString uuid = textOf(member, "uuid");
            // A profile from createLocalOfficeUser carries a uuid that names no login, so it does
            // not keep the practice going. The caller's other profiles share the caller's uuid and
            // do not count either.
            if (isLive(member) && !uuid.isEmpty() && uuid != userId && logins.hasLogin(uuid)) {
                othersLeft = true;
                break;
            }
        }
        if (!othersLeft) {
            // Being an administrator matters only when nobody else with a login remains; otherwise
            // any member may leave.
            if (!isAdministratorOf(context, office))
                return functionRefusal(403, lastMemberNotAdminMessage());
            orphaned.push_back(office);
        }
    }

    for (const Row& profile : profiles) {
        TableRequest remove;
        remove.method = TableMethod::Update;
        remove.table = u"user_profile"_s;
        remove.body = Row{{"deleted", true}};
        remove.filters.push_back(Filter{u"id"_s, FilterOp::Eq, profile.value("id", Row())});
        remove.returning = Returning::None;
        context.runAsService(remove);
    }
    // Only a request row is written for each practice; the practice's own rows stay as they are.
    for (const Row& office : orphaned) {
        TableRequest request;
        request.method = TableMethod::Insert;
        request.table = u"office_deletion_request"_s;
        request.body = Row{{"office_id", office}, {"requested_by", userId.toStdString()},
                           {"requested_by_email", caller.email.toStdString()}};
        request.returning = Returning::None;
        context.runAsService(request);
    }
    // Comes last so that an exception from one of the writes above leaves the login in place.
    logins.removeLogin(userId);
    return FunctionResponse{200, Row{{"ok", true}, {"office_deletion_requested", !orphaned.empty()}}};
}

QString lastMemberNotAdminMessage()
{
    return u"Dein Konto kann nicht gelöscht werden: Du bist der letzte Zugang dieser Praxis, aber kein Admin. "
           "Bitte wende dich an einen Admin der Praxis."_s;
}

bool isSingleAddress(const QString& email)
{
    static const QRegularExpression pattern(u"^[^@\\s,;<>\"'()\\\\]+@[^@\\s,;<>\"'()\\\\]+\\.[^@\\s,;<>\"'()\\\\]+$"_s);
    return email.size() <= 254 && pattern.match(email).hasMatch();
}

// Checks sign-in first, then the parameters, then the administrator right, so a bad parameter is
// reported even to someone who may not create users. The insert runs as the caller and therefore
// under the caller's row policy.
Row createLocalOfficeUser(FunctionContext& context, const Row& params)
{
    const Caller& caller = context.caller();
    if (!caller.isSignedIn())
        throw BackendError(u"create_local_office_user: not signed in"_s, u"42501"_s);
    const QString firstName = paramText(params, "p_first_name");
    const QString lastName = paramText(params, "p_last_name");
    // Lower-casing accepts "Admin" as "admin"; the stored role is the lower-case form.
    QString role = paramText(params, "p_role").toLower();
    if (role.isEmpty())
        role = u"receptionist"_s;
    // The cut to 40 characters bounds how much of the caller's text ends up in the error message.
    if (role != u"admin" && role != u"therapist" && role != u"receptionist")
        throw BackendError(u"create_local_office_user: unknown role \"%1\""_s.arg(role.left(40)), u"22023"_s);
    // One of the two names is enough; the other is then stored as an empty text.
    if (firstName.isEmpty() && lastName.isEmpty())
        throw BackendError(u"create_local_office_user: a name is required"_s, u"22023"_s);

    // The caller's practice: the one of their oldest live profile.
    std::optional<Row> office;
    for (const Row& profile : ownProfiles(context)) {
        // Profiles without a practice are passed over: with practices null, 7 and 9 in id order, 7
        // is taken.
        if (!profile.value("office_id", Row()).is_null()) {
            office = profile.value("office_id", Row());
            break;
        }
    }
    if (!office || !isAdministratorOf(context, *office))
        throw BackendError(u"create_local_office_user: only administrators of the practice may create users"_s,
                           u"42501"_s);

    TableRequest insert;
    insert.method = TableMethod::Insert;
    insert.table = u"user_profile"_s;
    // An id of its own that names no login, as every profile row carries one.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    insert.body = Row{{"uuid", uuid.toStdString()}, {"office_id", *office}, {"first_name", firstName.toStdString()},
                      {"last_name", lastName.toStdString()}, {"role", role.toStdString()}, {"deleted", false}};
    insert.returning = Returning::List;
    const TableResult created = context.run(insert);
    Row rows = Row::array();
    for (const Row& row : created.rows)
        rows.push_back(row);
    return rows;
}

namespace {

// The caller's identity in a request: 401 without sign-in.
std::optional<FunctionResponse> signedInOnly(FunctionContext& context)
{
    // An empty result means the request may go on and `userId` may be dereferenced. Service
    // callers are turned away as well, since they stand for no user.
    const Caller& caller = context.caller();
    if (caller.service || !caller.isSignedIn())
        return functionRefusal(401, u"Nicht angemeldet."_s);
    return std::nullopt;
}

} // namespace

FunctionResponse inviteUserToOffice(FunctionContext& context, const Row& body, AccountLogins& logins)
{
    if (std::optional<FunctionResponse> refused = signedInOnly(context))
        return *refused;
    const std::optional<qint64> officeId = body.is_object() ? integerParam(body.value("office_id", Row())) : std::nullopt;
    // A missing or unreadable practice id gets the same answer as a lacking right.
    if (!officeId || !isAdministratorOf(context, Row(*officeId)))
        return functionRefusal(403, u"admin_required"_s);
    const QString email = textOf(body, "email").trimmed().toLower();
    if (!isSingleAddress(email))
        return functionRefusal(400, u"invalid_email"_s);

    // Looks through the profiles of all practices as the service, because an address used
    // elsewhere must be refused too. The comparison is done here rather than in the filter so that
    // stored addresses are trimmed and lower-cased like the given one.
    for (const Row& profile : context.runAsService(select(u"user_profile"_s, {})).rows) {
        if (!isLive(profile) || textOf(profile, "email").trimmed().toLower() != email)
            continue;
        // The first live match in id order decides between the two refusals.
        return functionRefusal(409, profile.value("office_id", Row()) == Row(*officeId) ? u"already_member"_s
                                                                                        : u"email_in_use"_s);
    }

    std::optional<Row> invitationId;
    // Null in `accepted_at` marks an open invitation. There is no early exit, so of several open
    // ones for the address the one with the highest id is reused.
    for (const Row& invitation : context.run(select(u"office_invitation"_s,
                                                    {Filter{u"office_id"_s, FilterOp::Eq, Row(*officeId)},
                                                     Filter{u"accepted_at"_s, FilterOp::Is, Row()}}))
                                     .rows) {
        if (isLive(invitation) && textOf(invitation, "email").trimmed().toLower() == email)
            invitationId = invitation.value("id", Row());
    }
    if (!invitationId) {
        TableRequest insert;
        insert.method = TableMethod::Insert;
        insert.table = u"office_invitation"_s;
        insert.body = Row{{"office_id", *officeId}, {"email", email.toStdString()}, {"deleted", false}};
        insert.returning = Returning::List;
        // Invitations are this function's to write: no member writes the table itself.
        const TableResult created = context.runAsService(insert);
        // Without a returned row there is no id to answer with; throwing here also keeps the link
        // from being mailed.
        if (created.rows.empty())
            throw BackendError(u"invite_user_to_office: the invitation was not stored"_s, u"XX000"_s);
        invitationId = created.rows.front().value("id", Row());
    }
    // Runs for a reused invitation as well, so inviting the same address again sends a new link
    // but answers the same invitation id.
    logins.mailSignInLink(email);
    return FunctionResponse{200, Row{{"ok", true}, {"invitation_id", *invitationId}}};
}

FunctionResponse deleteOfficeUser(FunctionContext& context, const Row& body, AccountLogins& logins)
{
    if (std::optional<FunctionResponse> refused = signedInOnly(context))
        return *refused;
    const std::optional<qint64> profileId = body.is_object() ? integerParam(body.value("user_id", Row())) : std::nullopt;
    if (!profileId)
        return functionRefusal(400, u"invalid_user_id"_s);
    // Read as the service so that the code below, not the row policy, chooses between 404 and 403.
    const TableResult found
        = context.runAsService(select(u"user_profile"_s, {Filter{u"id"_s, FilterOp::Eq, Row(*profileId)}}));
    if (found.rows.empty() || !isLive(found.rows.front()))
        return functionRefusal(404, u"not_found"_s);
    const Row& profile = found.rows.front();
    const Row office = profile.value("office_id", Row());
    // A profile without a practice also ends here, since null is no integer.
    if (!office.is_number_integer() || !context.caller().officeIds.contains(office.get<qint64>()))
        return functionRefusal(404, u"not_found"_s); // another practice's profile is none of the caller's business
    if (!isAdministratorOf(context, office))
        return functionRefusal(403, u"admin_required"_s);
    const QString uuid = textOf(profile, "uuid");
    // Leaving goes through deleteOwnAccount, which also looks after a practice losing its last
    // login.
    if (!uuid.isEmpty() && uuid == *context.caller().userId)
        return functionRefusal(400, u"self_delete_forbidden"_s);

    TableRequest remove;
    remove.method = TableMethod::Update;
    remove.table = u"user_profile"_s;
    remove.body = Row{{"deleted", true}};
    remove.filters.push_back(Filter{u"id"_s, FilterOp::Eq, Row(*profileId)});
    remove.returning = Returning::None;
    // Must run before the search for other profiles: while this one is still live, it would count
    // as a membership elsewhere and the sessions would never be ended.
    context.run(remove);
    bool elsewhere = false;
    for (const Row& other :
         context.runAsService(select(u"user_profile"_s, {Filter{u"uuid"_s, FilterOp::Eq, rowValue(uuid)}})).rows)
        elsewhere = elsewhere || (isLive(other) && !other.value("office_id", Row()).is_null());
    // A profile without login has no sessions to end. The login itself is kept, unlike in
    // deleteOwnAccount.
    if (!uuid.isEmpty() && !elsewhere && logins.hasLogin(uuid))
        logins.endSessions(uuid);
    return FunctionResponse{200, Row{{"success", true}}};
}
