// Filling the patient record from a scanned ID document, a business card or a health card, against the
// embedded backend: which fields a scan fills, the age and century rules for birth dates, what the log
// may hold, the card's messages, and the scanner dialog closing after a picture.
#include <gtest/gtest.h>

#include "app/data/services/patients/patient_search.h"
#include "platform/log/dev_log.h"
#include "tests/app/patients/record/patient_record_media_world.h"

using namespace patient_record_test;

namespace {

// Builds a scan result the way the view model receives it: a map from key to value. A key listed
// twice would keep its last value, because insert replaces.
QVariantMap scan(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap map;
    for (const auto& [key, value] : entries)
        map.insert(key, value);
    return map;
}

} // namespace

TEST(PatientRecordCapture, ScanDataFillsTitleGenderAndFields)
{
    // An empty preset leaves the title or gender unset before the scan, and an empty expectation
    // means it must still be unset afterwards.
    struct Case {
        const char* name;
        std::optional<TitleType> presetTitle;
        std::optional<GenderType> presetGender;
        QVariantMap data;
        std::optional<TitleType> title;
        std::optional<GenderType> gender;
    };
    // The rows fix an order of precedence. A usable title in the scan sets the title and, if none
    // is set yet, the gender. Without one the first name is used for a guess, but "Dr." alone also
    // blocks that guess, while an empty title does not. With "Frau" chosen beforehand, the name
    // Thomas changes nothing, so even the gender stays unset.
    const Case cases[] = {
        {"Herr with a doctor's title", {}, {}, scan({{u"title"_s, u"Herr Dr."_s}}), TitleType::herr, GenderType::male},
        {"a doctor's title alone, no guess", {}, {}, scan({{u"title"_s, u"Dr."_s}, {u"first_name"_s, u"Thomas"_s}}), {}, {}},
        {"FRAU in capitals", {}, {}, scan({{u"title"_s, u"FRAU"_s}}), TitleType::frau, GenderType::female},
        {"first name guess", {}, {}, scan({{u"first_name"_s, u"Thomas"_s}}), TitleType::herr, GenderType::male},
        {"a chosen title stops the guess", TitleType::frau, {}, scan({{u"first_name"_s, u"Thomas"_s}}), TitleType::frau, {}},
        {"a set gender stays (title)", {}, GenderType::diverse, scan({{u"title"_s, u"Herr"_s}}), TitleType::herr, GenderType::diverse},
        {"a set gender stays (guess)", {}, GenderType::female, scan({{u"first_name"_s, u"Thomas"_s}}), TitleType::herr, GenderType::female},
        {"an empty title counts as absent", {}, {}, scan({{u"title"_s, u""_s}, {u"first_name"_s, u"Anna"_s}}), TitleType::frau, GenderType::female},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own world, so a title or gender set by one row cannot decide the
        // outcome of the next.
        MediaRecordWorld world;
        PatientDetailViewModel& model = world.open({});
        // The presets must go in before the scan. Set afterwards, they would overwrite the very
        // result that is checked, and the rows about keeping a value would prove nothing.
        model.updateTitle(c.presetTitle);
        model.updateGender(c.presetGender);
        model.prefillFromIdScanData(c.data);
        EXPECT_EQ(model.state().title, c.title);
        EXPECT_EQ(model.state().gender, c.gender);
    }
}

