// Address suggestions against the embedded backend on the fake clock: when lookups are sent, what they
// send, what an unusable answer gives, and the backend's own "not available" answer.
#include <gtest/gtest.h>

#include "app/data/services/patients/address_service.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Types text into the address service and checks both what reaches the backend and which lists
// come out. A test subscribes to a result stream before typing, because it counts every emission.
// It then moves the fake scheduler by hand, so pauses and late answers fall on exact milliseconds.
// The registered lookup builds its suggestions from the request, which ties a result to the query
// behind it. The failure cases put a canned answer or an error in its place.
struct AddressWorld : sync_test::SyncWorld {
    AddressService address{client, scheduler};
    // What the registered lookup answers; empty: a list of suggestions made from the request.
    std::optional<Row> cannedAnswer;

    // The handler keeps a pointer to this world, so the world must stay where it is while the
    // backend can still call it. It reads cannedAnswer on each call, which is why a test may set
    // the answer after registering.
    void installLookup()
    {
        backend.registerServerFunction(u"lookup_address"_s, [this](FunctionContext&, const Row& body) {
            if (cannedAnswer)
                return FunctionResponse{200, *cannedAnswer};
            // Locality requests get their own postal code back with a fixed name. Any other type
            // is treated as a street query, and the query gets "weg" added: "Hau " gives "Hau
            // weg", so a trimmed query would show in the result.
            if (body.value("type", "") == "locality")
                return FunctionResponse{200, Row{{"ok", true},
                                                 {"results", Row::array({Row{{"postalCode", body["postal_code"]},
                                                                             {"name", "Berlin"}}})}}};
            return FunctionResponse{200, Row{{"ok", true},
                                             {"results", Row::array({Row{{"name", body["query"].get<std::string>() + "weg"}}})}}};
        });
    }

    // The bodies of the lookups the user's client sent, oldest first.
    std::vector<Row> lookups() const
    {
        return controls.serverFunctionBodies(u"lookup_address"_s);
    }

    // The flush runs what is already due but does not move the clock. That is enough for a postal
    // code; a street query also needs the caller to advance past its pause.
    void type(BehaviorSubject<QString>& input, const QString& text)
    {
        input.add(text);
        scheduler.flush();
    }
};

QStringList namesOf(const std::vector<Locality>& localities)
{
    QStringList names;
    for (const Locality& locality : localities)
        names << locality.postalCode + u' ' + locality.name;
    return names;
}

QStringList namesOf(const std::vector<Street>& streets)
{
    QStringList names;
    for (const Street& street : streets)
        names << street.name;
    return names;
}

} // namespace

TEST(AddressService, PostalCodesAreLookedUpOnceTheyHaveFiveDigits)
{
    AddressWorld world;
    world.installLookup();
    lumrik::test::Emissions<std::vector<Locality>> results(world.address.localityResults());
    // Five entries, one digit longer each time, give one lookup but five emissions. The four short
    // entries each emit an empty list, so index 3 belongs to "1234" and index 4 to "12345".
    for (const QString& typed : {u"1"_s, u"12"_s, u"123"_s, u"1234"_s, u"12345"_s})
        world.type(world.address.postalCodeQuery(), typed);
    ASSERT_EQ(world.lookups().size(), 1u);
    EXPECT_EQ(world.lookups()[0], (Row{{"type", "locality"}, {"postal_code", "12345"}}));
    ASSERT_EQ(results.values.size(), 5u);
    EXPECT_TRUE(results.values[3].empty());
    EXPECT_EQ(namesOf(results.values[4]), QStringList{u"12345 Berlin"_s});

    // A sixth digit makes the text invalid again. The earlier suggestions are replaced by an empty
    // list instead of staying on show, and nothing is sent.
    world.type(world.address.postalCodeQuery(), u"123456"_s);
    EXPECT_EQ(world.lookups().size(), 1u);
    EXPECT_TRUE(results.values.back().empty());
    EXPECT_TRUE(world.log.contains(u"Address search query '123456' is not a 5-digit postal code. Operation skipped."_s));

    // Blanks around the digits are removed before the length check, so seven typed characters
    // still send "54321".
    world.type(world.address.postalCodeQuery(), u" 54321 "_s);
    world.type(world.address.postalCodeQuery(), u" 54321 "_s); // the same text again: no lookup
    ASSERT_EQ(world.lookups().size(), 2u);
    EXPECT_EQ(world.lookups()[1]["postal_code"], "54321");
    EXPECT_EQ(namesOf(results.values.back()), QStringList{u"54321 Berlin"_s});
    // Five emissions from the first loop, one for "123456" and one for " 54321 ". The repeated
    // text adds none.
    EXPECT_EQ(results.values.size(), 7u);
}

