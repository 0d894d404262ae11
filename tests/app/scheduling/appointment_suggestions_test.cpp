/*
 * Checks how free text about a patient's availability becomes concrete time windows. Text the
 * local parser can handle is read on the spot; exclusions, rhythms and months go to an AI function
 * whose answers are queued here. The tests follow that second path through the request sent, the
 * reading of the answer, the single retry and the fallback to local reading. Requests and log
 * lines are inspected along with the windows, because they show which path was taken.
 */
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/services/appointmentfinder/appointment_suggestions_service_impl.h"
#include "app/data/services/appointmentfinder/date_time_range_parsing.h"
#include "tests/app/scheduling/scheduling_test_support.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;
using scheduling_test::texts;

namespace {

const QString kGemini = u"gemini_text"_s;

// One answer of the AI function: a response, or a failure of the request itself.
struct Answer {
    int status = 200;
    Row data = Row::object();
    bool fails = false;
};

// The slots travel as a string inside the response object, so the JSON in it has to be parsed
// separately from the response.
Answer textAnswer(const char* text)
{
    return Answer{200, Row{{"ok", true}, {"text", text}}};
}

// Members are initialised in the order of declaration, so availability and gemini must stay above
// service, which is built from them.
struct SuggestionsWorld : sync_test::SyncWorld {
    std::shared_ptr<AvailabilityService> availability = std::make_shared<AvailabilityService>(clock);
    std::shared_ptr<AvailabilityServiceGemini> gemini = std::make_shared<AvailabilityServiceGemini>(client, clock, scheduler);
    AppointmentSuggestionsServiceImpl service{availability, gemini};
    std::deque<Answer> answers;

    // Replaces the built-in refusal of the AI function with the queued answers.
    void answerWith(std::deque<Answer> queued)
    {
        answers = std::move(queued);
        backend.registerServerFunction(kGemini, [this](FunctionContext&, const Row&) {
            // An empty queue answers 500, so a request nobody planned for shows up as a failure.
            // The answer is copied before pop_front() destroys it, and both calls need the check
            // because they are undefined on an empty deque.
            const Answer next = answers.empty() ? Answer{500} : answers.front();
            if (!answers.empty())
                answers.pop_front();
            return FunctionResponse{next.status, next.data};
        });
    }

    // Queued failures of the request itself must be armed before the call; they come before the answers.
    void failNextRequest() { controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::ServerFunction, kGemini}); }

    // No value means that no availability could be determined; an empty list is a valid result
    // with no windows in it.
    std::optional<QList<DateTimeRange>> fetch(const QString& text, int weeks = AppointmentSuggestionsService::kDefaultNumberOfWeeks)
    {
        return run(service.fetchAndParseAvailability(text, weeks));
    }

    // Includes requests that were made to fail, in the order of the log, so retries can be
    // counted.
    std::vector<LoggedRequest> aiRequests() const
    {
        std::vector<LoggedRequest> found;
        for (const LoggedRequest& request : controls.requests()) {
            if (request.kind == RequestKind::ServerFunction && request.target == kGemini)
                found.push_back(request);
        }
        return found;
    }
};

const char* const kSlotArray = R"([{"start": "2025-05-06T09:00:00", "end": "2025-05-06T10:00:00"},
                                   {"start": "2025-05-13T09:00:00", "end": "2025-05-13T10:00:00"}])";
// The slots of kSlotArray as texts() prints them; the two must be changed together. The times
// carry no zone and come out unchanged, 09:00 as 09:00.
const QStringList kSlotTexts{u"2025-05-06 09:00:00.000 / 2025-05-06 10:00:00.000"_s,
                             u"2025-05-13 09:00:00.000 / 2025-05-13 10:00:00.000"_s};

} // namespace

TEST(AppointmentSuggestions, AsksTheAiOnlyForExclusionsRhythmsAndMonths)
{
    struct Case {
        const char* text;
        bool ai;
    };
    // A break counts as an exclusion, so "Pause 12-13" needs the AI although it holds nothing but
    // a time range.
    const Case cases[] = {
        {"Mo-Fr, außer in den Ferien", true},
        {"jede zweite Woche dienstags", true},
        {"im Mai", true},
        {"Mo-Fr, Pause 12-13", true},
        {"Mo-Fr vormittags", false},
        {"immer", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AppointmentSuggestionsServiceImpl::needsAi(QString::fromUtf8(c.text)), c.ai);
    }
}

