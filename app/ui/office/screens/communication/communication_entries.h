#pragma once

// The lists of the communication screen, derived from the synchronised rows: sent e-mails with bulk sends
// grouped into one entry, held mails awaiting approval, and postal letters with their dispatch state.
// Pure functions over values, so the view model can recompute them whenever the rows change.
//
// Decided: the time-window grouping of direct bulk sends passes over rows already taken by an earlier
// entry and rows that carry a batch id, so no mail is listed twice and no recipient counted twice.

#include <optional>
#include <vector>

#include <QColor>
#include <QString>

#include "app/data/entities/letter_dispatch.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/sent_email.h"
#include "app/ui/office/screens/shared/sent_email_recipient_info.h"
#include "app/ui/shared/theme/theme_helpers.h"

struct SentEmailListEntry {
    SentEmail primary;
    std::vector<SentEmail> emails;                 // primary first
    std::vector<SentEmailRecipientInfo> recipients; // one per row, by name

    bool isBulk() const { return emails.size() > 1; }
    // "Sammel-E-Mail" for a group, else the recipient's name.
    QString displayTitle() const;
    // "120 Empfänger" for a group, else the recipient's name.
    QString patientColumnTitle() const;
    // "120 Empfänger" for a group, else the recipient's address.
    QString recipientSummary() const;
    // The distinct addresses in order, joined with ", ".
    QString recipientEmailsLine() const;
    // The primary's subject when all trimmed subjects agree, else "Personalisierter Betreff".
    QString displaySubject() const;
    bool hasPersonalizedBody() const;
    QString displayTemplateTitle() const;
    // The recipient's name, or the recipient count ("99+" above 99).
    QString avatarLabel() const;
    // All the texts the search looks through, joined with blanks and lower-cased.
    QString searchText() const;
};

struct LetterListEntry {
    SentEmail email;
    QString patientName;
    std::optional<LetterDispatch> dispatch; // the newest of the letter
    bool missingAddress = false;

    bool isOpen() const;
    bool hasFailed() const;
    bool sentViaService() const;
    // "failed", "open", "service" or "manual".
    QString filterKey() const;
    QString statusLabel() const;
    QString statusTooltip() const;
    QColor statusColor() const;
    // An empty query matches; otherwise the lower-cased query within the name, subject or status label.
    bool matches(const QString& query) const;
};

namespace communication {

inline const QColor kSuccessGreen = ThemeHelpers::statusGreen();
inline const QColor kErrorRed{0xC3, 0x4A, 0x36};

// "patient", "sentAt", "status" or none (single rows that need action first, then the rest as built).
std::vector<SentEmailListEntry> sentEmailEntries(const std::vector<SentEmail>& sentEmails,
                                                 const std::vector<Patient>& patients,
                                                 const std::optional<QString>& sortColumn, bool sortAscending);
// Held mails by kind order, then oldest first.
std::vector<SentEmail> pendingMailApprovals(const std::vector<SentEmail>& sentEmails);
// First and last name of the row's patient, or "Unbekannter Patient".
QString letterPatientName(const SentEmail& email, const std::vector<Patient>& patients);
// Open letters first (oldest first), then the others newest first.
std::vector<LetterListEntry> letterEntries(const std::vector<SentEmail>& sentEmails, const std::vector<Patient>& patients,
                                           const std::vector<LetterDispatch>& dispatches);
// Open letters, oldest first.
std::vector<SentEmail> pendingLetters(const std::vector<SentEmail>& sentEmails);
// Rows not deleted that still need the practice.
int failedEmailsCount(const std::vector<SentEmail>& sentEmails);
// Street, postal code or city blank (the house number plays no part).
bool isAddressMissing(const Patient& patient);

} // namespace communication
