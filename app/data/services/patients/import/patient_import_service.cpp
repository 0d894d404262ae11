/*
 * Turns the bytes of a patient list into stored patients in separate steps. Parsing yields a
 * trimmed table whose rows are as wide as its header; its headers are then matched to patient
 * fields, either by alias or by asking the backend. With a mapping from column positions to
 * fields, each row is built into a patient or counted as skipped. The import then compares these
 * patients with the stored ones and with each other, and adds the new ones in batches. Parsing and
 * the alias matching use no service state, so they can run on a worker thread.
 */
#include "app/data/services/patients/import/patient_import_service.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include <QRegularExpression>
#include <QSet>

#include "app/data/entities/patient.h"
#include "app/data/services/patients/import/delimited_text_reader.h"
#include "app/data/services/patients/import/workbook_reader.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/values/row.h"

using namespace Qt::StringLiterals;

// With exactly kMaxHeaders columns kept, a sheet that is too wide would look as if it just fitted.
// The extra column lets tableOf see the excess and refuse the table.
static_assert(patient_import::kTrackedWorkbookColumns == PatientImportService::kMaxHeaders + 1,
              "a workbook row keeps one column more than a table may have headers");

namespace {

// The table of the file's rows (see parseBytes); none when it has none. Works on the rows in place: a
// list of 10 000 rows should not be copied cell by cell.
std::optional<PatientImportTable> tableOf(QList<QStringList> rows, const QString& fileName)
{
    // Trimming comes before the search for blank rows, so a row holding nothing but spaces counts
    // as blank too.
    for (QStringList& row : rows) {
        for (QString& cell : row) {
            // Read through a const view: cells may share their text, and a mutable front() would copy it.
            const QString& text = cell;
            if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()))
                cell = std::move(cell).trimmed();
        }
    }
    // Blank rows above the header go as well, which makes the first row with any text the header.
    rows.removeIf([](const QStringList& row) {
        return std::all_of(row.begin(), row.end(), [](const QString& cell) { return cell.isEmpty(); });
    });
    // One header row and at least one data row are needed.
    if (rows.size() < 2)
        return std::nullopt;
    QStringList headers = std::move(rows.front());
    // Only empty headers at the end are cut: "Name", "", "Ort", "", "" becomes three headers. The
    // empty one in the middle stays, because removing it would shift the columns after it away
    // from their cells.
    while (!headers.isEmpty() && headers.back().isEmpty())
        headers.removeLast();
    if (headers.isEmpty() || headers.size() > PatientImportService::kMaxHeaders)
        return std::nullopt;

    rows.removeFirst();
    // Checked before the rows are padded, since the padding could itself create that many cells.
    // The product is computed in 64 bits.
    if (qint64(rows.size()) * headers.size() > PatientImportService::kMaxTableCells)
        return std::nullopt;
    // Short rows are filled with empty cells and long ones cut, so every row has one cell per
    // header. A row whose only text lay beyond the last header becomes empty here and is later
    // counted as skipped.
    for (QStringList& row : rows)
        row.resize(headers.size());
    return PatientImportTable{fileName, std::move(headers), std::move(rows)};
}

// Lower case, umlauts and "ß" spelled out, then only "a"-"z" and "0"-"9".
QString normalizedHeader(const QString& header)
{
    // Lower case has to come first, as only the small umlauts are replaced below. "Straße /
    // Hausnummer" becomes "strassehausnummer", an alias of streetAndNumber, and "Geb.-Datum"
    // becomes "gebdatum", an alias of birthDate.
    QString lower = header.toLower();
    lower.replace(u'ä', u"ae"_s).replace(u'ö', u"oe"_s).replace(u'ü', u"ue"_s).replace(u'ß', u"ss"_s);
    QString kept;
    kept.reserve(lower.size());
    for (const QChar c : lower) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            kept += c;
    }
    return kept;
}

// The alias lists turned around for lookup by header. The map is built once, on first use; as a
// local static it is initialised safely even when a worker thread gets here first.
const QHash<QString, PatientImportField>& fieldsByAlias()
{
    static const QHash<QString, PatientImportField> byAlias = [] {
        QHash<QString, PatientImportField> map;
        for (PatientImportField field : patientImportAliasSearchOrder()) {
            for (const QString& alias : patientImportFieldAliases(field)) {
                if (!map.contains(alias))
                    map.insert(alias, field);
            }
        }
        return map;
    }();
    return byAlias;
}

