// Filling the record from a captured identity document, business card or health card.
//
// Decided: the scan's map holds a person's name, birth date, address and insurance number, so the
// developer log gets its key names only, never a value (those lines end up in crash reports).

#include <exception>

#include "app/data/services/devices/card_reader_service.h"
#include "app/data/services/patients/patient_search.h"
#include "app/ui/office/screens/patients/detail/patient_detail_view_model.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// The key's value as text; empty when absent.
QString scanText(const QVariantMap& scan, const char* key)
{
    const QVariant value = scan.value(QString::fromLatin1(key));
    if (!value.isValid() || value.isNull())
        return {};
    return value.toString();
}

// An absent value and one of only blanks both come back empty, which the card's fill below takes
// as nothing to write.
QString trimmed(const std::optional<QString>& value)
{
    return value.value_or(QString()).trimmed();
}

} // namespace

// Puts the scanned values over the form and leaves alone what the scan does not hold. The title
// comes from the scan or, failing that, is guessed from the first name; the gender follows it only
// while none is chosen. The values land in the state and the text fields, and saving is left to
// the caller.
void PatientDetailViewModel::prefillFromIdScanData(const QVariantMap& scanData)
{
    QStringList keys = scanData.keys();
    keys.sort();
    devLog(u"Prefilling patient form from scan data, keys: "_s + keys.join(u", "_s));

    const QString title = scanText(scanData, "title").toLower();
    // A scanned title replaces the one already chosen. One with neither word, such as "dr.",
    // changes nothing and also keeps the guess from the first name from running.
    if (!title.isEmpty()) {
        if (title.contains(u"herr"_s)) {
            updateTitle(TitleType::herr);
            if (!state().gender)
                updateGender(GenderType::male);
        } else if (title.contains(u"frau"_s)) {
            updateTitle(TitleType::frau);
            if (!state().gender)
                updateGender(GenderType::female);
        }
    } else if (!state().title) {
        // Read from the scan and not from the form, whose first-name field is filled only further
        // down.
        const QString firstName = scanText(scanData, "first_name");
        if (!firstName.isEmpty()) {
            // The male test comes first, so it wins if both would match. A name that neither test
            // knows leaves title and gender as they are.
            if (names_.isMale(firstName)) {
                updateTitle(TitleType::herr);
                if (!state().gender)
                    updateGender(GenderType::male);
            } else if (names_.isFemale(firstName)) {
                updateTitle(TitleType::frau);
                if (!state().gender)
                    updateGender(GenderType::female);
            }
        }
    }

    // Empty values are skipped, so a field the scan missed does not wipe what was typed before.
    const auto fill = [&](PatientField which, const char* key) {
        const QString text = scanText(scanData, key);
        if (!text.isEmpty())
            field(which).setText(text);
    };
    fill(PatientField::firstName, "first_name");
    fill(PatientField::lastName, "last_name");

    if (const QString birth = scanText(scanData, "birth_date"); !birth.isEmpty()) {
        const std::optional<DateTime> parsed = DateTime::tryParse(birth);
        if (!parsed) {
            devLog(u"Could not parse birth date: not an ISO date"_s);
        } else {
            // The century is settled first and the age judged on the result; the other way round,
            // the limit would test a date that is still to be changed. An age of 14 is taken over,
            // 13 is skipped and the date in the form stays.
            const DateTime normalised = normalizeBirthCentury(*parsed, *d_.clock);
            if (ageInYears(normalised, *d_.clock) >= 14)
                updateBirthDate(normalised);
            else
                devLog(u"Birth date extracted indicates age < 14 years, skipping"_s);
        }
    }

    fill(PatientField::street, "street");
    fill(PatientField::houseNumber, "house_number");
    fill(PatientField::zip, "zip_code");
    fill(PatientField::city, "city");

    if (const QString phone = scanText(scanData, "phone_number"); !phone.isEmpty()) {
        QString digits;
        // Keeps digits and plus signs only: "+49 (0) 170-12" becomes "+49017012".
        for (const QChar c : phone) {
            if (c.isDigit() || c == u'+')
                digits.append(c);
        }
        field(PatientField::phone).setText(digits.trimmed());
    }

    const QString insuranceType = scanText(scanData, "insurance_type").toLower();
    // Matched as part of the text, so "Privat versichert" is found too. Any other wording leaves
    // the chosen type alone.
    if (insuranceType.contains(u"privat"_s))
        updateInsuranceType(InsuranceType::private_);
    else if (insuranceType.contains(u"gesetzlich"_s))
        updateInsuranceType(InsuranceType::law);

    fill(PatientField::insuranceCompany, "insurance_company");
    fill(PatientField::insuranceNumber, "insurance_number");
    // Tells the listeners once after the last field, since the fields are written with setText and
    // not through update.
    notifyListeners();
}

