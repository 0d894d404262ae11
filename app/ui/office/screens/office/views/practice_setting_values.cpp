/*
 * Turns a practice row into the display values of the settings cards and turns typed amounts back
 * into storable ones. valuesOf reads the row's optional columns into a plain Values, using the
 * small option mappers for choices that depend on a text or on two columns. The label functions
 * give the German text for each choice. Formatting and parsing share one convention, that 0 and no
 * amount are the same: both show as an empty text, and an empty text or 0 reads back as no amount.
 */
#include "app/ui/office/screens/office/views/practice_setting_values.h"

#include "app/data/billing/euro_input_utils.h"
#include "app/data/billing/price_list.h"
#include "app/data/services/appointmentfinder/scheduling_utils.h"

using namespace Qt::StringLiterals;

QString label(WeekendOption option)
{
    return option == WeekendOption::allowed ? u"Wochenenden anzeigen"_s : u"Wochenenden ausblenden"_s;
}

QString label(RoomManagementOption option)
{
    return option == RoomManagementOption::enabled ? u"Raumverwaltung aktiv"_s : u"Raumverwaltung aus"_s;
}

QString label(HomeVisitsOption option)
{
    return option == HomeVisitsOption::enabled ? u"Hausbesuche aktiv"_s : u"Hausbesuche aus"_s;
}

QString label(NoShowFeeOption option)
{
    switch (option) {
    case NoShowFeeOption::off:
        return u"Ausfallhonorar aus"_s;
    case NoShowFeeOption::fixed:
        return u"Fester Betrag"_s;
    case NoShowFeeOption::percent:
        return u"Prozent vom Termin"_s;
    }
    // Reached only by a value outside the three enumerators. With no default case, a compiler can
    // warn when a new enumerator is left unhandled here.
    return {};
}

QString label(OnlineBookingOption option)
{
    switch (option) {
    case OnlineBookingOption::off:
        return u"Online-Buchung aus"_s;
    case OnlineBookingOption::confirm:
        return u"Mit Bestätigung"_s;
    case OnlineBookingOption::instant:
        return u"Sofortbuchung"_s;
    }
    return {};
}

QString label(LetterStationeryOption option)
{
    return option == LetterStationeryOption::generated ? u"Mit Briefkopf & Fußzeile"_s : u"Eigenes Briefpapier"_s;
}

