#pragma once

// The account functions of the backend: a user deleting their own account, and administrators creating
// practice users without a login of their own.

#include <QString>

#include "backend/function_registry.h"

// The logins a backend keeps beside its tables.
class AccountLogins {
public:
    virtual ~AccountLogins() = default;
    virtual bool hasLogin(const QString& userId) const = 0;
    // Ends every session of the account and removes it with its sign-in links.
    virtual void removeLogin(const QString& userId) = 0;
    // Ends every session of the account; the login stays.
    virtual void endSessions(const QString& userId) = 0;
    // Writes a one-time sign-in link for the address to the outbox, making the account when there is none.
    virtual void mailSignInLink(const QString& email) = 0;
};

// delete_own_account {}: removes the caller's profiles (marked deleted) and the
// caller's login with all sessions. When no other live profile of the caller's practices belongs to an
// account that still has a login, a deletion request for each such practice is recorded and the answer is
// {"ok": true, "office_deletion_requested": true}; otherwise "office_deletion_requested" is false. No practice
// data is deleted here. A member whose leaving would leave a practice without anyone with a login, and who
// administers none of those practices, is refused (403, lastMemberNotAdminMessage()) and nothing changes: a
// practice is given up by its administrators only. 401 without sign-in.
FunctionResponse deleteOwnAccount(FunctionContext& context, const Row& body, AccountLogins& logins);
// The refusal's text for the user.
QString lastMemberNotAdminMessage();
// Whether `email` (trimmed, lower case) is one plain address: no blanks or line breaks, no second address
// (comma, semicolon) and no display name (angle brackets, quotes, parentheses); at most 254 characters.
bool isSingleAddress(const QString& email);

// create_local_office_user(p_first_name, p_last_name, p_role): a live profile without login (a fresh uuid that
// names no account, no e-mail) in the caller's practice, for administrators of that practice only ("42501" for anyone else); answers the new row.
Row createLocalOfficeUser(FunctionContext& context, const Row& params);

// invite_user_to_office {"email", "office_id"[, "first_name", "last_name", "role"]}: for administrators of
// the practice only (403 "admin_required"); an address (compared without case) of a live profile of the
// practice is refused with 409 "already_member", one of another practice with 409 "email_in_use", an invalid
// one with 400 "invalid_email". Otherwise an open invitation of the address (a new one unless one is open)
// and a sign-in link for it in the outbox; the invitee joins through accept_office_invitation_by_email.
// Answers {"ok": true, "invitation_id": id}. 401 without sign-in.
FunctionResponse inviteUserToOffice(FunctionContext& context, const Row& body, AccountLogins& logins);

// delete_office_user {"user_id": profile id}: an administrator of the profile's practice removes it (marked
// deleted); its account is signed out everywhere when no live profile of it is left in any practice. Answers
// {"success": true}. Refusals: 403 "admin_required", 400 "self_delete_forbidden" for the caller's own profile,
// 404 "not_found" (also for a profile of a practice the caller is not in), 401 without sign-in.
FunctionResponse deleteOfficeUser(FunctionContext& context, const Row& body, AccountLogins& logins);