TEST(AppointmentSuggestions, ReadsPlainTextLocallyForTheWeeksAsked)
{
    SuggestionsWorld world;
    // Queued only to expose a wrong turn: the AI path would give two windows instead of the
    // numbers below.
    world.answerWith({textAnswer(kSlotArray)});
    const std::optional<QList<DateTimeRange>> twentyWeeks = world.fetch(u"Mo-Fr vormittags"_s);
    ASSERT_TRUE(twentyWeeks);
    // Tuesday 14 November 2023, late evening: the windows start on Wednesday.
    EXPECT_EQ(twentyWeeks->size(), 99);
    // Five weekdays less this Tuesday, whose morning is over, leave four; over twenty weeks the
    // same loss turns 100 into 99.
    EXPECT_EQ(world.fetch(u"Mo-Fr vormittags"_s, 1)->size(), 4);
    EXPECT_FALSE(world.fetch(QString()));
    EXPECT_TRUE(world.aiRequests().empty());
}

TEST(AppointmentSuggestions, SendsTheTextWithTheLocalTime)
{
    SuggestionsWorld world;
    // Moves the clock off the full second to show that "now" carries milliseconds and drops the
    // remaining 456 microseconds.
    world.clock.advanceMicros(123'456);
    world.answerWith({textAnswer(kSlotArray)});
    world.fetch(u"Dienstags, nicht im Mai"_s);

    const std::vector<LoggedRequest> requests = world.aiRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].params, (Row{{"operation", "fetch_availability"},
                                       {"input", "Dienstags, nicht im Mai"},
                                       {"now", "2023-11-14 23:13:20.123"}}));
}

TEST(AppointmentSuggestions, ReadsTheAiAnswer)
{
    struct Case {
        const char* name;
        const char* text;
        std::optional<QStringList> want;
    };
    // An empty array is a proper answer without slots, whereas a missing "slots" key, a missing
    // end or an unreadable date gives no value at all.
    const Case cases[] = {
        {"fenced array", "```json\n" "[{\"start\": \"2025-05-06T09:00:00\", \"end\": \"2025-05-06T10:00:00\"},"
                         "{\"start\": \"2025-05-13T09:00:00\", \"end\": \"2025-05-13T10:00:00\"}]\n```", kSlotTexts},
        {"object with slots", R"({"slots": [{"start": "2025-05-06T09:00:00", "end": "2025-05-06T10:00:00"},
                                            {"start": "2025-05-13T09:00:00", "end": "2025-05-13T10:00:00"}]})", kSlotTexts},
        {"empty array", "[]", QStringList()},
        {"object without slots", R"({"windows": []})", std::nullopt},
        {"slot without end", R"([{"start": "2025-05-06T09:00:00"}])", std::nullopt},
        {"unreadable date", R"([{"start": "morgen", "end": "2025-05-06T10:00:00"}])", std::nullopt},
        {"no JSON", "Leider keine Angabe", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SuggestionsWorld world;
        world.answerWith({textAnswer(c.text)});
        const std::optional<QList<DateTimeRange>> got = world.fetch(u"jede zweite Woche"_s);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(texts(*got), *c.want);
        }
        // A successful response with unusable text is not asked for again; the complaint is logged
        // exactly when no value comes back.
        EXPECT_EQ(world.aiRequests().size(), 1u);
        EXPECT_EQ(world.log.contains(u"Zududuvirezu-KI antwortet nicht."_s), !c.want.has_value());
    }
}

