#pragma once

// The access functions of the embedded backend: joining the practices that invited the caller, the
// readable copies of unlock PINs, the public configuration, and the set-up of a test practice.

#include <optional>

#include <QString>

#include "backend/function_registry.h"

// accept_office_invitation_by_email(): for every open invitation (not accepted, not deleted) of the caller's
// e-mail address, compared without case, gives the caller a receptionist profile in the inviting practice
// unless a live profile of the caller is there already, and marks the invitation accepted. Runs with the
// backend's rights: the caller is no member yet. Answers the number of invitations accepted.
Row acceptOfficeInvitationByEmail(FunctionContext& context, const Row& params);

// A practice of their own for a newcomer: when the user has no live profile and no open invitation names
// `email` (compared without case), an office with every column at its default and an "admin" profile of the
// user in it. Invited addresses join through accept_office_invitation_by_email instead. Run as the backend
// itself; answers the new office's id, none when nothing was made.
std::optional<qint64> providePracticeForNewcomer(FunctionContext& context, const QString& userId, const QString& email);

// unlock_pin {"action": "store" | "reveal", "kind": "therapist" | "user", "id": row id[, "pin": digits]}, for
// rows the caller may see. "store" replaces the row's copy, for whoever may set that PIN (the profile's own
// account or an administrator of the row's practice; 403 with pinOfOthersMessage() for anyone else);
// "reveal" answers {"ok": true, "pin": ...} to an administrator of the row's practice, 403 to anyone else,
// 404 when no copy is kept. The copies live in a table no client can read and are neither synchronised nor
// audited.
FunctionResponse unlockPin(FunctionContext& context, const Row& body);
// The refusal's text for a PIN copy of someone else, on both backends.
QString pinOfOthersMessage();

// get_lumrik_public_config(): the flags of the caller's practice ("hide_bank_connection",
// "hide_email_domain", "is_test_practice"), each false unless set; all false without sign-in.
Row getPublicConfig(FunctionContext& context, const Row& params);

// Marks the practice as test practice and gives every person of it who has no PIN yet an ordinary salted
// PIN hash: "294716" for administrators' profiles, "0862" for the other profiles, the therapists and the
// questionnaire PIN. Run as the backend itself.
void setUpTestPractice(FunctionContext& context, qint64 officeId);
