/*
 * Turns rows of sent mails, patients and letter dispatches into the entries the communication
 * lists show. sentEmailEntries() filters and sorts the mails, folds direct sends that belong
 * together into one entry and then applies the chosen sort; letterEntries() joins each letter with
 * its newest dispatch. The entry methods derive titles, labels, colours and search text from those
 * copied rows on each call, with nothing cached. The list functions keep no state and use stable
 * sorts, so rows that compare equal stay in their earlier order.
 */
#include "app/ui/office/screens/communication/communication_entries.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include <QSet>
#include <QStringList>

#include "app/data/services/communication/sent_email_status.h"

using namespace Qt::StringLiterals;

namespace {

const QString kUnknownPatient = u"Unbekannter Patient"_s;

// Falls back to the creation time while a mail has no send time, so each row has a place in the
// order.
qint64 sendTimeOf(const SentEmail& email)
{
    return email.sentAt.value_or(email.createdAt).microsecondsSinceEpoch();
}

bool isDirectSend(const SentEmail& email)
{
    return email.templateIdentifier.trimmed().toLower() == u"statistics_direct_send"_s;
}

// metadata "batch_id" as trimmed text; none when absent or empty.
std::optional<QString> batchIdOf(const SentEmail& email)
{
    const auto found = email.metadata.find("batch_id");
    if (found == email.metadata.end() || found->is_null())
        return std::nullopt;
    // A string is taken as it is, since dump() would put quotes around it; other values are
    // dumped. The number 42 and the text "42" thus give the same batch.
    const QString text = (found->is_string() ? rowString(*found) : QString::fromStdString(found->dump())).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// A missing patient and one whose names are both empty get the same placeholder.
QString nameOf(const Patient* patient)
{
    if (!patient)
        return kUnknownPatient;
    const QString name = (patient->firstName + u' ' + patient->lastName).trimmed();
    return name.isEmpty() ? kUnknownPatient : name;
}

// Returns a pointer into `patients`, valid only while that vector is unchanged. The first match
// wins, and patients without an id are never matched.
const Patient* findPatient(const std::vector<Patient>& patients, const std::optional<qint64>& id)
{
    if (!id)
        return nullptr;
    for (const Patient& patient : patients) {
        if (patient.id == id)
            return &patient;
    }
    return nullptr;
}

QString countText(std::size_t count)
{
    return QString::number(count) + u" Empfänger"_s;
}

bool blank(const std::optional<QString>& value)
{
    return !value || value->trimmed().isEmpty();
}

} // namespace

// --- SentEmailListEntry ---

QString SentEmailListEntry::displayTitle() const
{
    if (isBulk())
        return u"Sammel-E-Mail"_s;
    return recipients.empty() ? QString() : recipients.front().name;
}

QString SentEmailListEntry::patientColumnTitle() const
{
    if (isBulk())
        return countText(recipients.size());
    return recipients.empty() ? QString() : recipients.front().name;
}

QString SentEmailListEntry::recipientSummary() const
{
    if (isBulk())
        return countText(recipients.size());
    return recipients.empty() ? QString() : recipients.front().email;
}

QString SentEmailListEntry::recipientEmailsLine() const
{
    QStringList addresses;
    QSet<QString> seen;
    for (const SentEmailRecipientInfo& recipient : recipients) {
        // Several patients can share one address; it is listed once, at its first place in the
        // recipients' order. The comparison is exact, so a different case counts as another
        // address.
        if (seen.contains(recipient.email))
            continue;
        seen.insert(recipient.email);
        addresses << recipient.email;
    }
    return addresses.join(u", "_s);
}

// Subjects are compared trimmed, but the primary one is returned untrimmed. One differing mail is
// enough for the general label.
QString SentEmailListEntry::displaySubject() const
{
    const QString first = primary.subject.trimmed();
    for (const SentEmail& email : emails) {
        if (email.subject.trimmed() != first)
            return u"Personalisierter Betreff"_s;
    }
    return primary.subject;
}

bool SentEmailListEntry::hasPersonalizedBody() const
{
    // Guards front(), which must not be called on an empty vector.
    if (emails.empty())
        return false;
    const QString first = emails.front().body.trimmed();
    return std::any_of(emails.begin(), emails.end(),
                       [&](const SentEmail& email) { return email.body.trimmed() != first; });
}

QString SentEmailListEntry::displayTemplateTitle() const
{
    const QString title = primary.templateTitle.value_or(QString()).trimmed();
    return title.isEmpty() ? primary.templateIdentifier : title;
}

QString SentEmailListEntry::avatarLabel() const
{
    if (!isBulk())
        return recipients.empty() ? QString() : recipients.front().name;
    // 99 recipients show "99", 100 show "99+".
    return recipients.size() > 99 ? u"99+"_s : QString::number(recipients.size());
}

// The text is lowercased here, so a search term has to be lowercase as well to match.
QString SentEmailListEntry::searchText() const
{
    return QStringList{displayTitle(), patientColumnTitle(), recipientEmailsLine(), recipientSummary(), displaySubject(),
                       displayTemplateTitle()}
        .join(u' ')
        .toLower();
}

// --- LetterListEntry ---

bool LetterListEntry::isOpen() const
{
    return email.status == u"pending"_s;
}

bool LetterListEntry::hasFailed() const
{
    // A failed dispatch counts only while the letter is open; once the letter is marked as sent,
    // the failure no longer shows.
    return isOpen() && dispatch && dispatch->status == u"failed"_s;
}

bool LetterListEntry::sentViaService() const
{
    return !isOpen() && dispatch && dispatch->status == u"sent"_s;
}

// The order of the checks matters: a failed letter is also open, so "failed" must come first. What
// is left is "manual": a letter that is not open and whose dispatch is absent or not "sent", even
// if that dispatch failed.
QString LetterListEntry::filterKey() const
{
    if (hasFailed())
        return u"failed"_s;
    if (isOpen())
        return u"open"_s;
    if (sentViaService())
        return u"service"_s;
    return u"manual"_s;
}

QString LetterListEntry::statusLabel() const
{
    const QString key = filterKey();
    if (key == u"failed"_s)
        return u"Fehlgeschlagen"_s;
    // Reached only when the dispatch has not failed, so a failure hides a missing address.
    if (key == u"open"_s)
        return missingAddress ? u"Fehlende Adresse"_s : u"Offen"_s;
    if (key == u"service"_s)
        return u"Per Briefservice"_s;
    return u"Selbst verschickt"_s;
}

QString LetterListEntry::statusTooltip() const
{
    const QString key = filterKey();
    if (key == u"failed"_s) {
        // The dispatch's own message is shown unchanged; the general sentence stands in when it is
        // absent or empty.
        const QString error = dispatch ? dispatch->errorMessage.value_or(QString()) : QString();
        return error.isEmpty() ? u"Der Versand über den Briefservice ist fehlgeschlagen."_s : error;
    }
    if (key == u"open"_s)
        return missingAddress ? u"Der Patient hat keine vollständige Anschrift — bitte beim Patienten ergänzen, sonst kann der Brief nicht verschickt werden."_s
                              : u"Der Brief wartet auf den Versand."_s;
    if (key == u"service"_s)
        return u"lumrik hat den Brief gedruckt und verschickt."_s;
    return u"Der Brief wurde selbst gedruckt und als verschickt markiert."_s;
}

QColor LetterListEntry::statusColor() const
{
    const QString key = filterKey();
    return key == u"failed"_s || key == u"open"_s ? communication::kErrorRed : communication::kSuccessGreen;
}

bool LetterListEntry::matches(const QString& query) const
{
    if (query.isEmpty())
        return true;
    const QString needle = query.toLower();
    // The label is searched too, so typing "offen" finds letters by status. The query is not
    // trimmed.
    return patientName.toLower().contains(needle) || email.subject.toLower().contains(needle)
        || statusLabel().toLower().contains(needle);
}

// --- Lists ---

namespace communication {

bool isAddressMissing(const Patient& patient)
{
    // One blank part is enough, and text of spaces only counts as blank.
    return blank(patient.street) || blank(patient.zip) || blank(patient.city);
}

// Works in four steps: filter, sort newest first, group direct sends, then order for display. Rows
// are handled as pointers and indexes into `sentEmails` until an entry copies them, so the result
// does not depend on the arguments afterwards.
std::vector<SentEmailListEntry> sentEmailEntries(const std::vector<SentEmail>& sentEmails,
                                                 const std::vector<Patient>& patients,
                                                 const std::optional<QString>& sortColumn, bool sortAscending)
{
    std::vector<const SentEmail*> rows;
    rows.reserve(sentEmails.size());
    for (const SentEmail& email : sentEmails) {
        // Letters and held mails are left out here; letterEntries() and pendingMailApprovals()
        // list them.
        if (!email.deleted && email.provider != u"letter"_s && !isHeldMail(email))
            rows.push_back(&email);
    }
    // The grouping relies on this order: the first row of a group is its newest and becomes the
    // primary, and the time window can stop at the first gap.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SentEmail* a, const SentEmail* b) { return sendTimeOf(*a) > sendTimeOf(*b); });

    std::unordered_map<qint64, const Patient*> patientsById;
    for (const Patient& patient : patients) {
        if (patient.id)
            patientsById.emplace(*patient.id, &patient);
    }
    std::vector<char> needsAction(rows.size());
    std::vector<char> direct(rows.size());
    std::vector<std::optional<QString>> batches(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        needsAction[i] = isFailedEmailNeedingAction(*rows[i]);
        direct[i] = isDirectSend(*rows[i]);
        // Batch ids are read only for direct sends, so other mails never join a group through one.
        if (direct[i])
            batches[i] = batchIdOf(*rows[i]);
    }

    std::vector<char> taken(rows.size());
    std::vector<SentEmailListEntry> entries;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (taken[i])
            continue;
        std::vector<std::size_t> group{i};
        taken[i] = true;
        // A failed mail that needs action neither starts a group nor joins one, so it stays
        // visible as an entry of its own. Mails that are not direct sends stay single too.
        if (direct[i] && !needsAction[i]) {
            if (batches[i]) {
                for (std::size_t j = i + 1; j < rows.size(); ++j) {
                    // An equal batch id is enough, however far apart the rows were sent.
                    if (!taken[j] && direct[j] && !needsAction[j] && batches[j] == batches[i]) {
                        group.push_back(j);
                        taken[j] = true;
                    }
                }
            } else {
                // The window slides with the last row taken in. Rows sent at 30, 18 and 6 seconds
                // form one group, although the ends lie 24 seconds apart; a row 16 seconds before
                // the last one ends it.
                qint64 anchor = sendTimeOf(*rows[i]);
                for (std::size_t j = i + 1; j < rows.size(); ++j) {
                    // Rows of another entry or of a batch of their own are never drawn in here.
                    if (taken[j] || !direct[j] || batches[j] || rows[j]->officeId != rows[i]->officeId || needsAction[j])
                        continue;
                    const qint64 at = sendTimeOf(*rows[j]);
                    // The division drops fractions, so a gap of 15.9 seconds still counts as 15.
                    // Rows run from new to old, so those after a gap lie even further away and the
                    // scan can stop. Rows skipped above do not end it.
                    if (std::llabs((anchor - at) / 1'000'000) > 15)
                        break;
                    group.push_back(j);
                    taken[j] = true;
                    anchor = at;
                }
            }
        }
        SentEmailListEntry entry;
        entry.primary = *rows[i];
        entry.emails.reserve(group.size());
        entry.recipients.reserve(group.size());
        for (const std::size_t index : group) {
            const SentEmail& email = *rows[index];
            entry.emails.push_back(email);
            const Patient* patient = nullptr;
            if (email.patientId) {
                const auto found = patientsById.find(*email.patientId);
                patient = found == patientsById.end() ? nullptr : found->second;
            }
            // A patient not found still gives a recipient, with the placeholder name and the
            // address from the mail.
            entry.recipients.push_back({.name = nameOf(patient),
                                        .email = email.recipientEmail,
                                        .imageUrl = patient ? patient->imageUrl : std::nullopt});
        }
        // Only the recipients are sorted by name; `emails` stays newest first, so equal positions
        // in the two lists need not belong together.
        std::stable_sort(entry.recipients.begin(), entry.recipients.end(),
                         [](const SentEmailRecipientInfo& a, const SentEmailRecipientInfo& b) { return a.name < b.name; });
        entries.push_back(std::move(entry));
    }