// The gender a form of address implies.
std::optional<GenderType> genderOfTitle(const std::optional<QString>& title)
{
    if (!title)
        return std::nullopt;
    // Only the plain forms count. "Dr." says nothing about gender and gives none.
    const QString text = title->trimmed().toLower();
    if (text == u"herr" || text == u"hr" || text == u"hr.")
        return GenderType::male;
    if (text == u"frau" || text == u"fr" || text == u"fr.")
        return GenderType::female;
    return std::nullopt;
}

// What makes two patients the same for the import: both names trimmed and lower-cased, and the birth date.
QString duplicateKey(const Patient& patient)
{
    // Without a birth date the last part stays empty: Anna Berg gives "anna|berg|". Two patients
    // with the same names and no date are therefore the same, while one with a date and one
    // without are different.
    const QString birth = patient.birthDate ? QString::number(patient.birthDate->millisecondsSinceEpoch()) : QString();
    return patient.firstName.trimmed().toLower() + u'|' + patient.lastName.trimmed().toLower() + u'|' + birth;
}

} // namespace

QString PatientImportService::unreadableTableMessage()
{
    return u"Die Datei enthält keine lesbare Tabelle. Erwartet wird eine Kopfzeile mit Spaltennamen und mindestens "
           "eine Datenzeile (CSV oder Excel .xlsx)."_s;
}

PatientImportService::PatientImportService(std::shared_ptr<UniversalEntityService> entities,
                                           std::shared_ptr<BackendClient> client, Clock& clock)
    : entities_(std::move(entities)), client_(std::move(client)), clock_(clock)
{
}

std::optional<PatientImportTable> PatientImportService::parseBytes(const QByteArray& bytes, const QString& fileName)
{
    // The file name alone decides how the bytes are read, in any letter case. Every name without
    // this ending, ".xls" included, is read as delimited text.
    if (fileName.toLower().endsWith(u".xlsx"_s)) {
        std::optional<QList<QStringList>> rows = patient_import::readWorkbookRows(bytes);
        if (!rows)
            return std::nullopt;
        return tableOf(std::move(*rows), fileName);
    }
    return tableOf(patient_import::readDelimitedRows(bytes), fileName);
}

// Gives each field to the first header that matches it. With "Telefon" and "Mobil", both aliases
// of phoneNumber, "Telefon" gets the field and "Mobil" is entered with none, so the result still
// holds every header.
PatientImportHeaderMapping PatientImportService::heuristicMapping(const QStringList& headers)
{
    PatientImportHeaderMapping mapping;
    QSet<PatientImportField> taken;
    for (const QString& header : headers) {
        std::optional<PatientImportField> field;
        const auto found = fieldsByAlias().constFind(normalizedHeader(header));
        if (found != fieldsByAlias().constEnd() && !taken.contains(*found)) {
            field = *found;
            taken.insert(*found);
        }
        // When a header text occurs twice, the second one finds its field taken. Inserting it
        // would overwrite the first one's field with none.
        if (!mapping.contains(header))
            mapping.insert(header, field);
    }
    return mapping;
}

// Sends only the header texts, no patient rows. A failed call, another status than 200 or an
// answer of the wrong shape gives none instead of an exception, so a caller can tell "no answer"
// from a mapping without matches. The headers are taken by value because they are needed again
// after the call is awaited.
QCoro::Task<std::optional<PatientImportHeaderMapping>> PatientImportService::requestAiMapping(QStringList headers)
{
    try {
        Row list = Row::array();
        for (const QString& header : headers)
            list.push_back(header.toStdString());
        Row body = Row::object();
        body["headers"] = std::move(list);
        QCoro::Task<FunctionResponse> call = client_->invoke(u"map_patient_import_columns"_s, std::move(body));
        const FunctionResponse response = co_await call;
        if (response.status != 200) {
            devLog(u"❌ map_patient_import_columns failed: "_s + QString::number(response.status));
            co_return std::nullopt;
        }
        if (!response.data.is_object())
            co_return std::nullopt;
        const auto answer = response.data.find("mapping");
        if (answer == response.data.end() || !answer->is_object())
            co_return std::nullopt;
        auto valueFor = [&answer](const QString& key) {
            const auto found = answer->find(key.toStdString());
            return found == answer->end() ? Row() : *found;
        };
        PatientImportHeaderMapping mapping;
        for (const QString& header : headers) {
            // The answer may name a header without its outer blanks, so the exact text is tried
            // first and the trimmed one second.
            Row value = valueFor(header);
            if (value.is_null())
                value = valueFor(header.trimmed());
            // A missing key, a value that is no string or an unknown field name leaves the header
            // without a field; the rest of the answer is still used. Unlike in heuristicMapping,
            // two headers may get the same field here.
            std::optional<PatientImportField> field;
            if (value.is_string())
                field = patientImportFieldFromName(rowString(value));
            mapping.insert(header, field);
        }
        co_return mapping;
    } catch (...) {
        devLog(u"❌ map_patient_import_columns error: "_s + describeError(std::current_exception()));
        co_return std::nullopt;
    }
}

