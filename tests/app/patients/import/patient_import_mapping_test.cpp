// Which column feeds which patient field: the local alias table, and the backend's column matcher with its
// failure paths (on the embedded backend it is not available, so callers fall back to the alias table).
#include <gtest/gtest.h>

#include <optional>

#include <QString>
#include <QStringList>

#include "app/data/services/patients/import/patient_import_service.h"
#include "tests/app/patients/import/import_test_printers.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;
using sync_test::SyncWorld;
using sync_test::unowned;

namespace {

using F = PatientImportField;
using Mapping = PatientImportHeaderMapping;

// The service borrows the base world's entities, client and clock. The base class is constructed
// before this member and destroyed after it, so the borrowed objects outlive the service.
struct MatcherWorld : SyncWorld {
    PatientImportService service{unowned(entities), client, clock};

    // Runs the request to its end. An empty optional means the matcher gave no usable mapping at
    // all, which differs from a mapping whose single headers have no field.
    std::optional<Mapping> request(const QStringList& headers) { return run(service.requestAiMapping(headers)); }

    // The matcher answers `data` with `status`.
    void answer(int status, Row data)
    {
        // The handler holds copies of status and data because it is called by a later request,
        // when the parameters of answer no longer exist.
        backend.registerServerFunction(u"map_patient_import_columns"_s,
                                       [status, data](FunctionContext&, const Row&) { return FunctionResponse{status, data}; });
    }
};

} // namespace