    if (sortColumn) {
        const QString column = *sortColumn;
        const auto less = [&column](const SentEmailListEntry& a, const SentEmailListEntry& b) {
            if (column == u"patient"_s)
                return a.displayTitle() < b.displayTitle();
            if (column == u"sentAt"_s)
                return sendTimeOf(a.primary) < sendTimeOf(b.primary);
            if (column == u"status"_s)
                return a.primary.status < b.primary.status;
            // An unknown column makes all entries equal, and the stable sort leaves them newest
            // first.
            return false;
        };
        std::stable_sort(entries.begin(), entries.end(), [&](const SentEmailListEntry& a, const SentEmailListEntry& b) {
            // Descending order swaps the arguments. Negating the result would make equal entries
            // each come before the other, which std::stable_sort does not allow.
            return sortAscending ? less(a, b) : less(b, a);
        });
    } else {
        // Without a chosen column, failed mails that need action move to the front; both parts
        // keep their newest-first order.
        std::stable_partition(entries.begin(), entries.end(), [](const SentEmailListEntry& entry) {
            return !entry.isBulk() && isFailedEmailNeedingAction(entry.primary);
        });
    }
    return entries;
}

// Held mails ordered by heldMailKindOrder(), and oldest first within the same kind.
std::vector<SentEmail> pendingMailApprovals(const std::vector<SentEmail>& sentEmails)
{
    std::vector<SentEmail> held;
    std::copy_if(sentEmails.begin(), sentEmails.end(), std::back_inserter(held),
                 [](const SentEmail& email) { return isHeldMail(email); });
    std::stable_sort(held.begin(), held.end(), [](const SentEmail& a, const SentEmail& b) {
        const int orderA = heldMailKindOrder(a);
        const int orderB = heldMailKindOrder(b);
        if (orderA != orderB)
            return orderA < orderB;
        return a.createdAt.microsecondsSinceEpoch() < b.createdAt.microsecondsSinceEpoch();
    });
    return held;
}

QString letterPatientName(const SentEmail& email, const std::vector<Patient>& patients)
{
    return nameOf(findPatient(patients, email.patientId));
}

std::vector<LetterListEntry> letterEntries(const std::vector<SentEmail>& sentEmails, const std::vector<Patient>& patients,
                                           const std::vector<LetterDispatch>& dispatches)
{
    std::unordered_map<qint64, const LetterDispatch*> newest;
    for (const LetterDispatch& dispatch : dispatches) {
        // Deleted dispatches are passed over, so an older one that remains can still give the
        // letter its status.
        if (!dispatch.sentEmailId || dispatch.deleted)
            continue;
        const auto [at, inserted] = newest.emplace(*dispatch.sentEmailId, &dispatch);
        // A later row replaces the kept one only when strictly newer.
        if (!inserted
            && dispatch.createdAt.microsecondsSinceEpoch() > at->second->createdAt.microsecondsSinceEpoch())
            at->second = &dispatch;
    }
    std::vector<LetterListEntry> entries;
    for (const SentEmail& email : sentEmails) {
        if (email.deleted || email.provider != u"letter"_s)
            continue;
        LetterListEntry entry;
        entry.email = email;
        const Patient* patient = findPatient(patients, email.patientId);
        entry.patientName = nameOf(patient);
        if (email.id) {
            const auto found = newest.find(*email.id);
            if (found != newest.end())
                entry.dispatch = *found->second;
        }
        // Without a known patient the address does not count as missing.
        entry.missingAddress = patient && isAddressMissing(*patient);
        entries.push_back(std::move(entry));
    }
    // Open letters come first, the longest waiting at the top; the others follow by send time,
    // newest first. Open ones created at 3 and 1 and sent ones from 7 and 9 come out as 1, 3, 9,
    // 7.
    std::stable_sort(entries.begin(), entries.end(), [](const LetterListEntry& a, const LetterListEntry& b) {
        const bool openA = a.isOpen();
        const bool openB = b.isOpen();
        if (openA != openB)
            return openA;
        if (openA)
            return a.email.createdAt.microsecondsSinceEpoch() < b.email.createdAt.microsecondsSinceEpoch();
        return sendTimeOf(a.email) > sendTimeOf(b.email);
    });
    return entries;
}

// The same letters in the same order as the open part of letterEntries(), as plain rows without
// patient or dispatch.
std::vector<SentEmail> pendingLetters(const std::vector<SentEmail>& sentEmails)
{
    std::vector<SentEmail> open;
    std::copy_if(sentEmails.begin(), sentEmails.end(), std::back_inserter(open), [](const SentEmail& email) {
        return !email.deleted && email.provider == u"letter"_s && email.status == u"pending"_s;
    });
    std::stable_sort(open.begin(), open.end(), [](const SentEmail& a, const SentEmail& b) {
        return a.createdAt.microsecondsSinceEpoch() < b.createdAt.microsecondsSinceEpoch();
    });
    return open;
}

// Counts rows, not entries; since failed mails needing action are never grouped, one entry never
// hides several of them.
int failedEmailsCount(const std::vector<SentEmail>& sentEmails)
{
    return int(std::count_if(sentEmails.begin(), sentEmails.end(), [](const SentEmail& email) {
        return !email.deleted && isFailedEmailNeedingAction(email);
    }));
}

} // namespace communication