// Runs scan, prefill, toast and the closing of the scanner in this order. closeScanner is called
// after success and failure alike, but no longer once the view model has gone.
QCoro::Task<void> PatientDetailViewModel::processPatientIdImage(QByteArray bytes, std::function<void()> closeScanner)
{
    const LifeGuard::Token alive = lifeToken();
    devLog(u"Bytes received: "_s + QString::number(bytes.size()));
    if (d_.track)
        d_.track(u"scanner_used"_s, Row{{"type", "patient"}});
    // Without a scanPatientId callback this stays default-constructed and is judged by its value
    // like a real answer.
    AiScanMap result;
    if (d_.scanPatientId) {
        QCoro::Task<AiScanMap> scanning = d_.scanPatientId(std::move(bytes));
        result = co_await scanning;
    }
    if (!alive)
        co_return;
    if (result.value) {
        prefillFromIdScanData(*result.value);
        toastService().logInfo(context(), u"Patientendaten wurden gescannt."_s);
    } else {
        toastService().logError(context(), u"Fehler beim Scannen des Bildes."_s);
    }
    if (closeScanner)
        closeScanner();
}

// Reads the card while the busy flag is set. Both ways out with a live view model clear the flag
// again, so a new exit after the life check has to do the same.
QCoro::Task<bool> PatientDetailViewModel::readInsuranceCard()
{
    const LifeGuard::Token alive = lifeToken();
    setBusy(true);
    // The error is kept and handled after the life check, because the catch block cannot know
    // whether the view model still exists.
    std::exception_ptr failure;
    std::optional<InsuredPersonData> card;
    try {
        // A missing reader is thrown as an error, so it takes the same road to the toast as a
        // failed reading.
        if (!d_.cardReader)
            throw CardReaderException(CardReaderError::unsupportedPlatform);
        QCoro::Task<InsuredPersonData> reading = d_.cardReader->readInsuranceCard();
        card = co_await reading;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return false;
    if (failure) {
        // Logs "Kartenleser: …" and names the card's failure, or the general text for any other error.
        const QString message = cardReaderFailureMessage(failure);
        toastService().logError(context(), message);
        setBusy(false);
        co_return false;
    }
    // card holds a value here: the only way to leave it empty is an exception, and that case has
    // returned above.
    prefillFromInsuranceCard(*card);
    toastService().logInfo(context(), u"Karte gelesen: "_s + card->fullName());
    setBusy(false);
    co_return true;
}

// Puts the card's values over the form, skipping empty ones. Unlike the identity scan, it also
// replaces a gender already chosen and applies no century or age rule to the birth date.
void PatientDetailViewModel::prefillFromInsuranceCard(const InsuredPersonData& card)
{
    const auto fill = [&](PatientField which, const std::optional<QString>& value) {
        const QString text = trimmed(value);
        if (!text.isEmpty())
            field(which).setText(text);
    };
    fill(PatientField::firstName, card.firstName);
    fill(PatientField::lastName, card.lastName);
    fill(PatientField::street, card.street);
    fill(PatientField::houseNumber, card.houseNumber);
    fill(PatientField::zip, card.zipCode);
    fill(PatientField::city, card.city);
    fill(PatientField::insuranceCompany, card.insurerName);
    fill(PatientField::insuranceNumber, card.insuranceNumber);

    // Compared in upper case, so "w" and "F" both give female. An unknown or empty code keeps the
    // present gender.
    const QString code = trimmed(card.gender).toUpper();
    update([&](PatientDetailState& s) {
        if (code == u"M")
            s.gender = GenderType::male;
        else if (code == u"W" || code == u"F")
            s.gender = GenderType::female;
        else if (code == u"D")
            s.gender = GenderType::diverse;
        // Taken as the card holds it: a card never carries a child's scan error.
        if (card.birthDate)
            s.birthDate = DateTime::local(card.birthDate->year(), card.birthDate->month(), card.birthDate->day());
        // Set for each card that was read, whatever type was chosen before.
        s.insuranceType = InsuranceType::law;
    });
    // Has to come last, because the suggestions are worked out from both the company field and the
    // insurance type, and the type was set here without updateInsuranceType.
    updateInsuranceSuggestions();
}
