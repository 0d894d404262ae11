#pragma once

#include <memory>

#include "platform/mail/mail_server_settings.h"
#include "platform/mail/mail_transport.h"

class BackendClient;
class FunctionContext;
class Preferences;
class SecureStore;

// The mail functions with the transport that delivers them, on the embedded backend or the practice
// server `backend` (any other client is left alone).
void registerMailFunctions(BackendClient& backend, std::shared_ptr<MailTransport> transport,
                           const MailServerSettings& settings);
// The same functions preparing only: the messages they prepare stay "queued" rows (practice server only).
void registerQueuingMailFunctions(BackendClient& backend);
// From the device's preferences: without "mail_server" nothing changes (the functions stay "not available");
// a setting that cannot be used makes them answer 503 with the reason; else they send through SmtpTransport.
void registerMailFunctions(BackendClient& backend, const Preferences* preferences, std::shared_ptr<SecureStore> secrets);

// Rows still "queued" after 15 minutes: their delivery was cut off, whether they arrived is unknown.
void expireStaleQueuedMails(FunctionContext& context);
