// The practice page's value rules: what the settings cards show for a practice row, which typed amounts
// they accept, what a master-data save writes, the tab set and the document labels.
#include <gtest/gtest.h>

#include "app/ui/office/screens/office/documents/practice_documents_sections.h"
#include "app/ui/office/screens/office/office_screen.h"
#include "app/ui/office/screens/office/office_view_model.h"
#include "app/ui/office/screens/office/views/practice_setting_values.h"

using namespace Qt::StringLiterals;
using namespace practice_settings;

// A table drives valuesOf, which turns a practice row and a separately passed slot length into the
// values the cards show. Each case changes as little as possible on a copy of the same bare row,
// so a failure points at a single rule. The lines after the loop cover a missing row and the text
// conversions of the no-show fee.
TEST(OfficeSettingsRules, CardsReadTheirValuesFromThePracticeRow)
{
    Office base;
    base.id = 1;
    // An empty change leaves the base row untouched. The slot length is a field of its own because
    // valuesOf takes it as its second argument and not from the Office.
    struct Case {
        const char* name;
        std::function<void(Office&)> change;
        std::optional<qint64> slotLength;
        std::function<void(const Values&)> check;
    };
    // Unknown text falls back to a default: "sometimes" gives basedOnTreatments and "tesseract"
    // gives ai. An unlisted slot length behaves differently, as 45 yields no selection at all
    // instead of a nearby length.
    const std::vector<Case> cases = {
        {"slot 20", {}, 20, [](const Values& v) { EXPECT_EQ(v.slotLength, SlotLength::minutes20); }},
        {"slot 45 selects nothing", {}, 45, [](const Values& v) { EXPECT_EQ(v.slotLength, std::nullopt); }},
        {"unknown preset", [](Office& o) { o.appointmentDurationPreset = u"sometimes"_s; }, {},
         [](const Values& v) { EXPECT_EQ(v.preset, AppointmentDurationPreset::basedOnTreatments); }},
        {"preset always_hour", [](Office& o) { o.appointmentDurationPreset = u"always_hour"_s; }, {},
         [](const Values& v) { EXPECT_EQ(v.preset, AppointmentDurationPreset::alwaysHour); }},
        {"booking off when unset", {}, {}, [](const Values& v) { EXPECT_EQ(v.onlineBooking, OnlineBookingOption::off); }},
        {"booking with confirmation",
         [](Office& o) {
             // Two flags make three options. Enabled without auto-confirm gives confirm, enabled
             // with it gives instant, and without enabled the result is off whatever auto-confirm
             // says.
             o.onlineBookingEnabled = true;
             o.onlineBookingAutoConfirm = false;
         },
         {}, [](const Values& v) { EXPECT_EQ(v.onlineBooking, OnlineBookingOption::confirm); }},
        {"instant booking",
         [](Office& o) {
             o.onlineBookingEnabled = true;
             o.onlineBookingAutoConfirm = true;
         },
         {}, [](const Values& v) { EXPECT_EQ(v.onlineBooking, OnlineBookingOption::instant); }},
        {"auto-confirm alone is off",
         [](Office& o) { o.onlineBookingAutoConfirm = true; }, {},
         [](const Values& v) { EXPECT_EQ(v.onlineBooking, OnlineBookingOption::off); }},
        {"scope from the flag", [](Office& o) { o.gkvEnabled = false; }, {},
         [](const Values& v) { EXPECT_EQ(v.insuranceScope, InsuranceScope::privateOnly); }},
        {"stored scope wins", [](Office& o) {
             // The flag alone would give privateOnly, as in the case before; the stored text
             // overrides it, so the result is statutoryOnly.
             o.gkvEnabled = false;
             o.insuranceScope = u"statutory_only"_s;
         },
         {}, [](const Values& v) { EXPECT_EQ(v.insuranceScope, InsuranceScope::statutoryOnly); }},
        {"unknown engine", [](Office& o) { o.scanEngine = u"tesseract"_s; }, {},
         [](const Values& v) { EXPECT_EQ(v.scanEngine, PrescriptionScanEngine::ai); }},
        {"salutation trimmed and lower-cased", [](Office& o) { o.patientSalutation = u" Formal "_s; }, {},
         [](const Values& v) { EXPECT_EQ(v.salutation, SalutationPolicy::formal); }},
        {"roster", [](Office& o) { o.schedulingMode = u"roster"_s; }, {},
         [](const Values& v) { EXPECT_EQ(v.schedulingMode, SchedulingMode::roster); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case keeps one case's changes from leaking into the next.
        Office office = base;
        // Calling an empty std::function throws, so cases without a change have to skip the call.
        if (c.change)
            c.change(office);
        c.check(valuesOf(office, c.slotLength));
    }
    EXPECT_EQ(valuesOf(std::nullopt, std::nullopt), Values{}) << "no row: every setting at its default";
    EXPECT_EQ(noShowFeeOptionOf(u"fixed"_s), NoShowFeeOption::fixed);
    EXPECT_EQ(noShowFeeOptionOf(u"percent"_s), NoShowFeeOption::percent);
    // This match is case-sensitive, unlike the salutation above, which accepts " Formal ".
    // Upper-case "FIXED" therefore counts as unknown and means off.
    EXPECT_EQ(noShowFeeOptionOf(u"FIXED"_s), NoShowFeeOption::off);
    EXPECT_EQ(noShowModeText(NoShowFeeOption::off), std::nullopt);
}

TEST(OfficeSettingsRules, AmountFieldsRefuseMistypedAmountsAndClearOnlyOnEmpty)
{
    // A default AmountInput carries neither amount nor error, which means the field was cleared.
    // Refused text carries an error and no amount, so a typing mistake cannot be taken for a wish
    // to clear the fee.
    struct Case {
        const char* text;
        AmountInput want;
    };
    const QString range = u"Bitte einen Wert von 1 bis 100 eingeben."_s;
    // Percentages come out whole: "12,5 %" becomes 12, with the sign and the spaces ignored. Zero
    // and a bare "%" clear the field instead of raising the range error, while 150 and -3 are
    // refused.
    const Case percent[] = {
        {"12,5 %", {.amount = 12}},
        {"100", {.amount = 100}},
        {" 7% ", {.amount = 7}},
        {"", {}},
        {"0", {}},
        {"%", {}},
        {"150", {.error = range}},
        {"-3", {.error = range}},
        {"zwölf", {.error = range}},
    };
    for (const Case& c : percent) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parsePercentInput(QString::fromUtf8(c.text)), c.want);
    }
    const QString invalid = u"Ungültiger Betrag"_s;
    // Euro amounts come out in cents, with the comma as decimal separator and the dot grouping
    // thousands: "12,50" becomes 1250 and "1.234,56" becomes 123456.
    const Case euro[] = {
        {"12,50", {.amount = 1250}},
        {"1.234,56", {.amount = 123456}},
        {"", {}},
        {"  ", {}},
        {"0", {}},
        {"0,00", {}},
        {"-5", {.error = invalid}},
        {"zehn", {.error = invalid}},
    };
    for (const Case& c : euro) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseEuroInput(QString::fromUtf8(c.text)), c.want);
    }
    // Zero and absent both show as empty text, which matches the parsers above, where empty input
    // and "0" both give no amount.
    EXPECT_EQ(feeText(std::nullopt), QString());
    EXPECT_EQ(feeText(0), QString());
    EXPECT_EQ(percentText(0), QString());
    EXPECT_EQ(percentText(15), u"15"_s);
}