TEST(PatientRecordCapture, ScanDataFillsTextFieldsAndKeepsWhatIsMissing)
{
    MediaRecordWorld world;
    PatientDetailViewModel& model = world.open({});
    // City and zip are filled first because the scan treats them differently: it has no city key
    // at all, and a zip key with an empty text. Neither may clear what the field holds.
    model.field(F::city).setText(u"Bremen"_s);
    model.field(F::zip).setText(u"28195"_s);
    model.prefillFromIdScanData(scan({{u"first_name"_s, u"Erika"_s},
                                      {u"last_name"_s, u"Mustermann"_s},
                                      {u"street"_s, u"Heidestraße"_s},
                                      {u"house_number"_s, u"17"_s},
                                      {u"zip_code"_s, u""_s},
                                      {u"phone_number"_s, u" +49 (30) 123/45-67 "_s},
                                      {u"insurance_type"_s, u"Privatversicherung"_s},
                                      {u"insurance_company"_s, u"Allianz"_s},
                                      {u"insurance_number"_s, u"A123456789"_s}}));
    EXPECT_EQ(model.field(F::firstName).text(), u"Erika"_s);
    EXPECT_EQ(model.field(F::lastName).text(), u"Mustermann"_s);
    EXPECT_EQ(model.field(F::street).text(), u"Heidestraße"_s);
    EXPECT_EQ(model.field(F::houseNumber).text(), u"17"_s);
    EXPECT_EQ(model.field(F::zip).text(), u"28195"_s) << "an empty value keeps the field";
    EXPECT_EQ(model.field(F::city).text(), u"Bremen"_s) << "an absent key keeps the field";
    // Only the leading plus and the digits survive: " +49 (30) 123/45-67 " loses its outer blanks,
    // brackets, slash and hyphen and becomes "+49301234567".
    EXPECT_EQ(model.field(F::phone).text(), u"+49301234567"_s);
    EXPECT_EQ(model.state().insuranceType, InsuranceType::private_);
    EXPECT_EQ(model.field(F::insuranceCompany).text(), u"Allianz"_s);
    EXPECT_EQ(model.field(F::insuranceNumber).text(), u"A123456789"_s);
}

