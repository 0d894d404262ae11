#pragma once

#include <memory>

#include "platform/mail/mail_server_settings.h"
#include "platform/mail/mail_transport.h"

class FunctionContext;
class Preferences;
class SecureStore;
class ServerFunctionHost;

// The mail functions with the transport that delivers them.
void registerMailFunctions(ServerFunctionHost& host, std::shared_ptr<MailTransport> transport,
                           const MailServerSettings& settings);
// The same functions preparing only: the messages they prepare stay "queued" rows (practice server only).
void registerQueuingMailFunctions(ServerFunctionHost& host);
// From the device's preferences: without "mail_server" nothing changes (the functions stay "not available");
// a setting that cannot be used makes them answer 503 with the reason; else they send through SmtpTransport.
void registerMailFunctions(ServerFunctionHost& host, const Preferences* preferences, std::shared_ptr<SecureStore> secrets);

// Rows still "queued" after 15 minutes: their delivery was cut off, whether they arrived is unknown.
void expireStaleQueuedMails(FunctionContext& context);
