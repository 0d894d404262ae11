#pragma once

// The frames between a device and the practice server process (lumrik-server): one JSON text message per
// frame over a TLS WebSocket. Both ends use these conversions, so the request model of BackendClient
// crosses unchanged.
//
// Device -> server, each with an "id" (a number the device chooses; the answer carries it back):
//   {"id":0,"op":"hello","version":1}                         first frame; an older version is refused with
//                                                            error "update_required" and the update message
//   {"op":"table","request":{method,table,columns,filters:[{column,op,value}],order:[{column,ascending}],
//        range:[from,to],limit,count_exact,head_only,body,on_conflict:[…],returning},"headers":{…}}
//   {"op":"rpc","name","params","headers"}   {"op":"invoke","name","body","headers"}
//   {"op":"upload","bucket","path","bytes"(base64),"content_type","cache_control","upsert","headers"}
//   {"op":"download","bucket","path"}  {"op":"download_url","url"}  {"op":"signed_url","bucket","path","expires_in"}
//   {"op":"remove","bucket","paths":[…]}
//   {"op":"sign_in","email","password"}  {"op":"refresh","refresh_token"}  {"op":"use_session","session"}
//   {"op":"sign_out","scope":"local|global|others"}  {"op":"update_password","password"}
//   {"op":"sign_in_otp","email","redirect_to"}  {"op":"session_from_link","link"}
//   {"op":"subscribe","channel"(the device's key),"name","tables":[…]}  {"op":"unsubscribe","channel"}  {"op":"ping"}
// Server -> device:
//   {"id","ok":true,"result":{…}}  or  {"id","ok":false,"error":{"message","code","details","hint"}}
//   {"push":"change","channel","change":{"type":"INSERT|UPDATE|DELETE","table","new","old","commit_timestamp"}}
//   {"push":"status","channel","status":"SUBSCRIBED|CLOSED|CHANNEL_ERROR|TIMED_OUT","error"}
//   {"push":"session_ended"}
// A device's frames are served in order up to their first wait, so "use_session" right after "hello" holds
// for every request behind it. The server keeps nothing but its connections: several server processes may
// serve one database (behind a TCP load balancer), each listening to the database for its own devices.

#include <optional>

#include <QByteArray>
#include <QString>

#include "backend/caller.h"
#include "platform/backend/auth_session.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/errors.h"

namespace server_protocol {

// Raised when a frame changes shape; a device older than the server's minimum is refused at "hello".
inline constexpr int kVersion = 1;
inline constexpr int kOldestDeviceVersion = 1;

// The update message a refused device shows as it stands.
QString updateRequiredMessage();

Row tableRequestToJson(const TableRequest& request);
TableRequest tableRequestFromJson(const Row& json); // BackendError "invalid_request" on a malformed one
Row tableResultToJson(const TableResult& result);
TableResult tableResultFromJson(const Row& json);

Row errorToJson(const BackendError& error);
BackendError errorFromJson(const Row& json);

Row sessionToJson(const AuthSession& session);
AuthSession sessionFromJson(const Row& json);
Row userToJson(const AuthUser& user);
AuthUser userFromJson(const Row& json);

Row headersToJson(const BackendHeaders& headers);
BackendHeaders headersFromJson(const Row& json);

Row changeToJson(const ChangeEvent& change);
std::optional<RowChange> changeFromJson(const Row& json);

QString eventFilterName(ChangeEventFilter filter);
ChangeEventFilter eventFilterFromName(const QString& name);
std::optional<ChannelStatus> channelStatusFromName(const QString& name);

QString signOutScopeName(SignOutScope scope);
SignOutScope signOutScopeFromName(const QString& name);

// A string member of a frame; empty when missing or not a string.
QString text(const Row& frame, const char* key);
Row parseFrame(const QByteArray& utf8); // Row() (null) when not a JSON object
QByteArray frameText(const Row& frame);

} // namespace server_protocol

class QSslCertificate;

namespace server_protocol {

// The SHA-256 of the certificate, as upper-case hex pairs joined by ":"; what a device pins and the set-up
// prints.
QString certificateFingerprint(const QSslCertificate& certificate);

} // namespace server_protocol
