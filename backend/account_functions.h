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
};

// delete_own_account {}: removes the caller's profiles (marked deleted) and the
// caller's login with all sessions. When no other live profile of the caller's practices belongs to an
// account that still has a login, a deletion request for each such practice is recorded and the answer is
// {"ok": true, "office_deletion_requested": true}; otherwise "office_deletion_requested" is false. No practice
// data is deleted here. 401 without sign-in.
FunctionResponse deleteOwnAccount(FunctionContext& context, const Row& body, AccountLogins& logins);

// create_local_office_user(p_first_name, p_last_name, p_role): a live profile without login (a fresh uuid that
// names no account, no e-mail) in the caller's practice, for administrators of that practice only ("42501" for anyone else); answers the new row.
Row createLocalOfficeUser(FunctionContext& context, const Row& params);
