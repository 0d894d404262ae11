// The held-mail rules of the sent e-mail rows: which rows are mails held for approval, and which
// appointments they name.
#include <gtest/gtest.h>

#include "app/data/services/communication/sent_email_status.h"
#include "platform/values/date_time.h"

using namespace Qt::StringLiterals;

namespace {

// Builds a row with just the fields the held-mail rules look at; the rest keep their defaults.
SentEmail mail(const char* status, const char* provider, Row metadata, bool deleted = false)
{
    SentEmail row;
    row.status = QString::fromUtf8(status);
    row.provider = QString::fromUtf8(provider);
    row.metadata = std::move(metadata);
    row.deleted = deleted;
    return row;
}

} // namespace

TEST(SentEmailHeldMail, HeldMailsArePendingKnownKindsThatAreNoLetters)
{
    struct Case {
        const char* name;
        SentEmail row;
        // What heldMailKind() returns. It is independent of `held`: a letter or a deleted row
        // still reports its kind.
        QString kind;
        bool held;
        bool appointmentMail;
    };
    // A mail is held when its status is pending, it is not a letter, it is not deleted and its
    // kind is a known one. The status is compared without blanks and case, " Pending " being
    // pending. The kind loses its blanks too but keeps its case, so "Recall" is unknown and not
    // held.
    const Case cases[] = {
        {"pending with blanks and a capital P", mail(" Pending ", "resend", Row{{"hold_kind", "recall"}}), u"recall"_s, true, false},
        {"a letter", mail("pending", "letter", Row{{"hold_kind", "recall"}}), u"recall"_s, false, false},
        {"a kind in capitals", mail("pending", "resend", Row{{"hold_kind", "Recall"}}), u"Recall"_s, false, false},
        {"a kind with blanks", mail("pending", "resend", Row{{"hold_kind", " appointment_changes "}}),
         u"appointment_changes"_s, true, true},
        {"new appointments", mail("pending", "resend", Row{{"hold_kind", "new_appointments"}}), u"new_appointments"_s, true, true},
        {"deleted", mail("pending", "resend", Row{{"hold_kind", "new_appointments"}}, true), u"new_appointments"_s, false, false},
        {"sent", mail("sent", "resend", Row{{"hold_kind", "dunning"}}), u"dunning"_s, false, false},
        {"no kind", mail("pending", "resend", Row::object()), QString(), false, false},
        {"a kind that is no text", mail("pending", "resend", Row{{"hold_kind", 3}}), QString(), false, false},
        {"an unknown kind", mail("pending", "resend", Row{{"hold_kind", "newsletter"}}), u"newsletter"_s, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(heldMailKind(c.row), c.kind);
        EXPECT_EQ(isHeldMail(c.row), c.held);
        // Narrower than held: of the kinds here, the two about appointments qualify, while a held
        // recall does not.
        EXPECT_EQ(isHeldAppointmentMail(c.row), c.appointmentMail);
    }
}

TEST(SentEmailHeldMail, AppointmentIdsAreReadFromTheThreeListsInOrder)
{
    // From appointment_ids come 5 and 7; the repeated "5" is dropped, and "x" and true are no ids.
    // rescheduled_appointment_ids is a text and not a list, so its 8 is ignored.
    // cancelled_appointment_ids adds 9, its "5" being known already.
    const SentEmail row = mail("pending", "resend",
                               Row{{"hold_kind", "appointment_changes"},
                                   {"cancelled_appointment_ids", Row::array({9, "5"})},
                                   {"appointment_ids", Row::array({5, "7", "x", "5", "5.0", 5.0, true})},
                                   {"rescheduled_appointment_ids", "8"}});
    // The 9 stands last although its list is written first above: the order comes from the
    // function, not from the metadata.
    EXPECT_EQ(heldAppointmentIds(row), (QList<qint64>{5, 7, 9}));

    // Ids count from rows that are held appointment mails. So 12 falls out because of its kind, 13
    // because it belongs to a letter and 14 because that mail was sent; 11 joins the ids of the
    // first row.
    const std::vector<SentEmail> rows{
        row,
        mail("pending", "resend", Row{{"hold_kind", "new_appointments"}, {"appointment_ids", Row::array({11})}}),
        mail("pending", "resend", Row{{"hold_kind", "payment_reminder"}, {"appointment_ids", Row::array({12})}}),
        mail("pending", "letter", Row{{"hold_kind", "new_appointments"}, {"appointment_ids", Row::array({13})}}),
        mail("sent", "resend", Row{{"hold_kind", "new_appointments"}, {"appointment_ids", Row::array({14})}}),
    };
    EXPECT_EQ(appointmentIdsWithHeldMail(rows), (QSet<qint64>{5, 7, 9, 11}));
}

TEST(SentEmailStatusText, LabelTooltipAndColourOfEachStatus)
{
    const QColor green(0x31, 0x88, 0x43);
    const QColor red(0xC3, 0x4A, 0x36);
    const QColor teal(0x00, 0x8E, 0xA8);
    // The domain is in capitals to show that placeholder addresses are recognized regardless of
    // case.
    const QString demo = u"anna@DEMO.LUMRIK.INVALID"_s;
    struct Case {
        const char* name;
        QString status;
        std::optional<QString> reason;
        QString recipient;
        // Set when the missing address was marked as done by hand. It changes label, tooltip and
        // colour of that case, while a failed mail stays failed and red even with it.
        bool ignored;
        QString label;
        QString tooltip;
        QColor color;
    };
    // Status and reason are compared without outer blanks, so a reason of blanks counts as none
    // and " bounce " adds the line "Fehler: bounce". A skipped mail is told apart by its reason
    // and its recipient. An unknown status is shown exactly as stored, leading blank included,
    // which gives two blanks in "Status:  Bounced".
    const Case cases[] = {
        {"sent", u" Sent "_s, {}, u"a@b.de"_s, false, u"Gesendet"_s, u"Die E-Mail wurde erfolgreich versendet."_s, green},
        {"failed without reason", u"failed"_s, u"  "_s, u"a@b.de"_s, false, u"Fehlgeschlagen"_s,
         u"Der Versand ist fehlgeschlagen."_s, red},
        {"failed with reason", u"failed"_s, u" bounce "_s, u"a@b.de"_s, true, u"Fehlgeschlagen"_s,
         u"Der Versand ist fehlgeschlagen.\nFehler: bounce"_s, red},
        {"queued", u"queued"_s, {}, u"a@b.de"_s, false, u"Wartet auf Versand"_s,
         u"Die E-Mail wartet auf den Versand: sie geht von einem Gerät aus, auf dem das Passwort des Mailservers "
         "eingerichtet ist."_s,
         teal},
        {"claimed for delivery", u"sending"_s, {}, u"a@b.de"_s, false, u"Wird versendet"_s,
         u"Die E-Mail wird gerade versendet."_s, teal},
        {"pending", u"pending"_s, {}, u"a@b.de"_s, false, u"Wartet auf Freigabe"_s,
         u"Die Nachricht wartet auf die Freigabe der Praxis und wurde noch nicht versendet."_s, teal},
        {"suppressed", u"suppressed"_s, {}, u"a@b.de"_s, false, u"Versand deaktiviert"_s,
         u"Der Nachrichtenversand war deaktiviert — die E-Mail wurde nicht versendet."_s, teal},
        {"demo recipient in capitals", u"skipped"_s, {}, demo, false, u"Dummy-E-Mail ignoriert"_s,
         u"Platzhalter-Adresse — der Versand wurde übersprungen."_s, teal},
        {"postal dispatch", u"skipped"_s, u"postal_dispatch"_s, u""_s, false, u"Briefversand"_s,
         u"Der Patient erhält Post statt E-Mail — der E-Mail-Versand wurde übersprungen."_s, teal},
        {"outdated", u"skipped"_s, u"outdated_appointments"_s, u""_s, false, u"Verworfen"_s,
         u"Alle Termine dieser zurückgehaltenen Nachricht lagen in der Vergangenheit — sie wurde beim Öffnen verworfen."_s, teal},
        {"unsubscribed", u"skipped"_s, u"unsubscribed_all"_s, u""_s, false, u"Abbestellt"_s,
         u"Der Patient hat alle automatischen E-Mails abbestellt — die Nachricht wurde übersprungen."_s, teal},
        {"no address at all", u"skipped"_s, u"missing_email_and_address"_s, u""_s, false, u"Keine Adresse"_s,
         u"Der Patient hat weder eine E-Mail-Adresse noch eine vollständige Anschrift — weder Mail noch Brief ist möglich."_s, red},
        {"missing e-mail", u"skipped"_s, {}, u""_s, false, u"Fehlende E-Mail"_s,
         u"Der Patient hat keine gültige E-Mail-Adresse hinterlegt."_s, red},
        {"missing e-mail ignored", u"skipped"_s, u"invalid"_s, u""_s, true, u"Fehlende E-Mail ignoriert"_s,
         u"Die fehlende E-Mail-Adresse wurde manuell als erledigt markiert."_s, teal},
        {"unknown status", u" Bounced"_s, {}, u"a@b.de"_s, false, u" Bounced"_s, u"Status:  Bounced"_s, teal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sentEmailStatusLabel(c.status, c.reason, c.recipient, c.ignored), c.label);
        // The tooltip and the colour take the ignored flag before the recipient, while the label
        // takes the recipient first.
        EXPECT_EQ(sentEmailStatusTooltip(c.status, c.reason, c.ignored, c.recipient), c.tooltip);
        EXPECT_EQ(sentEmailStatusColor(c.status, c.reason, c.ignored, c.recipient), c.color);
    }
}

TEST(SentEmailHeldMail, KindsHaveTheirLabelOrderAndRules)
{
    struct Case {
        const char* kind;
        QString label;
        // The rank of the kind: the known kinds run from 0 to 7, and whatever is unknown shares 8
        // behind them.
        int order;
        bool editable;
        bool discardKeepsPending;
    };
    // An unknown kind and an empty one are treated alike, as a plain "Nachricht". Dunning is the
    // one kind whose text cannot be edited. Discarding leaves the row pending for the known kinds
    // from payment_reminder on, but not for the two appointment kinds or an unknown one.
    const Case cases[] = {
        {"appointment_changes", u"Terminänderung"_s, 0, true, false},
        {"new_appointments", u"Neue Termine"_s, 1, true, false},
        {"payment_reminder", u"Zahlungserinnerung"_s, 2, true, true},
        {"dunning", u"Mahnung"_s, 3, false, true},
        {"open_appointments", u"Offene Termine"_s, 4, true, true},
        {"recall", u"Folgerezept-Erinnerung"_s, 5, true, true},
        {"birthday", u"Geburtstagsgruß"_s, 6, true, true},
        {"review_request", u"Bewertungsanfrage"_s, 7, true, true},
        {"newsletter", u"Nachricht"_s, 8, true, false},
        {"", u"Nachricht"_s, 8, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const SentEmail row = mail("pending", "resend", Row{{"hold_kind", c.kind}});
        EXPECT_EQ(heldMailKindLabel(row), c.label);
        EXPECT_EQ(heldMailKindOrder(row), c.order);
        EXPECT_EQ(isHeldMailEditable(row), c.editable);
        EXPECT_EQ(discardKeepsRowPending(row), c.discardKeepsPending);
    }
}

TEST(SentEmailHeldMail, PastAppointmentLinesArePruned)
{
    // A fixed clock at noon on 10 May 2026, local time, since the dates in the lines are read as
    // local time as well.
    FakeClock clock(DateTime::local(2026, 5, 10, 12, 0).microsecondsSinceEpoch());
    // The greeting is no appointment line and stays. The line of 2020 is removed together with its
    // line break, the one of 2999 is kept, so one is removed and one remains. Both the dash and
    // the bullet are accepted as markers.
    const HeldMailPruneResult pruned =
        prunePastAppointmentLines(u"Hallo Anna,\n- Mo: 01.01.2020, 9:00 Uhr\n• 01.01.2999, 10:15 Uhr"_s, clock);
    EXPECT_EQ(pruned, (HeldMailPruneResult{u"Hallo Anna,\n• 01.01.2999, 10:15 Uhr"_s, 1, 1}));

    struct Case {
        const char* name;
        QString line;
        // If `removed` and `remaining` are both 0, the line was not recognized as an appointment;
        // it is then kept as ordinary text.
        int removed;
        int remaining;
    };
    // The pattern is strict: two-digit day and month, at most one word before the date, and "Uhr"
    // at the end. An appointment at exactly the current minute still remains, and one a minute
    // earlier is removed.
    const Case cases[] = {
        {"one-digit day and month", u"1.1.2020, 9:00 Uhr"_s, 0, 0},
        {"exactly now", u"10.05.2026, 12:00 Uhr"_s, 0, 1},
        {"a minute ago", u"10.05.2026, 11:59 Uhr"_s, 1, 0},
        {"a weekday word without dash", u"Sa: 09.05.2026, 8:00 Uhr"_s, 1, 0},
        {"two words before the date", u"am Mo: 09.05.2026, 8:00 Uhr"_s, 0, 0},
        {"without Uhr", u"09.05.2026, 8:00"_s, 0, 0},
        // Day 32 of April is 2 May, before now; month 13 of 2025 is January 2026.
        {"an overflowing day rolls over", u"32.04.2026, 9:00 Uhr"_s, 1, 0},
        {"an overflowing month rolls over", u"01.13.2025, 9:00 Uhr"_s, 1, 0},
        {"day 32 of May is in June", u"32.05.2026, 9:00 Uhr"_s, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HeldMailPruneResult result = prunePastAppointmentLines(c.line, clock);
        EXPECT_EQ(result.removedCount, c.removed);
        EXPECT_EQ(result.remainingCount, c.remaining);
        // Each case has a single line, so removing it leaves an empty text; otherwise the line
        // must come back unchanged.
        EXPECT_EQ(result.keptText, c.removed ? QString() : c.line);
    }
}

TEST(SentEmailHeldMail, AppointmentCountLabelPrefersTheBodyText)
{
    FakeClock clock(DateTime::local(2026, 5, 10, 12, 0).microsecondsSinceEpoch());
    // Builds a held mail of the given kind. The kind is written after the extra fields, so it
    // would win over a hold_kind among them.
    const auto held = [](const char* kind, Row extra) {
        Row metadata = std::move(extra);
        metadata["hold_kind"] = kind;
        return mail("pending", "resend", std::move(metadata));
    };
    struct Case {
        const char* name;
        SentEmail row;
        QString label;
    };
    // Appointment lines in the body decide first: if all are past, the label says so even though
    // two ids are stored. Without such a line the ids of the lists are added up, two plus one
    // cancelled giving "3 Termine". Nothing to count, or a kind that is not about appointments,
    // gives an empty label.
    const Case cases[] = {
        {"only past lines, with ids",
         held("new_appointments", Row{{"body_text", "- 01.01.2020, 9:00 Uhr"}, {"appointment_ids", Row::array({1, 2})}}),
         u"Termine vorbei"_s},
        {"one line ahead", held("appointment_changes", Row{{"body_text", "- 01.01.2020, 9:00 Uhr\n- 01.06.2026, 9:00 Uhr"}}),
         u"1 Termin"_s},
        {"three lines ahead",
         held("new_appointments",
              Row{{"body_text", "01.06.2026, 9:00 Uhr\n02.06.2026, 9:00 Uhr\n03.06.2026, 9:00 Uhr"}}),
         u"3 Termine"_s},
        {"no body text, one id", held("new_appointments", Row{{"appointment_ids", Row::array({4})}}), u"1 Termin"_s},
        {"blank body, three ids",
         held("new_appointments", Row{{"body_text", "  "}, {"appointment_ids", Row::array({4, 5})},
                                      {"cancelled_appointment_ids", Row::array({6})}}),
         u"3 Termine"_s},
        {"a body without lines counts ids", held("new_appointments", Row{{"body_text", "Hallo"}, {"appointment_ids", Row::array({4, 5})}}),
         u"2 Termine"_s},
        {"nothing to count", held("new_appointments", Row::object()), QString()},
        {"not an appointment kind", held("recall", Row{{"appointment_ids", Row::array({4})}}), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(heldAppointmentCountLabel(c.row, clock), c.label);
    }
}
