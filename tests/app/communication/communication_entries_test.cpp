// The lists of the communication screen: sent e-mails with bulk sends grouped, held mails, letters with their
// dispatch state, and the counts of the badges.
#include <gtest/gtest.h>

#include "app/ui/office/screens/communication/communication_entries.h"
#include "platform/values/date_time.h"

using namespace Qt::StringLiterals;

namespace {

// The practice that row() gives its mails. The grouping test sets officeId to 2 on one mail to get
// a foreign one.
constexpr qint64 kOffice = 1;

// A time on one fixed day in UTC, so times here differ only by clock: at(10, 0, 12) is 12 seconds
// after at(10, 0, 0).
DateTime at(int hour, int minute, int second)
{
    return DateTime::utc(2026, 3, 2, hour, minute, second);
}

SentEmail row(qint64 id, DateTime sentAt, const char* status = "sent", Row metadata = Row::object())
{
    SentEmail email;
    email.id = id;
    email.officeId = kOffice;
    email.patientId = id;
    email.createdAt = sentAt;
    email.sentAt = sentAt;
    email.status = QString::fromUtf8(status);
    email.recipientEmail = u"p%1@example.de"_s.arg(id);
    email.subject = u"Termin"_s;
    email.body = u"Hallo"_s;
    email.templateIdentifier = u"appointment_reminder"_s;
    email.metadata = std::move(metadata);
    return email;
}

// The identifier has outer blanks and capitals, so the groups below come out only if it is
// compared trimmed and without regard to case. Without a batch the metadata is an empty object
// with no batch_id key, which leaves the time as the only link between two sends.
SentEmail directSend(qint64 id, DateTime sentAt, std::optional<const char*> batch = std::nullopt)
{
    SentEmail email = row(id, sentAt, "sent", batch ? Row{{"batch_id", *batch}} : Row::object());
    email.templateIdentifier = u" Statistics_Direct_Send "_s;
    return email;
}

// The address has street, postcode and city filled in, so a test can blank one part and know what
// caused the result.
Patient patient(qint64 id, const QString& first, const QString& last)
{
    Patient p;
    p.id = id;
    p.firstName = first;
    p.lastName = last;
    p.street = u"Hauptstraße"_s;
    p.zip = u"10115"_s;
    p.city = u"Berlin"_s;
    return p;
}

// The rows of each entry by id, in order.
std::vector<std::vector<qint64>> groups(const std::vector<SentEmailListEntry>& entries)
{
    std::vector<std::vector<qint64>> ids;
    for (const SentEmailListEntry& entry : entries) {
        std::vector<qint64> group;
        // A mail without an id goes in as 0. The rows here are numbered from 1, so it shows up as
        // a mismatch.
        for (const SentEmail& email : entry.emails)
            group.push_back(email.id.value_or(0));
        ids.push_back(group);
    }
    return ids;
}

using Groups = std::vector<std::vector<qint64>>;

} // namespace