namespace {

// Fills the form as it looks before any edit. The array is indexed by the numeric value of
// OfficeField, so the enumerators have to run from 0 to kOfficeFieldCount - 1 without gaps.
std::array<QString, kOfficeFieldCount> textsOf(const Office& office)
{
    std::array<QString, kOfficeFieldCount> texts;
    for (int i = 0; i < kOfficeFieldCount; ++i)
        texts[i] = office_master_data::fieldText(office, static_cast<OfficeField>(i));
    return texts;
}

} // namespace

TEST(OfficeSettingsRules, MasterDataSaveChecksInOrderAndBuildsTheColumnMap)
{
    // Fields not set here stay unset, and the null columns expected further down depend on that.
    Office stored;
    stored.id = 7;
    stored.name = u"Praxis Sonne"_s;
    stored.zip = u"10115"_s;
    stored.email = u"info@sonne.de"_s;
    stored.invoiceNumberNext = 42;
    stored.fax = u"030 1"_s;
    // Returns the complete form for the stored practice with a single field replaced, so every
    // other field still matches the row.
    const auto with = [&](OfficeField field, const QString& text) {
        std::array<QString, kOfficeFieldCount> texts = textsOf(stored);
        texts[static_cast<int>(field)] = text;
        return texts;
    };
    struct Refused {
        const char* name;
        std::array<QString, kOfficeFieldCount> texts;
        std::optional<Office> stored;
        QString error;
    };
    // Each row breaks one rule, so the message shows which check refused it. In "no practice" the
    // texts are valid and only the row is missing.
    const std::vector<Refused> refused = {
        {"no name", with(OfficeField::name, u"  "_s), stored, u"Bitte gib einen Praxisnamen ein."_s},
        {"five hex digits", with(OfficeField::brandColor, u"08817"_s), stored,
         u"Bitte einen gültigen HEX-Code wie #088177 eingeben."_s},
        {"bad e-mail", with(OfficeField::email, u"info@"_s), stored, u"Bitte eine gültige E-Mail-Adresse eingeben."_s},
        {"no practice", textsOf(stored), std::nullopt, u"Praxis konnte nicht gespeichert werden (keine Praxis geladen)."_s},
        {"eight-digit IK", with(OfficeField::ik, u"12345678"_s), stored,
         u"Das Institutionskennzeichen (IK) muss aus genau 9 Ziffern bestehen."_s},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        const office_master_data::SaveMap map = office_master_data::buildSaveMap(c.texts, c.stored, 30);
        EXPECT_EQ(map.error, c.error);
    }
    // A brand colour passes with or without the hash, and also with eight digits; the five digits
    // above are refused.
    for (const QString& colour : {u"#088177"_s, u"088177"_s, u"FF088177"_s}) {
        SCOPED_TRACE(colour.toStdString());
        EXPECT_EQ(office_master_data::buildSaveMap(with(OfficeField::brandColor, colour), stored, 30).error, std::nullopt);
    }

    // The column map, in column order.
    std::array<QString, kOfficeFieldCount> texts = textsOf(stored);
    // These three edits show that blank input is not treated alike: a blank fax is written as
    // null, an emptied e-mail as empty text, and the IK loses its surrounding spaces before its
    // nine digits are checked.
    texts[static_cast<int>(OfficeField::fax)] = u" "_s;
    texts[static_cast<int>(OfficeField::email)] = QString();
    texts[static_cast<int>(OfficeField::ik)] = u" 123456789 "_s;
    const office_master_data::SaveMap map = office_master_data::buildSaveMap(texts, stored, 20);
    ASSERT_EQ(map.error, std::nullopt);
    QStringList keys;
    // The expected list is not alphabetical, so the map has to keep its keys in the order they
    // were inserted.
    for (const auto& [key, value] : map.fields.items())
        keys << QString::fromStdString(key);
    EXPECT_EQ(keys.join(u','), u"name,street,house_number,zip,federal_state,city,phone_number,email,website,google_maps_url,"
                               "fax,appointment_slot_length,invoice_owner_name,invoice_tax_number,invoice_vat_id,"
                               "invoice_bank_name,invoice_iban,invoice_bic,ik,brand_color"_s)
        << "the unchanged counter is left out";
    // The stored practice sets no federal state, yet the map carries "BE" for this row with zip
    // 10115.
    EXPECT_EQ(map.fields["federal_state"], "BE");
    EXPECT_TRUE(map.fields["fax"].is_null());
    EXPECT_TRUE(map.fields["google_maps_url"].is_null());
    EXPECT_TRUE(map.fields["invoice_vat_id"].is_null());
    EXPECT_TRUE(map.fields["brand_color"].is_null());
    EXPECT_EQ(map.fields["email"], "") << "an emptied e-mail is written as empty text";
    EXPECT_EQ(map.fields["ik"], "123456789");
    // The slot length is the third argument of buildSaveMap and not one of the form texts.
    EXPECT_EQ(map.fields["appointment_slot_length"], 20);

    // An empty written means the key must be absent from the map, which is different from being
    // present with null.
    struct Counter {
        QString text;
        std::optional<qint64> written;
    };
    // "0" and "abc" are no usable counters and "42" equals the stored one, so none of them is
    // written. " 50 " is trimmed and goes out as the number 50.
    for (const Counter& c : {Counter{u"0"_s, {}}, Counter{u"abc"_s, {}}, Counter{u"42"_s, {}}, Counter{u" 50 "_s, 50}}) {
        SCOPED_TRACE(c.text.toStdString());
        const office_master_data::SaveMap counted =
            office_master_data::buildSaveMap(with(OfficeField::invoiceNumberNext, c.text), stored, 20);
        if (c.written)
            EXPECT_EQ(counted.fields["invoice_number_next"], *c.written);
        else
            EXPECT_FALSE(counted.fields.contains("invoice_number_next"));
    }
    // Without a stored counter the field shows "1". Saving that form untouched must not write it,
    // or merely opening and saving the page would set a counter.
    Office fresh = stored;
    fresh.invoiceNumberNext.reset();
    EXPECT_EQ(office_master_data::fieldText(fresh, OfficeField::invoiceNumberNext), u"1"_s);
    EXPECT_FALSE(office_master_data::buildSaveMap(textsOf(fresh), fresh, 20).fields.contains("invoice_number_next"))
        << "an absent counter reads as 1";

    Office address;
    address.street = u"Hauptstraße"_s;
    address.houseNumber = u"5"_s;
    address.city = u"Berlin"_s;
    // The missing zip leaves no gap: street and number are joined by a space, and the city follows
    // after a comma. An empty practice gives an empty string, without a stray comma.
    EXPECT_EQ(office_master_data::oneLineAddress(address), u"Hauptstraße 5, Berlin"_s);
    EXPECT_EQ(office_master_data::oneLineAddress(Office{}), QString());
}