namespace practice_settings {

QString slotLengthLabel(SlotLength length)
{
    // For a 20-minute grid this gives "20 min Terminraster".
    return QString::number(minutes(length)) + u" min Terminraster"_s;
}

QString presetLabel(AppointmentDurationPreset preset)
{
    switch (preset) {
    case AppointmentDurationPreset::basedOnTreatments:
        return u"Anhand der Behandlungen"_s;
    case AppointmentDurationPreset::alwaysHour:
        return u"Immer eine Stunde"_s;
    case AppointmentDurationPreset::alwaysHalfHour:
        return u"Immer eine halbe Stunde"_s;
    case AppointmentDurationPreset::always20Minutes:
        return u"Immer 20 Minuten"_s;
    }
    return {};
}

QString schedulingModeLabel(SchedulingMode mode)
{
    return mode == SchedulingMode::roster ? u"Dienstplan"_s : u"Feste Arbeitszeiten"_s;
}

QString salutationLabel(SalutationPolicy policy)
{
    switch (policy) {
    case SalutationPolicy::informal:
        return u"Patienten duzen (du)"_s;
    case SalutationPolicy::formal:
        return u"Patienten siezen (Sie)"_s;
    case SalutationPolicy::ask:
        return u"Patienten fragen"_s;
    }
    return {};
}

QString insuranceScopeLabel(InsuranceScope scope)
{
    switch (scope) {
    case InsuranceScope::both:
        return u"Gesetzlich und privat"_s;
    case InsuranceScope::privateOnly:
        return u"Nur privat"_s;
    case InsuranceScope::statutoryOnly:
        return u"Nur gesetzlich"_s;
    }
    return {};
}

OnlineBookingOption onlineBookingOptionOf(const Office& office)
{
    // Booking that is unset counts as off, and the auto-confirm column is then not looked at, so a
    // leftover true there cannot show as instant booking.
    if (!office.onlineBookingEnabled.value_or(false))
        return OnlineBookingOption::off;
    return office.onlineBookingAutoConfirm.value_or(false) ? OnlineBookingOption::instant : OnlineBookingOption::confirm;
}

NoShowFeeOption noShowFeeOptionOf(const std::optional<QString>& mode)
{
    // An empty optional compares unequal to any text, so an unset mode needs no check of its own
    // and ends at off, as does an unknown text.
    if (mode == u"fixed"_s)
        return NoShowFeeOption::fixed;
    if (mode == u"percent"_s)
        return NoShowFeeOption::percent;
    return NoShowFeeOption::off;
}

// The reverse of noShowFeeOptionOf: fixed and percent give back the same texts it recognises, and
// off becomes an empty optional. The two functions must keep the same spelling, or a chosen mode
// would read back as off.
std::optional<QString> noShowModeText(NoShowFeeOption option)
{
    switch (option) {
    case NoShowFeeOption::off:
        return std::nullopt;
    case NoShowFeeOption::fixed:
        return u"fixed"_s;
    case NoShowFeeOption::percent:
        return u"percent"_s;
    }
    return std::nullopt;
}

Values valuesOf(const std::optional<Office>& office, std::optional<qint64> slotLength)
{
    Values v;
    v.slotLength = slotLengthFromMinutes(slotLength);
    v.schedulingMode = officeSchedulingMode(office);
    // Slot length and scheduling mode are set before this return because they do not need a row:
    // the first comes from its own argument, the second is derived from the optional itself.
    // Everything below dereferences the row, so without one the defaults of Values stay.
    if (!office)
        return v;
    v.preset = appointmentDurationPresetFromValue(office->appointmentDurationPreset);
    v.showWeekends = office->showWeekends.value_or(false);
    v.roomManagementEnabled = office->roomManagementEnabled.value_or(false);
    v.salutation = SalutationPolicy::fromString(office->patientSalutation);
    v.homeVisitsEnabled = office->homeVisitsEnabled.value_or(false);
    v.homeVisitFeeCents = office->homeVisitFeeCents;
    v.noShowFeeMode = office->noShowFeeMode;
    v.noShowFeeCents = office->noShowFeeCents;
    v.noShowFeePercent = office->noShowFeePercent;
    // Two columns decide the scope together, so both are handed over.
    v.insuranceScope = insuranceScopeFromValue(office->insuranceScope, office->gkvEnabled);
    v.onlineBooking = onlineBookingOptionOf(*office);
    v.usesOwnLetterStationery = office->usesOwnLetterStationery.value_or(false);
    v.scanEngine = prescriptionScanEngineFromValue(office->scanEngine);
    return v;
}

QString feeText(std::optional<qint64> cents)
{
    // 1250 gives "12,50", while 0 gives an empty field, just as parseEuroInput reads 0 as no
    // amount.
    return cents && *cents != 0 ? formatPriceListCents(*cents) : QString();
}

QString percentText(std::optional<qint64> percent)
{
    return percent && *percent != 0 ? QString::number(*percent) : QString();
}

AmountInput parsePercentInput(const QString& text)
{
    QString cleaned = text;
    cleaned.remove(u'%');
    cleaned = cleaned.trimmed();
    // Decimals are cut off, not rounded: "12,9 %" becomes "12", and "100,5" passes as 100. "0,5"
    // becomes "0" and ",5" becomes empty, so both count as no amount.
    if (const qsizetype comma = cleaned.indexOf(u','); comma >= 0)
        cleaned = cleaned.left(comma).trimmed();
    if (cleaned.isEmpty())
        return {};
    bool ok = false;
    const qint64 value = cleaned.toLongLong(&ok);
    // toLongLong also returns 0 when it fails, so ok must be checked too; otherwise "abc" would
    // remove the stored percentage instead of being refused.
    if (ok && value == 0)
        return {};
    // Text that is no whole number, or too large for 64 bits, leaves ok false and gets the same
    // message as -5 or 101.
    if (!ok || value < 1 || value > 100)
        return {.error = u"Bitte einen Wert von 1 bis 100 eingeben."_s};
    return {.amount = value};
}

AmountInput parseEuroInput(const QString& text)
{
    // Blank text is settled before the parser runs, so an emptied field means removal and does not
    // depend on how the parser treats it.
    if (text.trimmed().isEmpty())
        return {};
    const std::optional<qint64> cents = tryParseEuroToCents(text);
    // No result means unreadable text. Negative amounts are refused here as well, which leaves
    // only 0 and positive cents for the steps below.
    if (!cents || *cents < 0)
        return {.error = u"Ungültiger Betrag"_s};
    if (*cents == 0)
        return {};
    return {.amount = *cents};
}

} // namespace practice_settings
