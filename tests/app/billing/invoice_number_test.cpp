/*
 * Runs the numbering of invoices against a simulated backend with two practices, each with its own
 * counter. The fixture prepares rows and reads them back through the service client, while numbers
 * are requested through the client of a practice, so access limits apply to the request alone. An
 * assignment has to store the number on the invoice and advance the counter together, which is why
 * the tests look at both afterwards. Covered are a counter set back, repeated and simultaneous
 * requests, refused invoices and a lost connection.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/billing/invoice_number_service.h"
#include "platform/async/when_all.h"
#include "platform/log/dev_log.h"
#include "tests/app/backend/backend_world.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

// GoogleTest builds a new fixture for each test, so counters and invoices do not carry over from
// one to the next.
class InvoiceNumbering : public ::testing::Test {
protected:
    InvoiceNumbering()
    {
        patientA = world.insert(*world.service, u"patient"_s, Row{{"office_id", world.officeA}, {"first_name", "Anna"}});
        patientB = world.insert(*world.service, u"patient"_s, Row{{"office_id", world.officeB}, {"first_name", "Bernd"}});
    }

    // The invoice starts without a public number; giving it one is left to the call under test.
    qint64 invoiceOf(qint64 office, const Row& patient)
    {
        return world.insert(*world.service, u"invoice"_s,
                            Row{{"office_id", office}, {"patient_id", patient["id"]}, {"status", "issued"},
                                {"total_cents", 4190}})["id"]
            .get<qint64>();
    }

    // Writes the counter directly, as a change from outside the numbering would. Numbers already
    // given stay on their invoices.
    void setCounter(qint64 office, Row next)
    {
        await(world.scheduler, world.service->from(u"office"_s).update(Row{{"invoice_number_next", std::move(next)}})
                                   .eq(u"id"_s, office).list());
    }

    Row counterOf(qint64 office)
    {
        return await(world.scheduler, world.service->from(u"office"_s).select().eq(u"id"_s, office).single())
            ["invoice_number_next"];
    }

    Row numberOf(qint64 invoice)
    {
        return await(world.scheduler, world.service->from(u"invoice"_s).select().eq(u"id"_s, invoice).single())
            ["public_invoice_number"];
    }

    // The shared_ptr is built on an empty owner, so it points to the client without owning it and
    // will not delete it. The client belongs to the world, or to the test, and has to outlive the
    // service.
    std::optional<QString> assign(BackendClient& client, qint64 invoice)
    {
        InvoiceNumberServiceImpl service(std::shared_ptr<BackendClient>(std::shared_ptr<void>(), &client));
        return await(world.scheduler, service.assign(invoice));
    }

    BackendWorld world;
    Row patientA;
    Row patientB;
};

} // namespace

// Numbers are printed as "R", year and month (the fake clock stands in November 2023), and the counter.
TEST_F(InvoiceNumbering, ACounterSetBackSkipsTheNumbersAlreadyGiven)
{
    const qint64 first = invoiceOf(world.officeA, patientA);
    const qint64 second = invoiceOf(world.officeA, patientA);
    const qint64 third = invoiceOf(world.officeA, patientA);
    const qint64 otherPractice = invoiceOf(world.officeB, patientB);
    setCounter(world.officeA, 41);
    // The second practice starts at 43 so that its number collides with the one the first practice
    // will need after the reset.
    setCounter(world.officeB, 43);
    EXPECT_EQ(assign(world.a, first), u"R2311-00041"_s);
    EXPECT_EQ(assign(world.a, second), u"R2311-00042"_s);
    EXPECT_EQ(assign(*world.b, otherPractice), u"R2311-00043"_s);

    // The practice's master data sets the counter back to 41.
    setCounter(world.officeA, 41);
    EXPECT_EQ(assign(world.a, third), u"R2311-00043"_s) << "41 and 42 are given; another practice's 43 is no obstacle";
    // The search passed 41 and 42, used 43 and left the counter one past the number used, not one
    // past the value it was set to.
    EXPECT_EQ(counterOf(world.officeA), 44);
}

TEST_F(InvoiceNumbering, TakesThePracticeCounterOncePerInvoice)
{
    const qint64 first = invoiceOf(world.officeA, patientA);
    const qint64 second = invoiceOf(world.officeA, patientA);
    setCounter(world.officeA, 1042);

    EXPECT_EQ(assign(world.a, first), u"R2311-01042"_s);
    // Read from the row, because the returned text alone would not show that the number was saved.
    EXPECT_EQ(numberOf(first), "R2311-01042");
    EXPECT_EQ(counterOf(world.officeA), 1043);

    EXPECT_EQ(assign(world.a, first), u"R2311-01042"_s) << "a numbered invoice keeps its number";
    EXPECT_EQ(counterOf(world.officeA), 1043) << "and uses none";

    EXPECT_EQ(assign(world.a, second), u"R2311-01043"_s);
    EXPECT_EQ(counterOf(world.officeA), 1044);
    EXPECT_EQ(counterOf(world.officeB), Row()) << "another practice's counter stays";
}

TEST_F(InvoiceNumbering, StartsAtOneWithoutCounter)
{
    const qint64 invoice = invoiceOf(world.officeB, patientB);
    EXPECT_EQ(assign(*world.b, invoice), u"R2311-00001"_s);
    // A missing counter counts as 1, and the first assignment writes the following value, 2, into
    // the practice's row.
    EXPECT_EQ(counterOf(world.officeB), 2);
}

TEST_F(InvoiceNumbering, TwoDevicesAtOnceGetConsecutiveNumbers)
{
    const std::unique_ptr<LocalBackend> secondDevice = world.a.newClient();
    await(world.scheduler, secondDevice->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
    const qint64 first = invoiceOf(world.officeA, patientA);
    const qint64 second = invoiceOf(world.officeA, patientA);
    setCounter(world.officeA, 7);
    // Set after the preparation, so that the two assignments overlap: the first answer is still
    // outstanding when the second request is made.
    world.a.controls().setAnswerDelay(std::chrono::milliseconds(500));

    InvoiceNumberServiceImpl onFirst(std::shared_ptr<BackendClient>(std::shared_ptr<void>(), &world.a));
    InvoiceNumberServiceImpl onSecond(std::shared_ptr<BackendClient>(std::shared_ptr<void>(), secondDevice.get()));
    // Both services are locals that live until the await returns, since the running tasks still
    // use them. The results come back in the order of the tasks, whichever finishes first.
    std::vector<QCoro::Task<std::optional<QString>>> both;
    both.push_back(onFirst.assign(first));
    both.push_back(onSecond.assign(second));
    const std::vector<std::optional<QString>> numbers = await(world.scheduler, whenAll(std::move(both)));

    ASSERT_EQ(numbers.size(), 2u);
    // Either result may be empty after a failure, so this must hold before the values are
    // dereferenced below.
    ASSERT_TRUE(numbers[0] && numbers[1]);
    EXPECT_NE(*numbers[0], *numbers[1]);
    // Starting from 7, the two requests take 7 and 8 and leave 9: no number is given twice and
    // none is left out.
    EXPECT_EQ(QStringList({*numbers[0], *numbers[1]}).join(u','), u"R2311-00007,R2311-00008"_s);
    EXPECT_EQ(counterOf(world.officeA), 9);
}

TEST_F(InvoiceNumbering, RefusesUnknownInvoicesAndThoseOfAnotherPractice)
{
    const qint64 foreign = invoiceOf(world.officeB, patientB);
    setCounter(world.officeB, 50);
    struct Case {
        const char* name;
        Row params;
        QString code;
    };
    // A foreign invoice gets the same code as one that does not exist, so the answer does not
    // reveal that it is there. Missing and malformed ids share a different code.
    const Case cases[] = {
        {"another practice's invoice", Row{{"p_invoice_id", foreign}}, u"P0002"_s},
        {"no such invoice", Row{{"p_invoice_id", 99999}}, u"P0002"_s},
        {"no invoice id", Row::object(), u"22023"_s},
        {"an id that is no integer", Row{{"p_invoice_id", "x"}}, u"22023"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called directly on the client, because the service turns an error into an empty result
        // and its code would be lost.
        const auto error = errorOf(world.scheduler, world.a.rpc(u"assign_public_invoice_number"_s, c.params));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, c.code);
    }
    // A refused request must leave no trace in the other practice: the invoice stays unnumbered
    // and the counter stays at 50.
    EXPECT_EQ(numberOf(foreign), Row());
    EXPECT_EQ(counterOf(world.officeB), 50);

    DevLogCapture log;
    EXPECT_EQ(assign(world.a, foreign), std::nullopt);
    // The name appears twice because the service puts it before the backend's message, which
    // already begins with it.
    EXPECT_TRUE(log.contains(u"❌ assign_public_invoice_number: assign_public_invoice_number: invoice %1 not found"_s.arg(foreign)))
        << log.lines().join(u'\n').toStdString();
}

TEST_F(InvoiceNumbering, AServiceThatCannotReachTheBackendGivesNoNumber)
{
    const qint64 invoice = invoiceOf(world.officeA, patientA);
    // Just the next call fails, so the second assignment for the same invoice goes through and
    // gets number 1.
    world.a.controls().failNext(1, BackendError(u"Verbindung verloren"_s, u"08006"_s));
    DevLogCapture log;
    EXPECT_EQ(assign(world.a, invoice), std::nullopt);
    EXPECT_TRUE(log.contains(u"❌ assign_public_invoice_number: Verbindung verloren"_s));
    EXPECT_EQ(assign(world.a, invoice), u"R2311-00001"_s) << "no number was used by the failed call";
}
