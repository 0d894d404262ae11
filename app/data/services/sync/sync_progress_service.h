#pragma once

// The state of the synchronisation overlay: visible or not, how far the load has come (in load steps, or in
// table rows once a pre-count is known) and the line under the bar. The orchestrator drives it; the shell's
// overlay listens and shows counterLabel and progress.

#include <optional>

#include <QString>

#include "platform/reactive/change_notifier.h"

struct SyncProgressState {
    bool isActive = false;
    qint64 completed = 0;
    qint64 total = 0;
    QString title = defaultTitle();
    std::optional<QString> message;
    bool countsRows = false;

    static QString defaultTitle() { return QStringLiteral("Synchronisiere Daten"); }

    struct Changes {
        std::optional<qint64> completed;
        std::optional<bool> countsRows;
        std::optional<bool> isActive;
        std::optional<qint64> total;
    };
    // Omitted values keep theirs; the title is always the default one.
    SyncProgressState copyWith(std::optional<QString> newMessage, const Changes& changes = {}) const;

    // "1.234 von 56.789 Datensätzen" when counting rows, else "3 / 37".
    QString counterLabel() const;
    // completed / total within 0..1; nothing while total is 0 or less.
    std::optional<double> progress() const;

    bool operator==(const SyncProgressState&) const = default;
};

// Digits with a "." before every group of three from the right: 1234567 -> "1.234.567".
QString groupedThousands(qint64 number);

class SyncProgressService final : public ChangeNotifier {
public:
    const SyncProgressState& state() const { return state_; }

    // Active, 0 of `totalSteps`, counting steps.
    void start(const QString& message, qint64 totalSteps);
    // Adds `amount` within 0..total; nothing while not active.
    void step(qint64 amount = 1, std::optional<QString> message = std::nullopt);
    // From now on counts `totalRows` rows, from 0; nothing while not active or for no rows.
    void switchToRowCounting(std::optional<QString> message, qint64 totalRows);
    // Hides the overlay, keeping counts and message; nothing while not active.
    void finish();

private:
    void setState(SyncProgressState state);

    SyncProgressState state_;
};