// Builds one patient per row without touching the store. Unreadable dates, titles, genders or
// insurance types only leave their field unset; a row is skipped solely for having no name.
PatientImportBuildResult PatientImportService::buildPatients(const PatientImportColumnMapping& mapping, qint64 officeId,
                                                             const PatientImportTable& table) const
{
    using F = PatientImportField;
    PatientImportBuildResult result;
    result.patients.reserve(std::size_t(table.rows.size()));
    for (const QStringList& row : table.rows) {
        // Indexed by the enum value, so the size must cover every PatientImportField.
        std::array<std::optional<QString>, 18> values;
        for (const auto& [column, field] : mapping) {
            // Columns without a field and positions outside the row are passed over.
            if (!field || column < 0 || column >= row.size())
                continue;
            // When several columns feed one field, the first with text in the mapping's iteration
            // order wins. Empty cells are not stored, so an empty "Telefon" lets "Mobil" supply
            // the number, and a set value below always has text.
            std::optional<QString>& value = values[std::size_t(*field)];
            if (!value && !row.at(column).isEmpty())
                value = row.at(column);
        }
        auto valueOf = [&values](F field) -> const std::optional<QString>& { return values[std::size_t(field)]; };

        QString firstName = valueOf(F::firstName).value_or(QString());
        QString lastName = valueOf(F::lastName).value_or(QString());
        // The full name only fills gaps: with the first name "Anna" and the full name "Berg, Eva",
        // the patient becomes Anna Berg.
        if ((firstName.isEmpty() || lastName.isEmpty()) && valueOf(F::fullName)) {
            const Name split = splitFullName(*valueOf(F::fullName));
            if (firstName.isEmpty())
                firstName = split.firstName;
            if (lastName.isEmpty())
                lastName = split.lastName;
        }
        // One of the two names is enough to keep the row.
        if (firstName.isEmpty() && lastName.isEmpty()) {
            ++result.skipped;
            continue;
        }

        std::optional<QString> street = valueOf(F::street);
        std::optional<QString> houseNumber = valueOf(F::houseNumber);
        // The combined column counts only when both separate ones are empty, so a street from one
        // column is not paired with a number from the other.
        if (!street && !houseNumber && valueOf(F::streetAndNumber)) {
            StreetAndNumber split = splitStreetAndNumber(*valueOf(F::streetAndNumber));
            street = std::move(split.street);
            houseNumber = std::move(split.houseNumber);
        }
        const std::optional<TitleType> title = parseTitle(valueOf(F::title));
        // A readable gender column takes precedence; the form of address is used only when that
        // gives nothing.
        std::optional<GenderType> gender = parseGender(valueOf(F::gender));
        if (!gender)
            gender = genderOfTitle(valueOf(F::title));
        const std::optional<InsuranceType> insuranceType = parseInsuranceType(valueOf(F::insuranceType));

        Patient patient;
        patient.firstName = firstName;
        patient.lastName = lastName;
        if (title)
            patient.title = titleTypeName(*title);
        if (gender)
            patient.gender = genderTypeName(*gender);
        patient.street = street;
        patient.houseNumber = houseNumber;
        patient.zip = valueOf(F::zip);
        patient.city = valueOf(F::city);
        patient.phoneNumber = valueOf(F::phoneNumber);
        patient.email = valueOf(F::email);
        patient.birthDate = parseDate(valueOf(F::birthDate));
        if (insuranceType)
            patient.insuranceType = dbValue(*insuranceType);
        patient.insuranceCompany = valueOf(F::insuranceCompany);
        patient.insuranceNumber = valueOf(F::insuranceNumber);
        patient.doctor = valueOf(F::doctor);
        patient.notes = valueOf(F::notes);
        patient.officeId = officeId;
        // No import field feeds these settings, so every imported patient starts with the same
        // values.
        patient.coPaymentExempt = false;
        patient.beihilfe = false;
        patient.birthdayGreetingsEnabled = true;
        patient.appointmentRemindersEnabled = true;
        patient.reviewRequestsEnabled = true;
        patient.recallEmailsEnabled = true;
        patient.newsletterEnabled = true;
        patient.postalDispatch = false;
        patient.deleted = false;
        result.patients.push_back(std::move(patient));
    }
    return result;
}

