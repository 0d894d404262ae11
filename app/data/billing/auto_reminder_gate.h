#pragma once

// Automatic payment reminders and dunning notices need a working bank link: without it, payments that
// arrived are not known and a reminder could go to someone who has paid.

#include "app/data/entities/office.h"

// The practice's `bank_connection_status`, trimmed and in any case, is "connected"; false without a
// practice or status.
bool officeBankAccountConnected(const Office* office);