TEST(PatientRecordCapture, InsuranceTypeTextInAnyCase)
{
    // The match ignores case and accepts different endings: "PRIVAT" and "Privatversicherung" give
    // the same type, as do "Gesetzlich versichert" and "gesetzliche Krankenkasse". A text that
    // fits neither kind leaves the type unset instead of falling back to one of them.
    const struct {
        const char* text;
        std::optional<InsuranceType> want;
    } cases[] = {
        {"Privatversicherung", InsuranceType::private_},
        {"PRIVAT", InsuranceType::private_},
        {"Gesetzlich versichert", InsuranceType::law},
        {"gesetzliche Krankenkasse", InsuranceType::law},
        {"Beihilfe", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MediaRecordWorld world;
        PatientDetailViewModel& model = world.open({});
        model.prefillFromIdScanData(scan({{u"insurance_type"_s, QString::fromUtf8(c.text)}}));
        EXPECT_EQ(model.state().insuranceType, c.want);
    }
}

TEST(PatientRecordCapture, BirthDatesBelowFourteenAreSkippedAndCenturiesRepaired)
{
    MediaRecordWorld world;
    // The age limits are counted from the world's clock, so the expected dates move with it and
    // need no fixed "today".
    const DateTime today = DateTime::now(world.clock);
    const QDate date = today.toQDate();
    // The day is added before the years are taken off. With today as 2024-06-10 this gives
    // 2010-06-11, a person still thirteen for one more day, while fourteenToday is 2010-06-10 and
    // is just accepted. The two rows pin the limit from both sides.
    const QDate tomorrowFourteenYearsAgo = date.addDays(1).addYears(-14);
    const QDate fourteenToday = date.addYears(-14);
    // An empty expectation means the birth date stays unset, which is the outcome for too young a
    // person as well as for unreadable text. The year 0085 is a valid date to the parser, so it
    // has to be moved to 1985 rather than be refused.
    const struct {
        const char* name;
        QString text;
        std::optional<QDate> want;
    } cases[] = {
        {"adult", u"1985-03-04"_s, QDate(1985, 3, 4)},
        {"twelve years old", date.addYears(-12).toString(Qt::ISODate), std::nullopt},
        {"fourteenth birthday tomorrow", tomorrowFourteenYearsAgo.toString(Qt::ISODate), std::nullopt},
        {"fourteenth birthday today", fourteenToday.toString(Qt::ISODate), fourteenToday},
        {"two-digit year", u"0085-03-04"_s, QDate(1985, 3, 4)},
        {"not a date", u"vierter März"_s, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The world is shared here, but open() replaces the view model, so the date accepted in
        // one row is gone before a row that expects none.
        PatientDetailViewModel& model = world.open({});
        model.prefillFromIdScanData(scan({{u"birth_date"_s, c.text}}));
        const std::optional<DateTime> birth = model.state().birthDate;
        // Stops the test on a mismatch, because the check below reads through birth and would
        // otherwise dereference an empty optional.
        ASSERT_EQ(birth.has_value(), c.want.has_value());
        if (c.want) {
            EXPECT_EQ(birth->toQDate(), *c.want);
        }
    }
}

TEST(PatientRecordCapture, TheLogNamesKeysButNoValue)
{
    MediaRecordWorld world;
    PatientDetailViewModel& model = world.open({});
    // The capture has to exist before the scans run, since it is their lines that are searched.
    DevLogCapture log;
    // The birth date belongs to a ten-year-old, so this scan goes through the age refusal as well
    // as the normal filling. A line explaining that refusal must not quote the date.
    model.prefillFromIdScanData(scan({{u"first_name"_s, u"Erika"_s},
                                      {u"last_name"_s, u"Mustermann"_s},
                                      {u"birth_date"_s, DateTime::now(world.clock).toQDate().addYears(-10).toString(Qt::ISODate)},
                                      {u"street"_s, u"Heidestraße"_s},
                                      {u"insurance_number"_s, u"A123456789"_s}}));
    // The second scan takes the other refusal, a date that cannot be parsed. Its year, 1980, is
    // among the values looked for below.
    model.prefillFromIdScanData(scan({{u"birth_date"_s, u"31.02.1980x"_s}}));
    const QString all = log.lines().join(u'\n');
    // Shows that the scan did log something. Without it the checks for missing values would also
    // pass on an empty log.
    EXPECT_TRUE(all.contains(u"last_name"_s));
    // The last entry is the year of the refused birth date, worked out from the clock: a clock in
    // 2024 gives "2014".
    for (const QString& value : {u"Erika"_s, u"Mustermann"_s, u"Heidestraße"_s, u"A123456789"_s, u"1980"_s,
                                 QString::number(DateTime::now(world.clock).year() - 10)})
        EXPECT_FALSE(all.contains(value)) << value.toStdString();
}

TEST(PatientRecordCapture, HealthCardFillsTheEditorAndAlwaysMeansStatutory)
{
    // The gender starts as diverse, so "keeps" can be told from "sets". W and f both mean female,
    // M means male, and a missing or unknown code leaves diverse in place.
    const struct {
        const char* name;
        std::optional<QString> code;
        std::optional<GenderType> want;
    } cases[] = {
        {"no code keeps the gender", std::nullopt, GenderType::diverse},
        {"W", u"W"_s, GenderType::female},
        {"f lower case", u"f"_s, GenderType::female},
        {"M", u"M"_s, GenderType::male},
        {"X keeps", u"X"_s, GenderType::diverse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MediaRecordWorld world;
        PatientDetailViewModel& model = world.open({});
        model.updateGender(GenderType::diverse);
        // Starts as private so that the switch to statutory is visible. The card carries no
        // insurance type of its own; reading it is enough to set one.
        model.updateInsuranceType(InsuranceType::private_);
        model.field(F::city).setText(u"Bremen"_s);
        // The values cover three treatments: plain text is copied, the padded street is trimmed,
        // and the city of blanks counts as missing and leaves "Bremen" alone.
        InsuredPersonData card;
        card.firstName = u"Erika"_s;
        card.street = u" Heidestraße "_s;
        card.lastName = u"Mustermann"_s;
        card.city = u"  "_s;
        card.insurerName = u"AOK Bremen"_s;
        card.insuranceNumber = u"A123456789"_s;
        card.birthDate = QDate(2015, 6, 1);
        card.gender = c.code;
        world.cards->card = card;
        EXPECT_TRUE(world.await(model.readInsuranceCard()));
        EXPECT_EQ(model.state().gender, c.want);
        EXPECT_EQ(model.state().insuranceType, InsuranceType::law);
        EXPECT_EQ(model.field(F::firstName).text(), u"Erika"_s);
        EXPECT_EQ(model.field(F::street).text(), u"Heidestraße"_s) << "trimmed";
        EXPECT_EQ(model.field(F::city).text(), u"Bremen"_s) << "a blank card value keeps the field";
        EXPECT_EQ(model.field(F::insuranceCompany).text(), u"AOK Bremen"_s);
        // Needed before the date is read through the optional in the next check.
        ASSERT_TRUE(model.state().birthDate);
        EXPECT_EQ(model.state().birthDate->toQDate(), QDate(2015, 6, 1)) << "taken as read, no age rule";
        EXPECT_EQ(world.shownToasts(), QStringList{u"info: Karte gelesen: Erika Mustermann"_s});
        EXPECT_FALSE(model.isBusy());
    }
}

TEST(PatientRecordCapture, CardFailuresShowTheirMessageAndClearBusy)
{
    // The reader's own error codes each have a message that tells the user what to do. Any other
    // exception gets the general text, and its own wording, here "kaputt", does not reach the
    // toast.
    const struct {
        const char* name;
        std::exception_ptr failure;
        QString toast;
    } cases[] = {
        {"no card", std::make_exception_ptr(CardReaderException(CardReaderError::noCard)),
         u"error: Es steckt keine Karte im Lesegerät."_s},
        {"no reader", std::make_exception_ptr(CardReaderException(CardReaderError::noReader)),
         u"error: Es ist kein Kartenlesegerät angeschlossen. Bitte Gerät einstecken und erneut versuchen."_s},
        {"anything else", std::make_exception_ptr(std::runtime_error("kaputt")),
         u"error: Die Karte konnte nicht gelesen werden."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MediaRecordWorld world;
        PatientDetailViewModel& model = world.open({});
        // The fake reader rethrows this inside its coroutine, so the view model meets it while
        // awaiting the card, as it would a real reader's error.
        world.cards->failure = c.failure;
        EXPECT_FALSE(world.await(model.readInsuranceCard()));
        EXPECT_EQ(world.shownToasts(), QStringList{c.toast});
        // The busy flag has to be cleared on the failure path too, or the record would go on
        // looking busy after the toast.
        EXPECT_FALSE(model.isBusy());
        EXPECT_TRUE(model.field(F::lastName).text().isEmpty());
    }
}

TEST(PatientRecordCapture, AnIdPictureClosesTheScannerWithEitherToastAndOneUsageEvent)
{
    // An empty answer means that the scan function is not registered with the backend, so the call
    // itself fails.
    const struct {
        const char* name;
        std::optional<Row> answer;
        QString toast;
    } cases[] = {
        {"recognised", Row{{"first_name", "Erika"}, {"last_name", "Mustermann"}}, u"info: Patientendaten wurden gescannt."_s},
        {"AI not available here", std::nullopt, u"error: Fehler beim Scannen des Bildes."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MediaRecordWorld world;
        PatientDetailViewModel& model = world.open({});
        if (c.answer)
            world.answerIdScan(*c.answer);
        // Counts the calls instead of noting that one happened, so closing the dialog twice would
        // also fail the test. The callback holds a reference to it, which is valid because the
        // scan is awaited in this scope.
        int closed = 0;
        world.await(model.processPatientIdImage(media_test::encoded(media_test::noiseImage(64, 48), "JPEG"),
                                                [&closed] { ++closed; }));
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(world.shownToasts(), QStringList{c.toast});
        // The usage event is recorded once whatever the result, so a failed scan counts as a use
        // of the scanner as well.
        ASSERT_EQ(world.tracked.size(), 1u);
        EXPECT_EQ(world.tracked[0].first, u"scanner_used"_s);
        EXPECT_EQ(world.tracked[0].second, (Row{{"type", "patient"}}));
        // After a failed scan the last name is still empty.
        EXPECT_EQ(model.field(F::lastName).text(), c.answer ? u"Mustermann"_s : QString());
    }
}