// Stores the patients that are not known yet and reports the counts. The build is taken by value
// because its patients are moved into the batches while the coroutine is suspended between them.
QCoro::Task<PatientImportResult> PatientImportService::importPatients(PatientImportBuildResult build)
{
    QCoro::Task<std::vector<Patient>> loading = entities_->getAll<Patient>();
    const std::vector<Patient> existing = co_await loading;
    // Holds the keys of stored patients and of those already taken from this import, so a person
    // listed twice in the file is added once and counted once as a duplicate.
    QSet<QString> known;
    known.reserve(qsizetype(existing.size() + build.patients.size()));
    for (const Patient& patient : existing)
        known.insert(duplicateKey(patient));

    int imported = 0;
    int duplicates = 0;
    const std::size_t total = build.patients.size();
    // Each batch is awaited before the next one starts. With a batch size of 100 and 250 patients,
    // start would be 0, 100 and 200, and std::min ends the last batch at 250. Duplicates are not
    // replaced, so a batch may be smaller.
    for (std::size_t start = 0; start < total; start += kBatchSize) {
        std::vector<Patient> batch;
        for (std::size_t i = start; i < std::min(total, start + kBatchSize); ++i) {
            // The key has to be taken before the patient is moved into the batch, which may empty
            // its names.
            QString key = duplicateKey(build.patients[i]);
            if (known.contains(key)) {
                ++duplicates;
                continue;
            }
            known.insert(std::move(key));
            batch.push_back(std::move(build.patients[i]));
        }
        // A batch made up of duplicates alone causes no store call.
        if (batch.empty())
            continue;
        QCoro::Task<std::vector<Patient>> storing = entities_->addAll<Patient>(std::move(batch));
        const std::vector<Patient> stored = co_await storing;
        // Counts the patients that addAll returned, not those handed to it.
        imported += int(stored.size());
    }
    // An import that stored nothing skips the reload.
    if (imported > 0) {
        QCoro::Task<bool> reloading = entities_->initialLoadFromRemote<Patient>();
        co_await reloading;
    }
    co_return PatientImportResult{imported, build.skipped + duplicates};
}

// With a comma, the last name stands in front: "Berg, Anna Maria" gives "Anna Maria" and "Berg".
// Only the first comma splits. A text of just a comma gives two empty names, which lets
// buildPatients skip the row if no other column has one.
PatientImportService::Name PatientImportService::splitFullName(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype comma = trimmed.indexOf(u',');
    if (comma >= 0)
        return {trimmed.mid(comma + 1).trimmed(), trimmed.first(comma).trimmed()};
    // The Unicode option makes no-break spaces separate words as well.
    static const QRegularExpression blanks(u"\\s+"_s, QRegularExpression::UseUnicodePropertiesOption);
    const QStringList words = trimmed.split(blanks, Qt::SkipEmptyParts);
    // A single word is taken as the last name.
    if (words.size() <= 1)
        return {QString(), trimmed};
    // The last word is the last name and all words before it the first name: "Anna Maria Berg"
    // gives "Anna Maria" and "Berg".
    return {words.first(words.size() - 1).join(u' '), words.back()};
}

PatientImportService::StreetAndNumber PatientImportService::splitStreetAndNumber(const QString& text)
{
    // The number must follow a blank or comma, begin with a digit and reach the end of the text.
    // "Hauptstraße 12 a" gives "Hauptstraße" and "12 a". In "Straße des 17. Juni 135" the "17"
    // fails because of the dot after it, so the match moves on to "135".
    static const QRegularExpression streetThenNumber(u"^(.+?)[,\\s]+(\\d+[\\w\\-/ ]*)$"_s);
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch match = streetThenNumber.match(trimmed);
    if (match.hasMatch())
        return {match.captured(1).trimmed(), match.captured(2).trimmed()};
    if (trimmed.isEmpty())
        return {};
    // Without a recognisable number the whole text is kept as the street, so nothing is lost.
    return {trimmed, std::nullopt};
}