TEST(AddressService, ANewerPostalCodeDropsTheAnswerToAnOlderOne)
{
    AddressWorld world;
    world.installLookup();
    lumrik::test::Emissions<std::vector<Locality>> results(world.address.localityResults());
    // The first answer is due at 1 s. The second request leaves at 500 ms, so its answer is due at
    // 1.5 s. Advancing to 2.5 s passes both, which leaves the older answer every chance to appear.
    world.controls.setAnswerDelay(1s);
    world.type(world.address.postalCodeQuery(), u"11111"_s);
    world.scheduler.advance(500ms);
    world.type(world.address.postalCodeQuery(), u"22222"_s);
    world.scheduler.advance(2s);
    EXPECT_EQ(world.lookups().size(), 2u);
    // Both requests were sent, yet only one list came out. The older answer is dropped, not shown
    // briefly and then overwritten.
    ASSERT_EQ(results.values.size(), 1u);
    EXPECT_EQ(namesOf(results.values[0]), QStringList{u"22222 Berlin"_s});
}

TEST(AddressService, StreetsAreLookedUpAfterAPauseWithinTheChosenLocality)
{
    AddressWorld world;
    world.installLookup();
    lumrik::test::Emissions<std::vector<Street>> results(world.address.streetResults());
    world.address.setSelectedLocalityObject(Locality{u"12345"_s, u"Berlin"_s});
    // Texts are typed at 0, 100 and 200 ms and the loop ends at 300 ms, already 100 ms after the
    // last one. Another 199 ms makes 299 and sends nothing; one more reaches the 300 ms pause.
    // Each new text therefore restarts the wait.
    for (const QString& typed : {u"H"_s, u"Ha"_s, u"Hau "_s}) {
        world.type(world.address.streetQuery(), typed);
        world.scheduler.advance(100ms);
    }
    world.scheduler.advance(199ms);
    EXPECT_TRUE(world.lookups().empty());
    world.scheduler.advance(1ms);
    ASSERT_EQ(world.lookups().size(), 1u);
    EXPECT_EQ(world.lookups()[0], (Row{{"type", "streets"}, {"postal_code", "12345"}, {"locality", "Berlin"},
                                       {"query", "Hau "}, {"page_size", 50}}))
        << "the text as typed";
    EXPECT_EQ(namesOf(results.values.back()), QStringList{u"Hau weg"_s});

    // The same text after a pause: nothing new. Another choice of locality, even with equal values: anew.
    world.type(world.address.streetQuery(), u"Hau "_s);
    world.scheduler.advance(1s);
    EXPECT_EQ(world.lookups().size(), 1u);
    // Only a flush follows, with no advance: a new choice of locality repeats the current query at
    // once, without the typing pause.
    world.address.setSelectedLocalityObject(Locality{u"12345"_s, u"Berlin"_s});
    world.scheduler.flush();
    EXPECT_EQ(world.lookups().size(), 2u);

    // No locality: empty, without asking.
    world.address.setSelectedLocalityObject(std::nullopt);
    world.scheduler.flush();
    world.type(world.address.streetQuery(), u"Hauptstraße"_s);
    // Waiting well past the 300 ms pause rules out a lookup that is merely late.
    world.scheduler.advance(1s);
    EXPECT_EQ(world.lookups().size(), 2u);
    EXPECT_TRUE(results.values.back().empty());
}

