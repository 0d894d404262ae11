#pragma once

// The practice's mail server settings on a practice server (table "office_mail_settings", one row per
// practice): read by every member, written by administrators only — the server refuses anyone else.

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

class BackendClient;

struct PracticeMailSettings {
    QString server;  // host name or address
    int port = 465;  // 465: TLS from the first byte; any other: STARTTLS
    QString userName;
    QString sender;  // "Praxis Muster <praxis@example.de>" or a bare address
    QString caFile;  // optional: the authority that signed the server's certificate, on the sending device
    bool operator==(const PracticeMailSettings&) const = default;

    // The German reason these settings cannot be saved; none when they can.
    std::optional<QString> problem() const;
};

class PracticeMailSettingsService {
public:
    // Who sends with these settings: the devices given the password, or the practice server process.
    enum class Sender { Devices, PracticeServer };

    explicit PracticeMailSettingsService(std::shared_ptr<BackendClient> client, Sender sender = Sender::Devices);

    Sender sender() const { return sender_; }

    // None while the practice has not set any.
    QCoro::Task<std::optional<PracticeMailSettings>> load(qint64 officeId);
    // Stores them for the practice; fails with the settings' problem (ArgumentError) or the server's refusal
    // (BackendError, "42501" for a member who is no administrator).
    QCoro::Task<void> save(qint64 officeId, PracticeMailSettings settings);

private:
    std::shared_ptr<BackendClient> client_;
    Sender sender_;
};
