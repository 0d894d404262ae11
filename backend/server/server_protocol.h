#pragma once

// The frames between a device and the practice server process (lumrik-server): one JSON text message per
// frame over a TLS WebSocket. A device sends requests with an id and gets exactly one answer per id; the
// server pushes changes, channel states and the end of the session without an id. ARCHITECTURE.md lists
// the shapes. Both ends use these conversions, so the request model of BackendClient crosses unchanged.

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