TEST(AddressService, UnusableAnswersAndFailuresGiveEmptyListsAndALogLine)
{
    // The expected lines are compared as prefixes. That lets the "results not a list" case stop
    // before the printed payload.
    struct Case {
        const char* name;
        std::optional<Row> answer;
        bool fails;
        QString localityLine;
        QString streetLine;
    };
    const Case cases[] = {
        {"ok false", Row{{"ok", false}}, false, u"⚠️ lookup_address (locality) unexpected payload: {ok: false}"_s,
         u"⚠️ lookup_address (streets) unexpected payload: {ok: false}"_s},
        {"a list", Row::array({Row{{"name", "Berlin"}}}), false,
         u"⚠️ lookup_address (locality) unexpected payload: [{name: Berlin}]"_s,
         u"⚠️ lookup_address (streets) unexpected payload: [{name: Berlin}]"_s},
        {"results not a list", Row{{"ok", true}, {"results", "Berlin"}}, false,
         u"⚠️ lookup_address (locality) unexpected payload: "_s, u"⚠️ lookup_address (streets) unexpected payload: "_s},
        {"the call fails", std::nullopt, true, u"❌ lookup_address (locality) failed for '12345': Netz weg"_s,
         u"❌ lookup_address (streets) failed for 'Haupt' in 'Berlin': Netz weg"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddressWorld world;
        world.installLookup();
        world.cannedAnswer = c.answer;
        lumrik::test::Emissions<std::vector<Locality>> localities(world.address.localityResults());
        lumrik::test::Emissions<std::vector<Street>> streets(world.address.streetResults());
        world.address.setSelectedLocalityObject(Locality{u"12345"_s, u"Berlin"_s});
        // Two failures are queued because each case makes one locality and one street lookup. The
        // match keeps them from being used up by another kind of request.
        if (c.fails)
            world.controls.failNext(2, BackendError(u"Netz weg"_s), RequestMatch{RequestKind::ServerFunction, u"lookup_address"_s});
        world.type(world.address.postalCodeQuery(), u"12345"_s);
        world.type(world.address.streetQuery(), u"Haupt"_s);
        world.scheduler.advance(300ms);
        ASSERT_EQ(world.lookups().size(), 2u);
        // Exactly one empty list per stream: a failed lookup still emits, so a form listening to
        // the stream is told to clear its suggestions.
        ASSERT_EQ(localities.values.size(), 1u);
        EXPECT_TRUE(localities.values[0].empty());
        ASSERT_EQ(streets.values.size(), 1u);
        EXPECT_TRUE(streets.values[0].empty());
        EXPECT_EQ(world.linesStartingWith(c.localityLine).size(), 1);
        EXPECT_EQ(world.linesStartingWith(c.streetLine).size(), 1);
    }
}

TEST(AddressService, TheEmbeddedBackendHasNoLookupSoFormsGetNoSuggestions)
{
    // No lookup is registered here. The backend's refusal arrives as an ordinary answer with ok
    // false, so it is logged as an unexpected payload and not as a failed call.
    AddressWorld world;
    lumrik::test::Emissions<std::vector<Locality>> localities(world.address.localityResults());
    lumrik::test::Emissions<std::vector<Street>> streets(world.address.streetResults());
    world.address.setSelectedLocalityObject(Locality{u"12345"_s, u"Berlin"_s});
    world.type(world.address.postalCodeQuery(), u"12345"_s);
    world.type(world.address.streetQuery(), u"Haupt"_s);
    world.scheduler.advance(300ms);
    ASSERT_EQ(localities.values.size(), 1u);
    EXPECT_TRUE(localities.values[0].empty());
    ASSERT_EQ(streets.values.size(), 1u);
    EXPECT_TRUE(streets.values[0].empty());
    EXPECT_EQ(world.linesStartingWith(u"⚠️ lookup_address (locality) unexpected payload: {ok: false, error: Die Funktion "
                                      "\"lookup_address\" ist im lokalen Betrieb nicht verfügbar"_s)
                  .size(),
              1);
}