TEST(OfficeSettingsRules, TabsFollowRightsRoleAndRoomManagement)
{
    const OfficePermissions admin = OfficePermissions::admin();
    // The order counts here, as the lists are compared element by element.
    EXPECT_EQ(officeTabKeys(admin, UserRole::admin, false),
              QStringList({u"stammdaten"_s, u"berufsgenossenschaften"_s, u"benutzer"_s, u"dokumente"_s, u"leistungen"_s,
                           u"historie"_s, u"einstellungen"_s}));
    // With room management on, "raeume" moves in directly behind "stammdaten"; mid(0, 2) looks at
    // just these first two tabs.
    EXPECT_EQ(officeTabKeys(admin, UserRole::admin, true).mid(0, 2), QStringList({u"stammdaten"_s, u"raeume"_s}));
    // The permissions are still the administrator's, so it is the role alone that removes
    // "benutzer".
    EXPECT_FALSE(officeTabKeys(admin, UserRole::receptionist, false).contains(u"benutzer"_s));
    const QStringList none = officeTabKeys(OfficePermissions::none(), UserRole::therapist, false);
    // These three tabs stay even for a user without any permission.
    EXPECT_EQ(none, QStringList({u"stammdaten"_s, u"dokumente"_s, u"leistungen"_s}));
}