TEST(CommunicationSentEntries, DirectSendsGroupByBatchOrByFifteenSeconds)
{
    // `want` lists the entries newest first and, inside an entry, its mails newest first too. In
    // the first case 10:00:30 is 18 seconds from 10:00:12 and stands alone, while 10:00:12 and
    // 10:00:00 are 12 seconds apart and form {2, 1}.
    struct Case {
        const char* name;
        std::vector<SentEmail> rows;
        Groups want;
    };
    // Only 10 seconds after row 2, so its status alone keeps it out of the group. It leads the
    // list because 10:00:20 is the newest time.
    SentEmail failedDirect = directSend(4, at(10, 0, 20));
    failedDirect.status = u"failed"_s;
    // Sent between rows 1 and 3, which are 8 seconds apart and still join across it. Their entry
    // comes first because its newest mail is from 10:00:28, after 10:00:25.
    SentEmail otherPractice = directSend(5, at(10, 0, 25));
    otherPractice.officeId = 2;
    const Case cases[] = {
        {"12 s joins, 18 s does not",
         {directSend(1, at(10, 0, 0)), directSend(2, at(10, 0, 12)), directSend(3, at(10, 0, 30))},
         Groups{{3}, {2, 1}}},
        {"one batch whatever the time",
         {directSend(1, at(9, 0, 0), "b1"), directSend(2, at(10, 0, 12), "b1"), directSend(3, at(10, 0, 30), "b1")},
         Groups{{3, 2, 1}}},
        {"a failed direct send never joins and comes first",
         {directSend(1, at(10, 0, 0)), directSend(2, at(10, 0, 10)), failedDirect},
         Groups{{4}, {2, 1}}},
        {"another practice is passed over",
         {directSend(1, at(10, 0, 20)), otherPractice, directSend(3, at(10, 0, 28))},
         Groups{{3, 1}, {5}}},
        {"no direct send stays alone", {row(1, at(10, 0, 0)), row(2, at(10, 0, 1))}, Groups{{2}, {1}}},
        // A row already taken by a batch is not drawn into a later time group again.
        {"a batch row near a row without batch is listed once",
         {directSend(1, at(10, 1, 0), "b1"), directSend(2, at(10, 0, 10)), directSend(3, at(10, 0, 5), "b1"),
          directSend(4, at(10, 0, 0))},
         Groups{{1, 3}, {2, 4}}},
        {"a newer row without batch does not take a batch row",
         {directSend(1, at(10, 0, 10)), directSend(2, at(10, 0, 5), "b1"), directSend(3, at(10, 0, 0), "b1")},
         Groups{{1}, {2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(groups(communication::sentEmailEntries(c.rows, {}, std::nullopt, false)), c.want);
    }
}

TEST(CommunicationSentEntries, ListLeavesOutDeletedLettersAndHeldMails)
{
    // Apart from the flag this is an ordinary sent mail, so only the flag can keep it out of the
    // list.
    SentEmail deleted = row(1, at(10, 0, 0));
    deleted.deleted = true;
    SentEmail letter = row(2, at(10, 0, 0));
    letter.provider = u"letter"_s;
    // Held means pending with a hold_kind. The queued row below is not sent either, but has no
    // hold_kind and stays in the list.
    const SentEmail held = row(3, at(10, 0, 0), "pending", Row{{"hold_kind", "recall"}});
    const SentEmail queued = row(4, at(9, 0, 0), "queued");
    // With its 08:00 sending time this row would come after row 4 from 09:00. Once that time is
    // removed, the creation at 11:00 counts and puts it first.
    SentEmail unsent = row(5, at(8, 0, 0));
    unsent.sentAt.reset();
    unsent.createdAt = at(11, 0, 0);
    EXPECT_EQ(groups(communication::sentEmailEntries({deleted, letter, held, queued, unsent}, {}, std::nullopt, false)),
              (Groups{{5}, {4}}))
        << "newest first, by creation when never sent";
}

TEST(CommunicationSentEntries, GroupTextsAndRecipients)
{
    std::vector<SentEmail> rows;
    std::vector<Patient> patients;
    // One shared batch makes all 120 mails a single entry, and 120 is past the 99 that the avatar
    // label can show. The bodies differ by number, which is what makes the entry count as
    // personalized.
    for (int i = 1; i <= 120; ++i) {
        SentEmail email = directSend(i, at(10, 0, 0), "big");
        email.subject = i == 2 ? u"  Termin "_s : u"Termin"_s;
        email.body = u"Hallo %1"_s.arg(i);
        rows.push_back(email);
        // Names run against the ids: patient 1 is P999 and patient 120 is P880. Sorting the
        // recipients by name therefore has to put the last patient first, which an order by id
        // would not.
        patients.push_back(patient(i, u"P%1"_s.arg(1000 - i), u"Z"_s));
    }
    const std::vector<SentEmailListEntry> entries = communication::sentEmailEntries(rows, patients, std::nullopt, false);
    ASSERT_EQ(entries.size(), 1u);
    const SentEmailListEntry& entry = entries.front();
    EXPECT_EQ(entry.avatarLabel(), u"99+"_s);
    EXPECT_EQ(entry.recipientSummary(), u"120 Empfänger"_s);
    EXPECT_EQ(entry.patientColumnTitle(), u"120 Empfänger"_s);
    EXPECT_EQ(entry.displayTitle(), u"Sammel-E-Mail"_s);
    EXPECT_EQ(entry.displaySubject(), u"Termin"_s) << "subjects differing in blanks are one subject";
    EXPECT_TRUE(entry.hasPersonalizedBody());
    EXPECT_EQ(entry.recipients.front().name, u"P880 Z"_s) << "recipients by name";
    EXPECT_EQ(entry.recipients.front().email, u"p120@example.de"_s);

    // Patient 999 is not in the list, so the name falls back to the unknown patient and the
    // recipient summary to the address. The blank template title counts as missing and gives way
    // to the identifier.
    SentEmail other = row(7, at(9, 0, 0));
    other.templateTitle = u"  "_s;
    other.patientId = 999;
    // Taken as a copy: the returned vector is gone at the end of this statement, and a reference
    // to its front would dangle.
    const SentEmailListEntry single = communication::sentEmailEntries({other}, patients, std::nullopt, false).front();
    EXPECT_EQ(single.displayTitle(), u"Unbekannter Patient"_s);
    EXPECT_EQ(single.avatarLabel(), u"Unbekannter Patient"_s);
    EXPECT_EQ(single.recipientSummary(), u"p7@example.de"_s);
    EXPECT_EQ(single.displayTemplateTitle(), u"appointment_reminder"_s);
    EXPECT_FALSE(single.hasPersonalizedBody());
    // The search text is in lower case and keeps repeats, so name and address each stand in it
    // twice.
    EXPECT_EQ(single.searchText(), u"unbekannter patient unbekannter patient p7@example.de p7@example.de termin appointment_reminder"_s);
}

TEST(CommunicationSentEntries, SortColumns)
{
    const std::vector<Patient> patients{patient(1, u"Carl"_s, u"C"_s), patient(2, u"Anna"_s, u"A"_s),
                                        patient(3, u"Bert"_s, u"B"_s)};
    // By time, newest first, the order is 2, 3, 1. By name it is Anna, Bert, Carl and by status
    // failed, queued, sent, which is 2, 3, 1 again. The cases that expect 1, 3, 2 are thus the
    // ones that tell a real sort from the default.
    const std::vector<SentEmail> rows{row(1, at(9, 0, 0), "sent"), row(2, at(11, 0, 0), "failed"),
                                      row(3, at(10, 0, 0), "queued")};
    struct Case {
        std::optional<QString> column;
        bool ascending;
        Groups want;
    };
    // An unknown column is treated like none: newest first, even though ascending is asked for.
    const Case cases[] = {
        {std::nullopt, false, Groups{{2}, {3}, {1}}},
        {u"patient"_s, true, Groups{{2}, {3}, {1}}},
        {u"patient"_s, false, Groups{{1}, {3}, {2}}},
        {u"sentAt"_s, true, Groups{{1}, {3}, {2}}},
        {u"status"_s, true, Groups{{2}, {3}, {1}}},
        {u"status"_s, false, Groups{{1}, {3}, {2}}},
        {u"unknown"_s, true, Groups{{2}, {3}, {1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column.value_or(u"none"_s).toStdString() + (c.ascending ? " up" : " down"));
        EXPECT_EQ(groups(communication::sentEmailEntries(rows, patients, c.column, c.ascending)), c.want);
    }
}

TEST(CommunicationHeldMails, ByKindThenOldestFirst)
{
    // Row 3 is the newest but leads, because appointment changes come before recalls. Among the
    // recalls 09:00 goes before 10:00. Row 4 has a hold_kind but is already sent, so it no longer
    // waits for approval.
    std::vector<SentEmail> rows{
        row(1, at(10, 0, 0), "pending", Row{{"hold_kind", "recall"}}),
        row(2, at(9, 0, 0), "pending", Row{{"hold_kind", "recall"}}),
        row(3, at(11, 0, 0), "pending", Row{{"hold_kind", "appointment_changes"}}),
        row(4, at(8, 0, 0), "sent", Row{{"hold_kind", "appointment_changes"}}),
    };
    std::vector<qint64> ids;
    for (const SentEmail& email : communication::pendingMailApprovals(rows))
        ids.push_back(*email.id);
    EXPECT_EQ(ids, (std::vector<qint64>{3, 2, 1}));
}

TEST(CommunicationLetters, StatusFilterKeyAndOrder)
{
    Patient noZip = patient(1, u"Anna"_s, u"A"_s);
    // A postcode of blanks counts as missing.
    noZip.zip = u" "_s;
    Patient noNumber = patient(2, u"Bert"_s, u"B"_s);
    // A missing house number does not make the address incomplete: this patient's letter 2 stays
    // plainly open.
    noNumber.houseNumber.reset();
    const std::vector<Patient> patients{noZip, noNumber};
    // Several letters share patient 2, so the patient id is set apart from the mail id. With no
    // sending time, the order of the letters rests on their creation.
    const auto letter = [](qint64 id, qint64 patientId, const char* status, DateTime created) {
        SentEmail email = row(id, created, status);
        email.provider = u"letter"_s;
        email.patientId = patientId;
        email.createdAt = created;
        email.sentAt = std::nullopt;
        return email;
    };
    const auto dispatch = [](qint64 sentEmailId, const char* status, DateTime created, std::optional<QString> error = {}) {
        LetterDispatch d;
        d.sentEmailId = sentEmailId;
        d.status = QString::fromUtf8(status);
        d.createdAt = created;
        d.errorMessage = std::move(error);
        return d;
    };
    // Letter 6 belongs to patient 9, who is not in the list of patients.
    const std::vector<SentEmail> rows{letter(1, 1, "pending", at(9, 0, 0)), letter(2, 2, "pending", at(8, 0, 0)),
                                      letter(3, 2, "pending", at(7, 0, 0)), letter(4, 2, "sent", at(6, 0, 0)),
                                      letter(5, 2, "sent", at(5, 0, 0)), letter(6, 9, "pending", at(10, 0, 0))};
    // Newer than the letter and failed, yet without effect because it is deleted. Letter 5 is left
    // with no dispatch and so counts as sent by the practice itself.
    LetterDispatch deleted = dispatch(5, "failed", at(12, 0, 0));
    deleted.deleted = true;
    // The latest dispatch decides: letter 3 failed at 07:30 after being sent at 07:00, so it is
    // failed. Letter 4 has two from the same time, and the outcome is that of the first one
    // listed, sent.
    const std::vector<LetterDispatch> dispatches{
        dispatch(3, "sent", at(7, 0, 0)),         dispatch(3, "failed", at(7, 30, 0), u"Adresse unzustellbar"_s),
        dispatch(4, "sent", at(6, 0, 0)),         dispatch(4, "failed", at(6, 0, 0)),
        deleted,
    };
    struct Want {
        qint64 id;
        QString key;
        QString label;
        QString tooltip;
        QColor color;
    };
    const QString missingTooltip =
        u"Der Patient hat keine vollständige Anschrift — bitte beim Patienten ergänzen, sonst kann der Brief nicht verschickt werden."_s;
    // Letters still to be dealt with come first, oldest first: 07:00, 08:00, 09:00, 10:00. The
    // finished ones follow, newest first: 06:00, then 05:00. A missing address changes label and
    // tooltip, but the filter key stays "open".
    const std::vector<Want> want{
        {3, u"failed"_s, u"Fehlgeschlagen"_s, u"Adresse unzustellbar"_s, communication::kErrorRed},
        {2, u"open"_s, u"Offen"_s, u"Der Brief wartet auf den Versand."_s, communication::kErrorRed},
        {1, u"open"_s, u"Fehlende Adresse"_s, missingTooltip, communication::kErrorRed},
        // Unknown patient: no address to miss.
        {6, u"open"_s, u"Offen"_s, u"Der Brief wartet auf den Versand."_s, communication::kErrorRed},
        {4, u"service"_s, u"Per Briefservice"_s, u"lumrik hat den Brief gedruckt und verschickt."_s, communication::kSuccessGreen},
        {5, u"manual"_s, u"Selbst verschickt"_s, u"Der Brief wurde selbst gedruckt und als verschickt markiert."_s,
         communication::kSuccessGreen},
    };
    const std::vector<LetterListEntry> entries = communication::letterEntries(rows, patients, dispatches);
    // Has to stop the test on a mismatch, since the loop indexes both lists by the same position.
    ASSERT_EQ(entries.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].email.id, want[i].id);
        EXPECT_EQ(entries[i].filterKey(), want[i].key);
        EXPECT_EQ(entries[i].statusLabel(), want[i].label);
        EXPECT_EQ(entries[i].statusTooltip(), want[i].tooltip);
        EXPECT_EQ(entries[i].statusColor(), want[i].color);
    }
    EXPECT_EQ(entries[0].patientName, u"Bert B"_s);
    EXPECT_EQ(entries[3].patientName, u"Unbekannter Patient"_s);
    // Entry 2 is Anna's letter with the missing address. The search covers status label and
    // patient name, ignores case, and lets an empty text match.
    EXPECT_TRUE(entries[2].matches(u"FEHLENDE"_s));
    EXPECT_TRUE(entries[2].matches(u"anna"_s));
    EXPECT_FALSE(entries[2].matches(u"bert"_s));
    EXPECT_TRUE(entries[2].matches(QString()));

    // This list is built from the mails alone, without dispatches, so letter 3 is in it for its
    // pending status and not for its failed dispatch.
    std::vector<qint64> open;
    for (const SentEmail& email : communication::pendingLetters(rows))
        open.push_back(*email.id);
    EXPECT_EQ(open, (std::vector<qint64>{3, 2, 1, 6}));
}

// Two remain: the skipped mail and the failed letter. Skipped counts like failed, and letters are
// not left out here as they are in the list of sent mails. Deleted, ignored and successfully sent
// mails do not count.
TEST(CommunicationCounts, FailedMailsNeedingAction)
{
    SentEmail deleted = row(1, at(9, 0, 0), "failed");
    deleted.deleted = true;
    const SentEmail ignored = row(2, at(9, 0, 0), "failed", Row{{"ignored", true}});
    SentEmail skipped = row(3, at(9, 0, 0), "skipped");
    SentEmail letter = row(4, at(9, 0, 0), "failed");
    letter.provider = u"letter"_s;
    EXPECT_EQ(communication::failedEmailsCount({deleted, ignored, skipped, letter, row(5, at(9, 0, 0))}), 2);
}
