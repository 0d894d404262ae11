#pragma once

#include <optional>

#include <QSet>
#include <QString>
#include <QStringList>

// Mail kinds the practice has switched off among the ones always sent (reminders, greetings, notices);
// every kind not in the set is on. Backend-only columns of the practice row.
class AlwaysOnMailSettings {
public:
    AlwaysOnMailSettings() = default;
    explicit AlwaysOnMailSettings(QSet<QString> disabled) : disabled_(std::move(disabled)) {}

    bool isEnabled(const QString& kind) const { return !disabled_.contains(kind); }
    AlwaysOnMailSettings withKind(const QString& kind, bool enabled) const;
    const QSet<QString>& disabledKinds() const { return disabled_; }

    // The kinds in their order.
    static const QStringList& kinds();
    // The backend column of a kind; nothing for an unknown kind.
    static std::optional<QString> columnFor(const QString& kind);

    bool operator==(const AlwaysOnMailSettings&) const = default;

private:
    QSet<QString> disabled_;
};

// Mail kinds sent without the practice approving each one.
class AutoSendMailSettings {
public:
    AutoSendMailSettings() = default;
    explicit AutoSendMailSettings(QSet<QString> autoSent) : autoSent_(std::move(autoSent)) {}

    bool isAutoSend(const QString& kind) const { return autoSent_.contains(kind); }
    AutoSendMailSettings withKind(const QString& kind, bool autoSend) const;
    const QSet<QString>& autoSentKinds() const { return autoSent_; }

    static const QStringList& kinds();
    static std::optional<QString> columnFor(const QString& kind);

    bool operator==(const AutoSendMailSettings&) const = default;

private:
    QSet<QString> autoSent_;
};

// Review requests and recall mails to patients.
struct PatientMailAutomationSettings {
    bool reviewRequestEnabled = false;
    qint64 reviewRequestAfterDays = 3;
    bool recallEnabled = false;
    qint64 recallAfterDays = 14;

    struct Changes {
        std::optional<bool> reviewRequestEnabled;
        std::optional<qint64> reviewRequestAfterDays;
        std::optional<bool> recallEnabled;
        std::optional<qint64> recallAfterDays;
    };
    PatientMailAutomationSettings copyWith(const Changes& changes) const;

    bool operator==(const PatientMailAutomationSettings&) const = default;
};
