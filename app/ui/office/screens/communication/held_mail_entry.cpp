/*
 * Looks for one held appointment mail in the stored sent mails and moves the user to its page.
 * Both entry coroutines wrap their search rule in a function and hand it to one shared coroutine,
 * which reads the mails, applies the rule and navigates. A failed read and a search without a
 * match end the same way, on the messages route. The two search functions work on a list passed
 * in, without any service.
 */
#include "app/ui/office/screens/communication/held_mail_entry.h"

#include <functional>

#include <QPointer>
#include <QWidget>

#include "app/data/di/service_locator.h"
#include "app/data/services/communication/sent_email_status.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/communication/communication_screens_registration.h"
#include "platform/async/detach.h"
#include "platform/async/outcome.h"

using namespace Qt::StringLiterals;

namespace {

std::optional<SentEmail> firstHeldAppointmentMailMatching(const std::vector<SentEmail>& mails,
                                                  const std::function<bool(const SentEmail&)>& matches)
{
    // The first match in list order wins, so the order of `mails` decides between several held
    // mails of one patient.
    for (const SentEmail& mail : mails) {
        if (isHeldMail(mail) && isHeldAppointmentMail(mail) && matches(mail))
            return mail;
    }
    return std::nullopt;
}

// `find` and `patientName` are taken by value because the coroutine frame has to keep them across
// the read.
QCoro::Task<void> openHeldMailFound(QWidget* context, std::function<std::optional<SentEmail>(const std::vector<SentEmail>&)> find,
                            QString patientName)
{
    const QPointer<QWidget> alive(context);
    std::optional<SentEmail> found;
    ServiceLocator* locator = nullptr;
    try {
        locator = &getIt();
        QCoro::Task<Outcome<std::vector<SentEmail>>> reading =
            outcomeOf(locator->get<UniversalEntityService>().getAll<SentEmail>());
        const Outcome<std::vector<SentEmail>> rows = co_await std::move(reading);
        if (!rows.error)
            found = find(*rows.value);
    } catch (...) {
        found.reset();
    }
    // The widget can be destroyed during the read; the QPointer is then null, and no page is
    // opened from it.
    if (!alive)
        co_return;
    if (!found || !locator) {
        try {
            navigate(alive, CommunicationRoute());
        } catch (...) {
            // A page outside the application's router has nowhere to go.
        }
        co_return;
    }
    SentEmailDetailScreen::Arguments arguments{
        .email = *found,
        .patientName = patientName,
        .recipients = {SentEmailRecipientInfo{.name = patientName, .email = found->recipientEmail}},
        .isBulk = false,
        .hasPersonalizedBody = false};
    ServiceLocator* services = locator;
    try {
        // The page is pushed without waiting for it, so the builder may run after this frame has
        // ended. It therefore captures copies of the arguments.
        detach(pushPage(alive, u"SentEmailDetailScreen"_s,
                        [services, arguments] { return createSentEmailDetailScreen(*services, arguments); }));
    } catch (...) {
    }
}

} // namespace

std::optional<SentEmail> heldAppointmentMailFor(const std::vector<SentEmail>& mails, qint64 appointmentId)
{
    return firstHeldAppointmentMailMatching(mails, [appointmentId](const SentEmail& mail) {
        return heldAppointmentIds(mail).contains(appointmentId);
    });
}

std::optional<SentEmail> heldAppointmentMailOfPatient(const std::vector<SentEmail>& mails, qint64 patientId)
{
    return firstHeldAppointmentMailMatching(mails, [patientId](const SentEmail& mail) { return mail.patientId == patientId; });
}

QCoro::Task<void> openHeldAppointmentMail(QWidget* context, AppointmentWithDetails appointment)
{
    const QString name = (appointment.patient.firstName + u' ' + appointment.patient.lastName).trimmed();
    const std::optional<qint64> id = appointment.appointment.id;
    co_await openHeldMailFound(
        context,
        [id](const std::vector<SentEmail>& mails) {
            // An appointment without an id matches no mail, which leads to the messages route.
            return id ? heldAppointmentMailFor(mails, *id) : std::optional<SentEmail>();
        },
        name);
}

QCoro::Task<void> openHeldMailForPatient(QWidget* context, qint64 patientId, QString patientName)
{
    co_await openHeldMailFound(
        context,
        [patientId](const std::vector<SentEmail>& mails) { return heldAppointmentMailOfPatient(mails, patientId); },
        std::move(patientName));
}
