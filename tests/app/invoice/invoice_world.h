/*
 * Drives an InvoiceViewModel with no backend, no real dialogs and no waiting. A test pushes values
 * into the subjects, moves time with advance() or lets pending work finish with settle(), and then
 * reads the recording fields. The callbacks built by dependencies() fill those fields and answer
 * through small coroutines, mostly finished at once. Settings that steer an answer, such as
 * confirmClose or dialogAnswers, are read when the callback runs, so they must be set before the
 * action under test.
 */
#pragma once

// The invoice tab's view model over scripted streams on the fake clock and scheduler, with fakes that record
// what the view model asked of its collaborators.

#include <chrono>

#include <QCoro/QCoroTask>

#include "app/ui/office/screens/invoice/invoice_view_model.h"
#include "platform/reactive/subjects.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/support/event_loop.h"

namespace invoice_test {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::drainEvents;


template<class T>
inline QCoro::Task<T> ready(T value)
{
    co_return value;
}

inline QCoro::Task<void> done()
{
    co_return;
}

inline QCoro::Task<std::vector<GkvBillablePrescription>> countedBillable(int* calls)
{
    ++*calls;
    co_return std::vector<GkvBillablePrescription>{};
}

// The answer arrives only once the fake clock has moved on by a second, for instance through
// advance(1s), so a test can look at the state while a dialog is still open.
inline QCoro::Task<bool> answerLater(FakeScheduler* scheduler, bool answer)
{
    co_await scheduler->delay(1s);
    co_return answer;
}

// The number follows the id, so id 7 gives "R-7"; the invoice belongs to patient 1 and defaults to
// 10000 cents, which is 100,00 €.
inline Invoice invoice(qint64 id, const QString& status, const DateTime& created, qint64 totalCents = 10000)
{
    Invoice i;
    i.id = id;
    i.patientId = 1;
    i.status = status;
    i.createdAt = created;
    i.totalCents = totalCents;
    i.publicInvoiceNumber = u"R-%1"_s.arg(id);
    return i;
}

class FakeTabs final : public MainTabsRouter {
public:
    QString route = u"InvoiceRoute"_s;
    QString activeMainRoute() const override { return route; }
    void show(const QString& next)
    {
        // The route changes before the signal goes out, so a listener that asks activeMainRoute()
        // already gets the new one.
        route = next;
        emit mainRouteChanged();
    }
};

// The callbacks capture this, so the world must stay where it was built. The view model is
// declared last and therefore destroyed first, while the streams, clock and scheduler it was given
// still exist.
struct InvoiceWorld {
    FakeClock clock{DateTime::local(2025, 3, 1, 10).microsecondsSinceEpoch()};
    FakeScheduler scheduler{clock};
    Subject<std::vector<PrescriptionWithDetails>> prescriptions;
    Subject<qint64> appointmentChanges;
    Subject<std::vector<Invoice>> invoices;
    Subject<std::vector<Patient>> patients;
    Subject<std::vector<BankTransaction>> bank;
    Subject<std::vector<SentEmail>> emails;
    Subject<std::optional<Office>> office;
    Subject<InvoiceSeenStateSnapshot> seen;
    Subject<OfficePermissions> permissions;
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();

    int gkvCalls = 0;
    QList<QString> marked; // "open 1,2", "paid 3", "abrechenbar …"
    std::vector<Row> invoked;
    Row answer = Row{{"ok", true}, {"updated", 1}};
    std::vector<Prescription> updatedPrescriptions;
    bool confirmClose = true;
    QString askedName;
    std::vector<std::pair<QString, QString>> dialogs; // title, file name
    std::vector<QByteArray> savedBytes;
    // Answers are used up from the front, one per dialog; with none left a dialog counts as
    // confirmed.
    QList<bool> dialogAnswers;
    bool slowDialogs = false;
    QList<qint64> exportedIds;
    QSet<qint64> failingMarks;

    std::unique_ptr<InvoiceViewModel> vm;

    InvoiceWorld() { vm = std::make_unique<InvoiceViewModel>(dependencies()); }

    // Sorts a copy, so expectations do not depend on the order in which ids were collected: 3, 1,
    // 2 becomes "1,2,3".
    static QString joined(const QList<qint64>& ids)
    {
        QList<qint64> sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        QStringList parts;
        for (qint64 id : sorted)
            parts << QString::number(id);
        return parts.join(u',');
    }

    InvoiceViewModel::Dependencies dependencies()
    {
        InvoiceViewModel::Dependencies d;
        d.prescriptions = prescriptions;
        d.appointmentChanges = appointmentChanges;
        d.invoices = invoices;
        d.patients = patients;
        d.bankTransactions = bank;
        d.sentEmails = emails;
        d.office = office;
        d.seenState = seen;
        d.permissions = permissions;
        d.toasts = toasts;
        d.clock = &clock;
        d.scheduler = &scheduler;
        d.computeGkvBillable = [this] { return countedBillable(&gkvCalls); };
        d.markAbrechenbarSeen = [this](QList<qint64> complete, QList<qint64> stale) {
            // Complete ids stand before the slash and stale ones after it, so {2, 1} and {5} read
            // "abrechenbar 1,2/5".
            marked << u"abrechenbar "_s + joined(complete) + u"/"_s + joined(stale);
            return done();
        };
        d.markOpenInvoicesSeen = [this](QList<qint64> ids) {
            marked << u"open "_s + joined(ids);
            return done();
        };
        d.markPaidInvoicesSeen = [this](QList<qint64> ids) {
            marked << u"paid "_s + joined(ids);
            return done();
        };
        d.invoke = [this](QString, Row body) {
            invoked.push_back(body);
            return ready(FunctionResponse{200, answer});
        };
        d.updatePrescription = [this](Prescription p) {
            updatedPrescriptions.push_back(p);
            return ready(true);
        };
        d.confirmCloseWithoutInvoice = [this](QString name) {
            askedName = name;
            return ready(confirmClose);
        };
        d.invoiceItems = [](qint64) { return ready(std::vector<InvoiceItem>{}); };
        d.saveFile = [this](QString title, QString name, QStringList, QByteArray bytes) {
            dialogs.emplace_back(title, name);
            savedBytes.push_back(bytes);
            const bool result = dialogAnswers.isEmpty() ? true : dialogAnswers.takeFirst();
            return slowDialogs ? answerLater(&scheduler, result) : ready(result);
        };
        d.updateInvoiceFields = [this](qint64 id, Row) {
            exportedIds << id;
            // The id is recorded even when the update is made to fail through failingMarks.
            return ready(!failingMarks.contains(id));
        };
        return d;
    }

    void settle()
    {
        // Events are drained on both sides of the flush: first to let queued work reach the
        // scheduler, then to deliver what the flush set off.
        drainEvents();
        scheduler.flush();
        drainEvents();
    }
    void advance(std::chrono::milliseconds by)
    {
        scheduler.advance(by);
        drainEvents();
    }
};

} // namespace invoice_test
