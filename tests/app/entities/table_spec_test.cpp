// The table descriptions: the backend row and local row they make for a sample entity, the CREATE TABLE
// text, the declaration errors they refuse, and their agreement with the backend catalogue.
#include <algorithm>
#include <memory>
#include <string>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QString>

#include "app/data/crypto/encrypted_columns.h"
#include "app/data/database/daos/table_rows.h"
#include "app/data/entities/accident_insurer.h"
#include "app/data/entities/anamnesis_form.h"
#include "app/data/entities/appointment.h"
#include "app/data/entities/appointment_heilpraktiker_item.h"
#include "app/data/entities/appointment_treatment.h"
#include "app/data/entities/bank_transaction.h"
#include "app/data/entities/calendar_day_note.h"
#include "app/data/entities/complaint.h"
#include "app/data/entities/email_template.h"
#include "app/data/entities/entity_tables.h"
#include "app/data/entities/gkv_billing_run.h"
#include "app/data/entities/gkv_tariff.h"
#include "app/data/entities/health_insurer.h"
#include "app/data/entities/heilpraktiker_service_block.h"
#include "app/data/entities/heilpraktiker_service_block_item.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/invoice_item.h"
#include "app/data/entities/letter_dispatch.h"
#include "app/data/entities/office.h"
#include "app/data/entities/office_document.h"
#include "app/data/entities/office_invitation.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/patient_image.h"
#include "app/data/entities/patient_referral.h"
#include "app/data/entities/patient_signature.h"
#include "app/data/entities/prescription.h"
#include "app/data/entities/prescription_treatment.h"
#include "app/data/entities/room.h"
#include "app/data/entities/row_rules.h"
#include "app/data/entities/sent_email.h"
#include "app/data/entities/table_spec.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/therapist_absence.h"
#include "app/data/entities/therapist_meeting.h"
#include "app/data/entities/therapist_shift.h"
#include "app/data/entities/therapist_treatment.h"
#include "app/data/entities/therapist_working_hour.h"
#include "app/data/entities/treatment.h"
#include "app/data/entities/user_profile.h"
#include "app/data/entities/waitlist_entry.h"
#include "backend/backend_catalogue.h"
#include "platform/errors/errors.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

// Holds plain and optional variants of the supported field types, so one description exercises
// required and nullable columns. It has no operator==, which is why the tests compare written rows
// instead of samples.
struct Sample {
    std::optional<qint64> id;
    qint64 count = 0;
    QString name;
    std::optional<QString> note;
    bool active = false;
    std::optional<bool> visible;
    double amount = 0.0;
    DateTime createdAt;
    std::optional<DateTime> day;
    TimeOfDay start;
    Row data = Row::object();
    std::optional<Row> extra;
    QStringList tags;
    qint64 localOnly = 0;
};

// The description is built on the first call and then shared by the tests, so it has to stay
// unchanged. In each col the second argument is the backend key and the third the local column
// name. A nullptr key keeps the column out of the backend row, and a nullptr local name keeps it
// out of the local table.
const TableSpec<Sample>& sampleTable()
{
    // A column may have a backend key and still take no part in the exchange: amount is neither
    // read nor sent, but it does get a local column. The two names may also differ, as with
    // created_at and createdAt.
    static const TableSpec<Sample> description{QStringLiteral("sample"), {
        col(&Sample::id, "id", u"id", ReadAs::lenientInt),
        col(&Sample::count, "count", u"count", ReadAs::lenientInt.orNumber(3).alsoWhenUnparsable()),
        col(&Sample::name, "name", u"name", ReadAs::anyText.orText(u"ohne"), FallbackKey{"title"}),
        col(&Sample::note, "note", u"note", ReadAs::optionalText),
        col(&Sample::active, "active", u"active", ReadAs::flagOr(true)),
        col(&Sample::visible, "visible", u"visible", ReadAs::optionalFlag),
        col(&Sample::amount, "amount", u"amount", ReadAs::notRead, WriteAs::notSent),
        col(&Sample::createdAt, "created_at", u"createdAt", ReadAs::lenientTimestamp.orNow(),
            WriteAs::utcTimestamp),
        col(&Sample::day, "day", u"day", ReadAs::calendarDate, WriteAs::dateText),
        col(&Sample::start, "start", u"start", ReadAs::timeOfDay, WriteAs::timeText),
        col(&Sample::data, "data", nullptr, ReadAs::notRead, WriteAs::notSent),
        col(&Sample::extra, nullptr, u"extra", ReadAs::notRead),
        col(&Sample::tags, nullptr, u"tags", ReadAs::notRead, Sql::text),
        col(&Sample::localOnly, nullptr, u"local_only", ReadAs::notRead),
    }};
    return description;
}

} // namespace