TEST(AppointmentSuggestions, RetriesOnceAfterOneSecond)
{
    struct Case {
        const char* name;
        bool firstRequestFails;
        std::deque<Answer> answers;
        std::optional<QStringList> want;
        const char* logged;
    };
    // The failed request in the second case takes no answer from the queue, so one queued answer
    // is enough for two requests. After a second failure there is no third attempt.
    const Case cases[] = {
        {"500, then slots", false, {Answer{500, Row{{"error", "boom"}}}, textAnswer(kSlotArray)}, kSlotTexts,
         "gemini_text fetch_availability failed: 500 {\"error\":\"boom\"}"},
        {"request fails, then slots", true, {textAnswer(kSlotArray)}, kSlotTexts, "Error invoking gemini_text: offline"},
        {"500 twice", false, {Answer{500}, Answer{500}}, std::nullopt, "Zududuvirezu-KI antwortet nicht."},
        {"500, then no text", false, {Answer{500}, Answer{200, Row{{"ok", true}}}}, std::nullopt,
         "Zududuvirezu-KI antwortet nicht."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SuggestionsWorld world;
        world.answerWith(c.answers);
        // Has to be armed before fetch, which sends the first request.
        if (c.firstRequestFails)
            world.failNextRequest();
        const std::optional<QList<DateTimeRange>> got = world.fetch(u"im Mai"_s);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(texts(*got), *c.want);
        }
        EXPECT_TRUE(world.log.contains(QString::fromUtf8(c.logged)));

        const std::vector<LoggedRequest> requests = world.aiRequests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].atMicros - requests[0].atMicros, 1'000'000);
        // The retry states its own time, one second after 23:13:20, so the parameters are built
        // anew for each attempt.
        EXPECT_EQ(requests[1].params["now"], "2023-11-14 23:13:21.000");
    }
}

TEST(AppointmentSuggestions, ReadsLocallyWhenTheAiIsNotAvailableHere)
{
    SuggestionsWorld world; // the embedded backend's own answer: not available in local operation
    const std::optional<QList<DateTimeRange>> got = world.fetch(u"Dienstag, nicht im Mai"_s);

    ASSERT_TRUE(got);
    // Twenty Tuesdays counting today, whose window still has time left before 23:59. The last one
    // is nineteen weeks on, 26 March 2024.
    ASSERT_EQ(got->size(), 20);
    for (const DateTimeRange& range : *got) {
        EXPECT_EQ(range.start.toLocal().weekday(), 2);
        EXPECT_EQ(scheduling_test::wall(range.end).right(12), u"23:59:00.000"_s);
    }
    EXPECT_EQ(scheduling_test::wall(got->back().start), u"2024-03-26 00:00:00.000"_s);
    // The refusal of local operation is neither retried nor logged as a silent AI, unlike a 500.
    EXPECT_EQ(world.aiRequests().size(), 1u);
    EXPECT_FALSE(world.log.contains(u"Zududuvirezu-KI antwortet nicht."_s));
}

TEST(AppointmentSuggestions, RangeFromMapNeedsBothDates)
{
    // The date and time may be separated by "T" or a blank, and the seconds may be missing.
    const DateTimeRange range = DateTimeRangeParsing::fromMap(Row{{"start", "2025-05-06T09:00:00"}, {"end", "2025-05-06 10:00"}});
    EXPECT_EQ(scheduling_test::text(range), u"2025-05-06 09:00:00.000 / 2025-05-06 10:00:00.000"_s);

    struct Case {
        const char* name;
        Row map;
        const char* message;
    };
    // An array is reported like a map without the keys. A key that is present with a number or an
    // unreadable text gives the parsing error, whose end varies, so only the start of the message
    // is compared.
    const Case cases[] = {
        {"no end", Row{{"start", "2025-05-06T09:00:00"}}, "Map must contain 'start' and 'end' keys."},
        {"no object", Row::array(), "Map must contain 'start' and 'end' keys."},
        {"number", Row{{"start", 5}, {"end", "2025-05-06T10:00:00"}}, "Error parsing date strings from map: "},
        {"no date", Row{{"start", "gestern"}, {"end", "2025-05-06T10:00:00"}}, "Error parsing date strings from map: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            DateTimeRangeParsing::fromMap(c.map);
            // Without this line a call that throws nothing would let the case pass.
            ADD_FAILURE() << "no error";
        } catch (const FormatError& error) {
            EXPECT_TRUE(error.message().startsWith(QString::fromUtf8(c.message))) << error.message().toStdString();
        }
    }
}