TEST(OfficeSettingsRules, DocumentTitlesAndLabels)
{
    // The ".pdf" ending is cut whatever its case, and the rest is trimmed. If nothing remains, as
    // with ".pdf", the title becomes "Dokument". Only an ending at the very end counts, so
    // "Plan.pdf.txt" stays whole.
    EXPECT_EQ(generalDocumentTitle(u"Befund.PDF"_s), u"Befund"_s);
    EXPECT_EQ(generalDocumentTitle(u".pdf"_s), u"Dokument"_s);
    EXPECT_EQ(generalDocumentTitle(u" Aufklärung .pdf"_s), u"Aufklärung"_s);
    EXPECT_EQ(generalDocumentTitle(u"Plan.pdf.txt"_s), u"Plan.pdf.txt"_s);

    EXPECT_EQ(anamnesisFormTypeLabel(std::nullopt), u"-"_s);
    EXPECT_EQ(anamnesisFormTypeLabel(u"sporttherapie"_s), u"Sporttherapie"_s);
    // "massage" has no label of its own here and is shown as "Physiotherapie"; only an absent type
    // gives the dash.
    EXPECT_EQ(anamnesisFormTypeLabel(u"massage"_s), u"Physiotherapie"_s);

    // A document whose content is only spaces counts as having no text of its own, just like a
    // document that is not in the list.
    OfficeDocument blank;
    blank.type = u"einwilligung"_s;
    blank.content = u"  "_s;
    OfficeDocument own;
    own.type = u"datenschutz"_s;
    own.content = u"Unser Text"_s;
    EXPECT_EQ(documentTextState({}, u"einwilligung"_s), u"Standardtext"_s);
    // The lookup goes by type, so the text in own does not affect the state of "einwilligung".
    EXPECT_EQ(documentTextState({blank, own}, u"einwilligung"_s), u"Standardtext"_s);
    EXPECT_EQ(documentTextState({blank, own}, u"datenschutz"_s), u"Eigener Text"_s);
}