TEST(TableSpec, ReadsAndWritesTheBackendRowByEachColumnsRules)
{
    // The clock counts microseconds since the epoch, so this value is 2023-11-14T22:13:20Z, the
    // created_at expected wherever the row has none.
    FakeClock clock(1'700'000'000'000'000);
    struct Case {
        const char* name;
        Row row;
        const char* wantJson;
    };
    // In the first row the text "17" becomes the number 17, the number 12 becomes the text "12",
    // and the day loses its time of 23:30. The amount and the unknown key x do not come back. In
    // the second row "3.5" is no whole number, so count falls back to 3, name is taken from title,
    // and 07:05:09 is written as 07:05:00 because the seconds are dropped.
    const Case cases[] = {
        {"every key present",
         Row::parse(R"({"id":"17","count":5,"name":12,"note":"n","active":false,"visible":true,"amount":2.5,
                      "created_at":"2024-03-01T10:00:00Z","day":"1980-05-07T23:30:00Z","start":"08:30","x":1})"),
         R"({"id":17,"count":5,"name":"12","note":"n","active":false,"visible":true,)"
         R"("created_at":"2024-03-01T10:00:00.000Z","day":"1980-05-07","start":"08:30:00"})"},
        {"defaults, the fallback key and an unusable count",
         Row::parse(R"({"count":"3.5","title":"T","start":"07:05:09"})"),
         R"({"id":null,"count":3,"name":"T","note":null,"active":true,"visible":null,)"
         R"("created_at":"2023-11-14T22:13:20.000Z","day":null,"start":"07:05:00"})"},
        {"no name under either key",
         Row::parse(R"({"start":"07:05"})"),
         R"({"id":null,"count":3,"name":"ohne","note":null,"active":true,"visible":null,)"
         R"("created_at":"2023-11-14T22:13:20.000Z","day":null,"start":"07:05:00"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected literal is parsed and dumped again, so its spacing does not matter, but the
        // order of its keys does.
        EXPECT_EQ(sampleTable().toJson(sampleTable().fromJson(c.row, clock)).dump(), Row::parse(c.wantJson).dump());
    }
    // A failing rule fails the read.
    EXPECT_THROW(sampleTable().fromJson(Row::parse(R"({"start":"08:30","note":3})"), clock), RowReadError);
    // The flag rule supplies true for a missing value only; a number such as 1 is refused, not
    // converted.
    EXPECT_THROW(sampleTable().fromJson(Row::parse(R"({"active":1,"start":"08:30"})"), clock), RowReadError);
    // The time rule has no fallback here, so a row without start cannot be read, although the
    // other missing columns would get their defaults or stay unset.
    EXPECT_THROW(sampleTable().fromJson(Row::parse(R"({"name":"x"})"), clock), RowReadError);
}

TEST(TableSpec, MakesTheLocalTableAndItsRowsFromTheSameColumns)
{
    // NOT NULL follows the field type: plain fields get it and std::optional fields do not. The
    // list in tags is the exception, as it is nullable without being optional. Columns appear in
    // the order of the description, under their local names.
    EXPECT_EQ(sampleTable().createTableStatement(),
              u"CREATE TABLE IF NOT EXISTS `sample` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `count` INTEGER NOT NULL, "
              "`name` TEXT NOT NULL, `note` TEXT, `active` INTEGER NOT NULL, `visible` INTEGER, "
              "`amount` REAL NOT NULL, `createdAt` INTEGER NOT NULL, `day` INTEGER, `start` TEXT NOT NULL, "
              "`extra` TEXT, `tags` TEXT, `local_only` INTEGER NOT NULL)"_s);

    const TableMapping<Sample> mapping = tableMapping(sampleTable());
    // Each stored field gets a value other than its default, visible being a set false and not an
    // unset one. A column that the mapping forgot to read would otherwise come back as its default
    // and go unnoticed.
    Sample full;
    full.id = 4;
    full.count = 2;
    full.name = u"Name"_s;
    full.note = u"Notiz"_s;
    full.active = true;
    full.visible = false;
    full.amount = 12.75;
    full.createdAt = DateTime::utc(2024, 3, 1, 10);
    full.day = DateTime::local(1980, 5, 7);
    full.start = TimeOfDay{8, 30};
    full.extra = Row{{"a", 1}};
    full.tags = {u"x"_s, u"y"_s};
    full.localOnly = 9;
    // The second sample is left at its defaults, so the unset optional fields make the trip as
    // well.
    for (const Sample& sample : {full, Sample{}}) {
        SqlArgs values;
        mapping.write(sample, values);
        // The row below pairs names with values by position, so the test stops here if their
        // counts differ.
        ASSERT_EQ(values.size(), std::size_t(mapping.columns.size()));
        std::vector<QString> names(mapping.columns.begin(), mapping.columns.end());
        const Sample read = mapping.read(SqlRow(std::make_shared<SqlColumns>(names), values));
        // Writing the sample that was read and comparing the SQL values shows that nothing was
        // lost on the way through the row.
        SqlArgs again;
        mapping.write(read, again);
        EXPECT_EQ(again, values);
    }
    // Fourteen columns are described, and data is the one without a local name.
    EXPECT_EQ(mapping.columns.size(), 13);
    EXPECT_FALSE(mapping.columns.contains(u"data"_s)) << "a column without a local name is not stored locally";
}

TEST(TableSpec, LeavesAnUnsetFieldOutOfTheRowAndReadsAnUnusableStampAsNow)
{
    // Both fields are optional because onlyWhenSet needs a state in which there is nothing to
    // write.
    struct Stamped {
        std::optional<DateTime> updatedAt;
        std::optional<QString> status;
    };
    // With onlyWhenSet an unset field drops its key from the row instead of sending null.
    // nowWhenUnparsable replaces only a value that is present but unusable; a missing stamp stays
    // unset, unlike with the orNow rule of the sample table.
    static const TableSpec<Stamped> table{u"stamped"_s, {
        col(&Stamped::updatedAt, "updated_at", u"updated_at", ReadAs::lenientTimestamp.nowWhenUnparsable(),
            WriteAs::utcTimestamp, WriteAs::onlyWhenSet),
        col(&Stamped::status, "status", u"status", ReadAs::anyText, WriteAs::onlyWhenSet),
    }};
    FakeClock clock(1'700'000'000'000'000);
    struct Case {
        const char* name;
        const char* row;
        const char* wantJson;
    };
    // Missing and null keys both end as an empty row. The text "gestern" is no timestamp, so the
    // clock's time is written in its place.
    const Case cases[] = {
        {"keys missing", R"({})", R"({})"},
        {"keys null", R"({"updated_at":null,"status":null})", R"({})"},
        {"values", R"({"updated_at":"2024-03-01T10:00:00Z","status":"neu"})",
         R"({"updated_at":"2024-03-01T10:00:00.000Z","status":"neu"})"},
        {"an unusable stamp", R"({"updated_at":"gestern"})", R"({"updated_at":"2023-11-14T22:13:20.000Z"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table.toJson(table.fromJson(Row::parse(c.row), clock)).dump(), Row::parse(c.wantJson).dump());
    }
}

namespace {

// A field of an entity's own type, held as its text.
class Grade {
public:
    // Surrounding blanks are removed, and blank text becomes "keine", so a Grade built here has
    // text to show: " gut " is held as "gut" and "" as "keine". The constructor is implicit, so a
    // QString can be used where a Grade is expected.
    Grade(const QString& text = {}) : text_(text.trimmed().isEmpty() ? u"keine"_s : text.trimmed()) {} // NOLINT(google-explicit-constructor)
    const QString& text() const { return text_; }

private:
    QString text_;
};

// The fields stand in neither the backend order nor the local order; both orders come from the
// table description.
struct Placed {
    std::optional<qint64> id;
    std::optional<QString> mode;
    std::optional<qint64> weeks;
    Grade grade;
    qint64 officeId = 0;
    std::optional<QString> secret;
};

// Gives heldAs the text under which a Grade is sent and stored.
QString gradeText(const Grade& grade)
{
    return grade.text();
}

// Turns that text back into a Grade. The round trip is stable because trimming an already trimmed
// text changes nothing, and "keine" reads back as "keine".
Grade gradeOf(const QString& text)
{
    return Grade(text);
}

} // namespace

TEST(TableSpec, PlacesLocalColumnsAndSendsValuesInPlaceOfNull)
{
    // The backend row in the order of the description, the local table in its own; the field of its own type
    // goes through its text both ways.
    static const TableSpec<Placed> table{u"placed"_s, {
        col(&Placed::id, "id", u"id", ReadAs::optionalInt),
        col(&Placed::officeId, "office_id", u"officeId", ReadAs::strictInt, LocalAt{4}),
        col(&Placed::mode, "mode", u"mode", ReadAs::optionalText, WriteAs::nullAs(u"fixed")),
        col(&Placed::weeks, "weeks", u"weeks", ReadAs::optionalInt, WriteAs::nullAs(1)),
        col(&Placed::grade, "grade", u"grade", ReadAs::optionalText, heldAs(gradeText, gradeOf), FallbackKey{"note"}),
        col(&Placed::secret, "secret", u"secret", ReadAs::optionalText, WriteAs::notSent, LocalAt{1}),
    }};
    // LocalAt counts from zero: secret goes to position 1 and officeId to 4. The columns without a
    // position fill the gaps in description order, which puts id at 0, mode at 2, weeks at 3 and
    // grade at 5. The grade is NOT NULL even though its text is read as optional, since the field
    // itself is not an optional.
    EXPECT_EQ(table.createTableStatement(),
              u"CREATE TABLE IF NOT EXISTS `placed` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `secret` TEXT, "
              "`mode` TEXT, `weeks` INTEGER, `officeId` INTEGER NOT NULL, `grade` TEXT NOT NULL)"_s);

    struct Case {
        const char* name;
        const char* row;
        const char* wantJson;
    };
    // A null or missing mode is sent as "fixed" and missing weeks as 1. Without a grade the note
    // key is tried, and with neither key the Grade constructor supplies "keine". The secret of the
    // first row is read but does not appear in the expected JSON.
    const Case cases[] = {
        {"values", R"({"office_id":3,"mode":"flexible","weeks":2,"grade":" gut ","secret":"s","id":5})",
         R"({"id":5,"office_id":3,"mode":"flexible","weeks":2,"grade":"gut"})"},
        {"nulls and the fallback key", R"({"office_id":3,"mode":null,"note":"mittel"})",
         R"({"id":null,"office_id":3,"mode":"fixed","weeks":1,"grade":"mittel"})"},
        {"no grade under either key", R"({"office_id":3})",
         R"({"id":null,"office_id":3,"mode":"fixed","weeks":1,"grade":"keine"})"},
    };
    const TableMapping<Placed> mapping = tableMapping(table);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Placed read = table.fromJson(Row::parse(c.row));
        EXPECT_EQ(table.toJson(read).dump(), Row::parse(c.wantJson).dump());

        SqlArgs values;
        mapping.write(read, values);
        std::vector<QString> names(mapping.columns.begin(), mapping.columns.end());
        const Placed stored = mapping.read(SqlRow(std::make_shared<SqlColumns>(names), values));
        // This comparison cannot notice a lost secret, because toJson leaves it out; the next
        // check compares the field directly.
        EXPECT_EQ(table.toJson(stored).dump(), table.toJson(read).dump());
        EXPECT_EQ(stored.secret, read.secret) << "kept locally although never sent";
    }
    // The column is found by its member pointer, and the answer is the backend key, not the local
    // name officeId.
    EXPECT_EQ(table.keyOf(&Placed::officeId), std::string("office_id"));
    // A null in the row is told apart from the value 0, a difference that is gone once a plain
    // qint64 has been filled.
    EXPECT_TRUE(table.isNullIn(Row::parse(R"({"office_id":null})"), &Placed::officeId));
    EXPECT_FALSE(table.isNullIn(Row::parse(R"({"office_id":0})"), &Placed::officeId));
}

TEST(TableSpec, RefusesAColumnWhoseRulesDoNotFitItsField)
{
    // Neither field is optional, so rules that deal with an unset value have nothing to act on.
    struct Wrong {
        qint64 number = 0;
        QString text;
    };
    using Build = void (*)();
    // Each entry builds a description that must be refused: a text rule on a number; a backend
    // column that is sent but not read; a read rule without a backend key; onlyWhenSet and nullAs
    // on a field that cannot be unset; position 1 in a table with a single local column; and a
    // position for a column that has no local name. Lambdas delay the construction until the loop
    // runs it inside EXPECT_THROW.
    const Build cases[] = {
        [] { TableSpec<Wrong>(u"w"_s, {col(&Wrong::number, "n", u"n", ReadAs::strictText)}); },
        [] { TableSpec<Wrong>(u"w"_s, {col(&Wrong::text, "t", u"t", ReadAs::notRead)}); },
        [] { TableSpec<Wrong>(u"w"_s, {col(&Wrong::text, nullptr, u"t", ReadAs::strictText)}); },
        [] { TableSpec<Wrong>(u"w"_s, {col(&Wrong::text, "t", u"t", ReadAs::strictText, WriteAs::onlyWhenSet)}); },
        [] { TableSpec<Wrong>(u"w"_s, {col(&Wrong::text, "t", u"t", ReadAs::strictText, WriteAs::nullAs(u"x"))}); },
        [] { TableSpec<Wrong>(u"w"_s, {col(&Wrong::text, "t", u"t", ReadAs::strictText, LocalAt{1})}); },
        [] { TableSpec<Wrong>(u"w"_s, {col(&Wrong::text, "t", nullptr, ReadAs::strictText, LocalAt{0})}); },
        [] {
            // Both columns claim local position 0, which only one of them can have.
            TableSpec<Wrong>(u"w"_s, {col(&Wrong::number, "n", u"n", ReadAs::strictInt, LocalAt{0}),
                                      col(&Wrong::text, "t", u"t", ReadAs::strictText, LocalAt{0})});
        },
    };
    // The constructor itself raises the error, so a wrong description already fails when it is
    // built, before any row is read with it.
    for (const Build build : cases)
        EXPECT_THROW(build(), StateError);
}

namespace {

// The catalogue type a described column must have, by its field and writing rule; encrypted columns are
// text on the backend whatever they hold, encrypted lists and maps JSON holding their encrypted text.
ColumnType backendTypeOf(const ColumnInfo& c)
{
    // The switch has no default label, so a compiler that warns about unhandled enumerators can
    // point out a new FieldKind. The return after it covers values outside the enumeration.
    switch (c.field) {
    case FieldKind::Int:
    case FieldKind::OptInt:
        return ColumnType::Integer;
    case FieldKind::Flag:
    case FieldKind::OptFlag:
        return ColumnType::Bool;
    case FieldKind::Real:
        return ColumnType::Number;
    case FieldKind::Instant:
    case FieldKind::OptInstant:
        return ColumnType::Instant; // an instant or a date text, as the backend keeps either
    case FieldKind::Json:
    case FieldKind::OptJson:
    case FieldKind::TextList:
        return ColumnType::Json;
    case FieldKind::Text:
    case FieldKind::OptText:
        // A text field may carry serialized JSON. The writing rule decides here, since the field
        // kind alone would give Text.
        return c.write == WriteRule::JsonValue || c.write == WriteRule::JsonValueOrEmptyList ? ColumnType::Json
                                                                                             : ColumnType::Text;
    case FieldKind::Time:
        return ColumnType::Text;
    }
    return ColumnType::Text;
}

} // namespace

TEST(TableSpec, EveryDescribedColumnIsInTheBackendCatalogueWithItsType)
{
    // The shared pointer is kept for the whole test, as the table and column definitions below are
    // plain pointers obtained through it.
    const std::shared_ptr<const BackendCatalogue> catalogue = BackendCatalogue::standard();
    // The list is kept by hand: the description of a new entity is checked only once it is added
    // here. The common base class allows descriptions of different entity types in one array.
    const TableSpecBase* described[] = {
        &tableOf<AccidentInsurer>(),
        &tableOf<AnamnesisForm>(),
        &tableOf<Appointment>(),
        &tableOf<AppointmentHeilpraktikerItem>(),
        &tableOf<AppointmentTreatment>(),
        &tableOf<BankTransaction>(),
        &tableOf<CalendarDayNote>(),
        &tableOf<Complaint>(),
        &tableOf<EmailTemplate>(),
        &tableOf<GkvBillingRun>(),
        &tableOf<GkvTariff>(),
        &tableOf<HealthInsurer>(),
        &tableOf<HeilpraktikerServiceBlock>(),
        &tableOf<HeilpraktikerServiceBlockItem>(),
        &tableOf<Invoice>(),
        &tableOf<InvoiceItem>(),
        &tableOf<LetterDispatch>(),
        &tableOf<Office>(),
        &tableOf<OfficeDocument>(),
        &tableOf<OfficeInvitation>(),
        &tableOf<Patient>(),
        &tableOf<PatientImage>(),
        &tableOf<PatientReferral>(),
        &tableOf<PatientSignature>(),
        &tableOf<Prescription>(),
        &tableOf<PrescriptionTreatment>(),
        &tableOf<Room>(),
        &tableOf<SentEmail>(),
        &tableOf<Therapist>(),
        &tableOf<TherapistAbsence>(),
        &tableOf<TherapistMeeting>(),
        &tableOf<TherapistShift>(),
        &tableOf<TherapistTreatment>(),
        &tableOf<TherapistWorkingHour>(),
        &tableOf<Treatment>(),
        &tableOf<UserProfile>(),
        &tableOf<WaitlistEntry>(),
    };
    for (const TableSpecBase* table : described) {
        SCOPED_TRACE(table->name().toStdString());
        const TableDef* def = catalogue->table(table->name());
        // A failed assertion ends the whole test, so the tables after an unknown one are not
        // checked in that run. The traces name the table and column concerned.
        ASSERT_NE(def, nullptr);
        const EncryptedColumns& encrypted = encryptedColumnsFor(table->name());
        for (const ColumnInfo& c : table->columns()) {
            // Columns without a backend key exist only locally, so the catalogue has nothing to
            // compare them with.
            if (!c.key)
                continue;
            const QString key = QString::fromLatin1(c.key);
            SCOPED_TRACE(c.key);
            const ColumnDef* column = def->column(key);
            ASSERT_NE(column, nullptr);
            // Instants answered as text keep their text: a date-text column may hold a timestamp as well.
            // An encrypted list or map is sent as its encrypted JSON text in a JSON column.
            const bool isEncrypted =
                std::ranges::find(encrypted.columns, std::string(c.key)) != encrypted.columns.end();
            const bool isEncryptedJson =
                std::ranges::find(encrypted.jsonColumns, std::string(c.key)) != encrypted.jsonColumns.end();
            // A rule of the entity's own may write any kind of value: its column only has to exist.
            if (c.write == WriteRule::Own)
                continue;
            // Encryption outranks the field type: an encrypted column is expected as Text even if
            // its field is a number or a date. The check for encrypted JSON comes first, so a
            // column in that list is expected as Json whatever else applies.
            const ColumnType want = isEncryptedJson ? ColumnType::Json
                                    : isEncrypted   ? ColumnType::Text
                                                    : backendTypeOf(c);
            // Instants and dates share one field kind, so either catalogue type is accepted for
            // them; the other types must match exactly.
            if (want == ColumnType::Instant)
                EXPECT_TRUE(column->type == ColumnType::Instant || column->type == ColumnType::DateText);
            else
                EXPECT_EQ(int(column->type), int(want));
        }
    }
}
