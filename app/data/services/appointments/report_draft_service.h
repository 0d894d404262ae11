#pragma once

// The unsaved treatment report of each appointment, kept on this device while the therapist types:
// "report_draft_" + appointment id in the preferences. Reports are health data, so the value is stored
// encrypted with the field key (a value that does not decrypt any more counts as no draft and is removed),
// and sign-out removes every draft.

#include <functional>
#include <memory>
#include <optional>

#include <QString>

class FieldCrypto;
class Preferences;

class ReportDraftService {
public:
    static constexpr auto kKeyPrefix = "report_draft_";

    // `crypto` is asked for on first use (the process-wide field key by default).
    ReportDraftService(std::shared_ptr<Preferences> preferences,
                       std::function<std::shared_ptr<const FieldCrypto>()> crypto = {});

    // The stored text; none without an entry, for one that is blank, or one that does not decrypt.
    std::optional<QString> load(qint64 appointmentId);
    // Stores the text as typed; a blank text removes the entry.
    void save(qint64 appointmentId, const QString& text);
    void clear(qint64 appointmentId);
    // Removes the drafts of every appointment (at sign-out).
    void clearAll();

    static QString keyFor(qint64 appointmentId);

private:
    std::shared_ptr<const FieldCrypto> crypto();

    std::shared_ptr<Preferences> preferences_;
    std::function<std::shared_ptr<const FieldCrypto>()> cryptoSource_;
    std::shared_ptr<const FieldCrypto> crypto_;
};
