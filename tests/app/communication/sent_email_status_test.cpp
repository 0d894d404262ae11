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