TEST(PatientImportMapping, HeadersMatchTheirFieldsAliases)
{
    // The lists headers and want run in parallel: want[i] is the field for headers[i], and nullopt
    // means that the header is known to the mapping but feeds no field.
    struct Case {
        const char* name;
        QStringList headers;
        QList<std::optional<F>> want;
    };
    // A field is given out once per list, to the first header that claims it. In the first case
    // Telefon takes phoneNumber, so Handy further right gets nothing.
    const Case cases[] = {
        {"typical German export",
         {u"Vorname"_s, u"Nachname"_s, u"Geb.-Datum"_s, u"PLZ"_s, u"Telefon"_s, u"Handy"_s},
         {F::firstName, F::lastName, F::birthDate, F::zip, F::phoneNumber, std::nullopt}},
        {"case, umlauts, sharp s and punctuation",
         {u"STRASSE"_s, u"Straße + Hausnr."_s, u"E-Mail"_s, u"Kostenträger"_s, u"Geschlecht:"_s, u"Anrede"_s},
         {F::street, std::nullopt, F::email, F::insuranceCompany, F::gender, F::title}},
        {"English headers",
         {u"First Name"_s, u"Surname"_s, u"Date of Birth"_s, u"Zip Code"_s, u"Mobile"_s, u"Notes"_s},
         {F::firstName, F::lastName, F::birthDate, F::zip, F::phoneNumber, F::notes}},
        {"one field per header, unknown headers",
         {u"Name"_s, u"Patient"_s, u"Straße und Hausnummer"_s, u"Kundennummer"_s, u""_s, u"Nr."_s},
         {F::fullName, std::nullopt, F::streetAndNumber, std::nullopt, std::nullopt, F::houseNumber}},
        {"every alias of a field in turn",
         {u"Versicherungsart"_s, u"Kassenart"_s, u"KV-Nr."_s, u"Versichertennummer"_s, u"Hausarzt"_s, u"Arzt"_s},
         {F::insuranceType, std::nullopt, F::insuranceNumber, std::nullopt, F::doctor, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mapping mapping = PatientImportService::heuristicMapping(c.headers);
        // The headers within a case are all different, so the mapping has one entry for each. The
        // size is checked first because value() also gives an empty optional for a missing key.
        ASSERT_EQ(mapping.size(), c.headers.size());
        for (qsizetype i = 0; i < c.headers.size(); ++i) {
            SCOPED_TRACE(c.headers[i].toStdString());
            EXPECT_EQ(mapping.value(c.headers[i]), c.want[i]);
        }
    }
}

TEST(PatientImportMapping, EveryAliasNamesExactlyOneField)
{
    // Collected across all fields, so an alias repeated within one field fails just as one shared
    // by two fields does.
    QStringList aliases;
    for (F field : allPatientImportFields()) {
        for (const QString& alias : patientImportFieldAliases(field)) {
            EXPECT_FALSE(aliases.contains(alias)) << alias.toStdString();
            aliases << alias;
            // The alias is mapped as the only header, so no other column can have taken its field
            // before.
            EXPECT_EQ(PatientImportService::heuristicMapping({alias}).value(alias), field) << alias.toStdString();
        }
        EXPECT_EQ(patientImportFieldFromName(patientImportFieldName(field)), field);
    }
    // Both lists are held to the same count: a field added to one and forgotten in the other fails
    // here.
    EXPECT_EQ(allPatientImportFields().size(), 18);
    EXPECT_EQ(patientImportAliasSearchOrder().size(), 18);
}

TEST(PatientImportMapping, EqualHeaderTextsKeepTheFirstAnswer)
{
    // The mapping is keyed by header text, so three headers leave two entries. The second Telefon
    // comes when phoneNumber is already taken; writing its result over the first would turn the
    // entry into nullopt.
    const Mapping mapping = PatientImportService::heuristicMapping({u"Telefon"_s, u"Vorname"_s, u"Telefon"_s});
    EXPECT_EQ(mapping.size(), 2);
    EXPECT_EQ(mapping.value(u"Telefon"_s), F::phoneNumber);
}

TEST(PatientImportMapping, MatcherIsNotAvailableOnTheEmbeddedBackend)
{
    MatcherWorld world;
    // No function was registered through answer here, so the backend replies 503, and the service
    // turns that into an empty result and one log line.
    EXPECT_EQ(world.request({u"Vorname"_s, u"Nachname"_s}), std::nullopt);
    EXPECT_EQ(world.log.lines(), QStringList{u"❌ map_patient_import_columns failed: 503"_s});

    // Only the headers travel.
    const LoggedRequest& sent = world.controls.requests().back();
    EXPECT_EQ(sent.kind, RequestKind::ServerFunction);
    EXPECT_EQ(sent.target, u"map_patient_import_columns"_s);
    // The whole body is compared, so an additional key, such as one with patient rows, would fail
    // the test.
    EXPECT_EQ(sent.params, (Row{{"headers", Row::array({"Vorname", "Nachname"})}}));
}

TEST(PatientImportMapping, MatcherAnswers)
{
    const QStringList headers = {u" Vorname "_s, u"Nachname"_s, u"PLZ"_s, u"Telefon"_s, u"Ort"_s, u"Notiz"_s};
    struct Case {
        const char* name;
        int status;
        Row data;
        std::optional<QList<std::optional<F>>> want;
        QStringList log;
    };
    // The answer holds both the padded and the trimmed spelling of the first header. The padded
    // one is null, so firstName can only come from a lookup by trimmed text, while the result
    // stays keyed by the padded header.
    const Row mapping = {{" Vorname ", nullptr},      {"Vorname", "firstName"}, {"Nachname", "lastName"},
                         {"PLZ", "postcode"},         {"Telefon", nullptr},     {"Notiz", 7}};
    // A 200 answer of the wrong shape gives no mapping and leaves no log line. The last case sends
    // a good mapping with status 500 to show that the status alone rules it out.
    const Case cases[] = {
        {"mapping by trimmed header; unknown names, null, missing and non-texts give none", 200,
         Row{{"mapping", mapping}},
         QList<std::optional<F>>{F::firstName, F::lastName, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, {}},
        {"mapping not an object", 200, Row{{"mapping", Row::array({"firstName", "lastName"})}}, std::nullopt, {}},
        {"no mapping", 200, Row{{"ok", true}}, std::nullopt, {}},
        {"answer not an object", 200, Row::array(), std::nullopt, {}},
        {"error status", 500, Row{{"mapping", mapping}}, std::nullopt, {u"❌ map_patient_import_columns failed: 500"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatcherWorld world;
        world.answer(c.status, c.data);
        const std::optional<Mapping> got = world.request(headers);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            for (qsizetype i = 0; i < headers.size(); ++i) {
                SCOPED_TRACE(headers[i].toStdString());
                // A header without a field must still have its entry, which value() alone could
                // not show.
                ASSERT_TRUE(got->contains(headers[i]));
                EXPECT_EQ(got->value(headers[i]), c.want->at(i));
            }
        }
        EXPECT_EQ(world.log.lines(), c.log);
    }
}

TEST(PatientImportMapping, MatcherRequestThatFailsIsLoggedAndGivesNone)
{
    MatcherWorld world;
    // The failure is limited to this one function. A thrown error is logged as "error:" with its
    // message, whereas a bad status is logged as "failed:" with its number.
    world.controls.failNext(1, BackendError(u"Netzwerk weg"_s), {RequestKind::ServerFunction, u"map_patient_import_columns"_s});
    std::optional<Mapping> got;
    ASSERT_NO_THROW(got = world.request({u"Vorname"_s}));
    EXPECT_FALSE(got.has_value());
    EXPECT_EQ(world.log.lines(), QStringList{u"❌ map_patient_import_columns error: Netzwerk weg"_s});
}
