// The held-mail rules of the sent e-mail rows: which rows are mails held for approval, and which
// appointments they name.
#include <gtest/gtest.h>

#include "app/data/services/communication/sent_email_status.h"

using namespace Qt::StringLiterals;

namespace {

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
        QString kind;
        bool held;
        bool appointmentMail;
    };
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
        EXPECT_EQ(isHeldAppointmentMail(c.row), c.appointmentMail);
    }
}

TEST(SentEmailHeldMail, AppointmentIdsAreReadFromTheThreeListsInOrder)
{
    const SentEmail row = mail("pending", "resend",
                               Row{{"hold_kind", "appointment_changes"},
                                   {"cancelled_appointment_ids", Row::array({9, "5"})},
                                   {"appointment_ids", Row::array({5, "7", "x", "5", "5.0", 5.0, true})},
                                   {"rescheduled_appointment_ids", "8"}});
    EXPECT_EQ(heldAppointmentIds(row), (QList<qint64>{5, 7, 9}));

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
    const QString demo = u"anna@DEMO.LUMRIK.INVALID"_s;
    struct Case {
        const char* name;
        QString status;
        std::optional<QString> reason;
        QString recipient;
        bool ignored;
        QString label;
        QString tooltip;
        QColor color;
    };
    const Case cases[] = {
        {"sent", u" Sent "_s, {}, u"a@b.de"_s, false, u"Gesendet"_s, u"Die E-Mail wurde erfolgreich versendet."_s, green},
        {"failed without reason", u"failed"_s, u"  "_s, u"a@b.de"_s, false, u"Fehlgeschlagen"_s,
         u"Der Versand ist fehlgeschlagen."_s, red},
        {"failed with reason", u"failed"_s, u" bounce "_s, u"a@b.de"_s, true, u"Fehlgeschlagen"_s,
         u"Der Versand ist fehlgeschlagen.\nFehler: bounce"_s, red},
        {"queued", u"queued"_s, {}, u"a@b.de"_s, false, u"Warteschlange"_s,
         u"Die E-Mail ist in der Warteschlange und wird in Kürze versendet."_s, teal},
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
        EXPECT_EQ(sentEmailStatusTooltip(c.status, c.reason, c.ignored, c.recipient), c.tooltip);
        EXPECT_EQ(sentEmailStatusColor(c.status, c.reason, c.ignored, c.recipient), c.color);
    }
}
