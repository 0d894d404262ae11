#include <memory>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/ui/office/main/force_update/force_update_app.h"
#include "app/ui/office/main/force_update/force_update_service_impl.h"
#include "backend/local_backend.h"
#include "platform/async/outcome.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/backend/backend_world.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

TEST(ForceUpdateService, ComparesTheFirstThreeVersionPartsAsNumbers)
{
    struct Case {
        const char* installed;
        const char* target;
        bool lower;
    };
    const Case cases[] = {
        {"1.9.0", "1.10.0", true},  {"2.4.1", "2.4.1", false}, {"2.4.1", "2.4.1.5", false},
        {"2.4", "2.4.1", true},     {"2.4.1", "2.4", false},   {"2.4.1+7", "2.4.1", true}, // "1+7" counts as 0
        {"3.0.0", "2.99.99", false}, {" 1 . 2 ", "1.3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.installed) + " vs " + c.target);
        EXPECT_EQ(ForceUpdateServiceImpl::isVersionLower(QString::fromLatin1(c.installed), QString::fromLatin1(c.target)),
                  c.lower);
    }
}

TEST(ForceUpdateService, ReadsTheMacosPolicyRowAndKeepsTheFlagsWithoutOne)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    auto backend = std::make_shared<LocalBackend>(backend_test::optionsFor(clock, scheduler));
    std::unique_ptr<LocalBackend> service = backend->newServiceClient();
    ForceUpdateServiceImpl gate(backend, u"2.4.1"_s);
    QSignalSpy changed(&gate, &ForceUpdateService::changed);
    const auto check = [&gate] { QCoro::waitFor(outcomeOf(gate.check())).take(); };

    QCoro::waitFor(service->from(u"app_version"_s)
                       .insert(Row{{"platform", "windows"}, {"min_version", "9.0.0"}})
                       .execute());
    check();
    EXPECT_EQ(changed.count(), 0) << "no row for this platform";
    EXPECT_FALSE(gate.updateRequired());

    QCoro::waitFor(service->from(u"app_version"_s)
                       .insert(Row{{"platform", "macos"}, {"min_version", "2.4.1"}, {"latest_version", " 2.5.0 "}})
                       .execute());
    check();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(gate.updateRequired());
    EXPECT_TRUE(gate.updateAvailable());
    EXPECT_EQ(gate.latestVersion(), u"2.5.0"_s);
    EXPECT_EQ(gate.message(), std::nullopt);

    QCoro::waitFor(service->from(u"app_version"_s)
                       .update(Row{{"min_version", nullptr}, {"latest_version", ""}, {"message", "Bitte aktualisieren"}})
                       .eq(u"platform"_s, "macos")
                       .execute());
    check();
    EXPECT_FALSE(gate.updateRequired());
    EXPECT_FALSE(gate.updateAvailable()) << "an empty latest version";
    EXPECT_EQ(gate.message(), u"Bitte aktualisieren"_s);
}

TEST(ForceUpdateApp, ShowsTheTrimmedMessageOrTheStandardText)
{
    EXPECT_EQ(ForceUpdateApp(u"  Bitte jetzt aktualisieren.  "_s, u"https://x"_s).bodyText(), u"Bitte jetzt aktualisieren."_s);
    EXPECT_EQ(ForceUpdateApp(u"   "_s, u"https://x"_s).bodyText(), ForceUpdateApp::kDefaultMessage);
    EXPECT_EQ(ForceUpdateApp(std::nullopt, u"https://x"_s).bodyText(), ForceUpdateApp::kDefaultMessage);
}