std::optional<TitleType> PatientImportService::parseTitle(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString key = text->trimmed().toLower();
    // Inner blanks go too, so "Prof. Dr." and "Prof.Dr." give the same key. The whole key must
    // match: "Herr Dr." becomes "herrdr." and gives none.
    key.removeIf([](QChar c) { return c.isSpace(); });
    if (key == u"herr" || key == u"hr" || key == u"hr.")
        return TitleType::herr;
    if (key == u"frau" || key == u"fr" || key == u"fr.")
        return TitleType::frau;
    if (key == u"dr" || key == u"dr.")
        return TitleType::dr;
    if (key == u"dr.med." || key == u"drmed" || key == u"drmed.")
        return TitleType::drMed;
    if (key == u"prof" || key == u"prof.")
        return TitleType::prof;
    if (key == u"prof.dr." || key == u"profdr" || key == u"profdr.")
        return TitleType::profDr;
    return std::nullopt;
}

std::optional<GenderType> PatientImportService::parseGender(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    static const QSet<QString> male = {u"m"_s, u"mann"_s, u"maennlich"_s, u"männlich"_s, u"male"_s, u"herr"_s};
    static const QSet<QString> female = {u"w"_s, u"f"_s, u"frau"_s, u"weiblich"_s, u"female"_s};
    static const QSet<QString> diverse = {u"d"_s, u"divers"_s, u"diverse"_s};
    // The whole text is compared, not a part of it, because "m", "w" and "d" occur inside many
    // words.
    const QString key = text->trimmed().toLower();
    if (male.contains(key))
        return GenderType::male;
    if (female.contains(key))
        return GenderType::female;
    if (diverse.contains(key))
        return GenderType::diverse;
    return std::nullopt;
}

std::optional<InsuranceType> PatientImportService::parseInsuranceType(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString key = text->trimmed().toLower();
    if (key.isEmpty())
        return std::nullopt;
    // The tests run from top to bottom and the first hit decides, so their order matters for a
    // text that fits two groups. Longer words may stand anywhere in the text, while the short
    // codes "gkv", "pkv" and "bg" must be all of it.
    if (key.contains(u"gesetzlich"_s) || key == u"gkv" || key.contains(u"kasse"_s))
        return InsuranceType::law;
    if (key.contains(u"privat"_s) || key == u"pkv")
        return InsuranceType::private_;
    if (key == u"bg" || key.contains(u"berufsgenossenschaft"_s) || key.contains(u"unfall"_s))
        return InsuranceType::professionalAssociation;
    if (key.contains(u"selbst"_s))
        return InsuranceType::selfPayer;
    return std::nullopt;
}

std::optional<DateTime> PatientImportService::parseDate(const std::optional<QString>& text) const
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // There is no end anchor, so a time after the date is ignored: "1980-05-03 00:00:00" is read
    // as 3 May 1980. The German pattern must cover the whole text.
    static const QRegularExpression isoDate(u"^(\\d{4})-(\\d{1,2})-(\\d{1,2})"_s);
    static const QRegularExpression germanDate(u"^(\\d{1,2})[./-](\\d{1,2})[./-](\\d{2,4})$"_s);
    const DateTime now = DateTime::now(clock_).toLocal();
    int year = 0;
    int month = 0;
    int day = 0;
    if (const QRegularExpressionMatch iso = isoDate.match(trimmed); iso.hasMatch()) {
        year = iso.captured(1).toInt();
        month = iso.captured(2).toInt();
        day = iso.captured(3).toInt();
    } else if (const QRegularExpressionMatch german = germanDate.match(trimmed); german.hasMatch()) {
        day = german.captured(1).toInt();
        month = german.captured(2).toInt();
        year = german.captured(3).toInt();
        // Two-digit years are put in the latest century that does not lie in the future. If the
        // current year is 2025, "12" becomes 2012, while "80" becomes 2080 and then 1980.
        if (year < 100) {
            year += 2000;
            if (year > now.year())
                year -= 100;
        }
    } else {
        return std::nullopt;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    const DateTime date = DateTime::local(year, month, day);
    // A day that its month lacks, such as 31.02., passes the range test above. Comparing the built
    // date with the parts read refuses it instead of accepting a date moved into March.
    if (date.month() != month || date.day() != day)
        return std::nullopt;
    // Also refuses three-digit years, which the German pattern lets through: "3.5.980" stays the
    // year 980.
    if (year < 1900 || date.isAfter(now))
        return std::nullopt;
    return date;
}
