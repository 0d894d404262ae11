#include "app/data/services/communication/sent_email_status.h"

#include <algorithm>
#include <array>

#include "app/data/entities/row_rules.h"

using namespace Qt::StringLiterals;

namespace {

// In their fixed order.
const std::array<QString, 8>& knownHoldKinds()
{
    static const std::array<QString, 8> kinds{u"appointment_changes"_s, u"new_appointments"_s, u"payment_reminder"_s,
                                              u"dunning"_s,             u"open_appointments"_s, u"recall"_s,
                                              u"birthday"_s,            u"review_request"_s};
    return kinds;
}

bool isAppointmentKind(const QString& kind)
{
    return kind == u"appointment_changes"_s || kind == u"new_appointments"_s;
}

} // namespace

QString heldMailKind(const SentEmail& mail)
{
    const auto found = mail.metadata.find("hold_kind");
    if (found == mail.metadata.end() || !found->is_string())
        return {};
    return QString::fromStdString(found->get<std::string>()).trimmed();
}

bool isHeldMail(const SentEmail& mail)
{
    if (mail.deleted)
        return false;
    if (mail.status.trimmed().toLower() != u"pending"_s)
        return false;
    if (mail.provider == u"letter"_s)
        return false;
    const QString kind = heldMailKind(mail);
    const auto& kinds = knownHoldKinds();
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

bool isHeldAppointmentMail(const SentEmail& mail)
{
    return isHeldMail(mail) && isAppointmentKind(heldMailKind(mail));
}

QList<qint64> heldAppointmentIds(const SentEmail& mail)
{
    QList<qint64> ids;
    for (const char* key : {"appointment_ids", "rescheduled_appointment_ids", "cancelled_appointment_ids"}) {
        const auto found = mail.metadata.find(key);
        if (found == mail.metadata.end() || !found->is_array())
            continue;
        for (const Row& element : *found) {
            const std::optional<qint64> id = rd::lenientInt(Row{{"id", element}}, "id").get();
            if (id && !ids.contains(*id))
                ids.append(*id);
        }
    }
    return ids;
}

QSet<qint64> appointmentIdsWithHeldMail(const std::vector<SentEmail>& mails)
{
    QSet<qint64> ids;
    for (const SentEmail& mail : mails) {
        if (!isHeldAppointmentMail(mail))
            continue;
        for (const qint64 id : heldAppointmentIds(mail))
            ids.insert(id);
    }
    return ids;
}

bool isFailedEmailNeedingAction(const SentEmail& mail)
{
    const auto ignored = mail.metadata.find("ignored");
    if (ignored != mail.metadata.end() && ignored->is_boolean() && ignored->get<bool>())
        return false;
    const QString status = mail.status.trimmed().toLower();
    if (status == u"failed"_s)
        return true;
    if (status != u"skipped"_s)
        return false;
    const QString reason = mail.errorMessage ? mail.errorMessage->trimmed() : QString();
    const QString demoSuffix = u"@"_s + QString::fromLatin1(kDemoRecipientDomain);
    if (reason == u"demo_invalid_email"_s || mail.recipientEmail.toLower().endsWith(demoSuffix))
        return false;
    return reason != u"postal_dispatch"_s && reason != u"discarded_by_office"_s
           && reason != u"outdated_appointments"_s && reason != u"unsubscribed_all"_s;
}
