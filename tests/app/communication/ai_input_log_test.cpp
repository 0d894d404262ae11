/*
 * Runs the AI input log service against a local test backend and reads back the rows it wrote to
 * the ai_field_input table. LogWorld signs a client in first; each service is then built on that
 * client with a fixed office id, or with none to force a failure. Inputs go through log() one at a
 * time, because the service compares each with the one before, and logged() turns the stored rows
 * into "source|input" text for comparison.
 */
#include <memory>

#include <gtest/gtest.h>

#include "app/data/services/communication/ai_input_log_service.h"
#include "platform/log/dev_log.h"
#include "tests/app/backend/backend_world.h"
#include "tests/app/backend/fixed_office.h"

using namespace Qt::StringLiterals;
using backend_test::BackendWorld;
using backend_test::FixedOffice;

namespace {

struct LogWorld : BackendWorld {
    std::shared_ptr<LocalBackend> client = std::shared_ptr<LocalBackend>(a.newClient());

    LogWorld()
    {
        await(client->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
        // Work left over from signing in is finished before a test starts.
        lumrik::test::drainEvents();
    }

    QStringList logged()
    {
        QStringList rows;
        for (const Row& row : rowsOf(u"ai_field_input"_s)) {
            EXPECT_EQ(row["office_id"], officeA);
            rows << QString::fromStdString(row["source"].get<std::string>() + "|" + row["input"].get<std::string>());
        }
        return rows;
    }
};

} // namespace

TEST(AiInputLogService, WritesEachNewTrimmedInputOnce)
{
    LogWorld world;
    AiInputLogService service(world.client, std::make_shared<FixedOffice>(world.officeA));
    // Source and input together decide what counts as a repeat, and just the last pair matters.
    // Six calls leave four rows.
    const struct {
        const char* source;
        const char* input;
    } calls[] = {
        {"working_hours", "  Mo-Fr 8-16 "},
        {"working_hours", "Mo-Fr 8-16"},      // the same again: not written twice in a row
        {"working_hours", "   "},             // blank: nothing
        {"appointment_finder", "Mo-Fr 8-16"}, // another feature
        {"working_hours", "Di 9-12"},
        {"working_hours", "Mo-Fr 8-16"},      // again after another input
    };
    for (const auto& call : calls)
        world.await(service.log(QString::fromUtf8(call.source), QString::fromUtf8(call.input)));
    EXPECT_EQ(world.logged(), (QStringList{u"working_hours|Mo-Fr 8-16"_s, u"appointment_finder|Mo-Fr 8-16"_s,
                                           u"working_hours|Di 9-12"_s, u"working_hours|Mo-Fr 8-16"_s}));
}

TEST(AiInputLogService, FailuresAreLoggedAndTheSameInputIsTriedAgain)
{
    LogWorld world;
    DevLogCapture log;
    AiInputLogService withoutPractice(world.client, std::make_shared<FixedOffice>(std::nullopt));
    world.await(withoutPractice.log(u"waitlist"_s, u"nachmittags"_s));
    EXPECT_TRUE(log.contains(u"⚠️ AiInputLogService.log fehlgeschlagen: "_s));

    AiInputLogService service(world.client, std::make_shared<FixedOffice>(world.officeA));
    // Fails one request, and just on this table, so the retry below gets through.
    world.a.controls().failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"ai_field_input"_s});
    log.clear();
    world.await(service.log(u"waitlist"_s, u"nachmittags"_s));
    EXPECT_TRUE(log.contains(u"⚠️ AiInputLogService.log fehlgeschlagen: offline"_s));
    EXPECT_TRUE(world.logged().isEmpty());

    // Had the failed input been remembered as written, this call would be skipped as a repeat and
    // the table would stay empty.
    world.await(service.log(u"waitlist"_s, u"nachmittags"_s));
    EXPECT_EQ(world.logged(), QStringList{u"waitlist|nachmittags"_s});
}
