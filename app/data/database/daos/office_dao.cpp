#include "app/data/database/daos/office_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

std::optional<DateTime> utcOrNothing(const std::optional<DateTime>& value)
{
    return value ? std::optional<DateTime>(value->toUtc()) : std::nullopt;
}

// Backend timestamps that the entity writes back in their own zone are read back as UTC: a local value
// would go out without a zone designator and the backend would take its wall time for UTC.
Office readRow(const SqlRow& row)
{
    Office e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.slotLength = column::optionalInteger(row, u"slotLength"_s);
    e.name = column::optionalText(row, u"name"_s);
    e.street = column::optionalText(row, u"street"_s);
    e.houseNumber = column::optionalText(row, u"houseNumber"_s);
    e.zip = column::optionalText(row, u"zip"_s);
    e.city = column::optionalText(row, u"city"_s);
    e.phoneNumber = column::optionalText(row, u"phoneNumber"_s);
    e.fax = column::optionalText(row, u"fax"_s);
    e.email = column::optionalText(row, u"email"_s);
    e.website = column::optionalText(row, u"website"_s);
    e.imageUrl = column::optionalText(row, u"imageUrl"_s);
    e.emailFooterHtml = column::optionalText(row, u"emailFooterHtml"_s);
    e.invoiceLogoUrl = column::optionalText(row, u"invoiceLogoUrl"_s);
    e.invoiceOwnerName = column::optionalText(row, u"invoiceOwnerName"_s);
    e.invoiceTaxNumber = column::optionalText(row, u"invoiceTaxNumber"_s);
    e.invoiceVatId = column::optionalText(row, u"invoiceVatId"_s);
    e.invoiceBankName = column::optionalText(row, u"invoiceBankName"_s);
    e.invoiceIban = column::optionalText(row, u"invoiceIban"_s);
    e.invoiceBic = column::optionalText(row, u"invoiceBic"_s);
    e.brandColor = column::optionalText(row, u"brandColor"_s);
    e.showWeekends = column::optionalFlag(row, u"showWeekends"_s);
    e.appointmentDurationPreset = column::optionalText(row, u"appointmentDurationPreset"_s);
    e.autoSendPaymentReminders = column::optionalFlag(row, u"autoSendPaymentReminders"_s);
    e.paymentReminderAfterDays = column::optionalInteger(row, u"paymentReminderAfterDays"_s);
    e.dunningAfterReminderDays = column::optionalInteger(row, u"dunningAfterReminderDays"_s);
    e.invoiceDunningAfterDays = column::optionalInteger(row, u"invoiceDunningAfterDays"_s);
    e.autoSendDunning = column::optionalFlag(row, u"autoSendDunning"_s);
    e.dunningFeeCents = column::optionalInteger(row, u"dunningFeeCents"_s);
    e.patientSalutation = column::optionalText(row, u"patientSalutation"_s);
    e.roomManagementEnabled = column::optionalFlag(row, u"roomManagementEnabled"_s);
    e.homeVisitsEnabled = column::optionalFlag(row, u"homeVisitsEnabled"_s);
    e.homeVisitFeeCents = column::optionalInteger(row, u"homeVisitFeeCents"_s);
    e.noShowFeeMode = column::optionalText(row, u"no_show_fee_mode"_s);
    e.noShowFeeCents = column::optionalInteger(row, u"no_show_fee_cents"_s);
    e.noShowFeePercent = column::optionalInteger(row, u"no_show_fee_percent"_s);
    e.scanEngine = column::optionalText(row, u"scan_engine"_s);
    e.questionnairePinHash = column::optionalText(row, u"questionnairePinHash"_s);
    e.questionnairePinSalt = column::optionalText(row, u"questionnairePinSalt"_s);
    e.onlineBookingEnabled = column::optionalFlag(row, u"onlineBookingEnabled"_s);
    e.onlineBookingAutoConfirm = column::optionalFlag(row, u"onlineBookingAutoConfirm"_s);
    e.createdAt = column::optionalInstant(row, u"created_at"_s);
    e.bankConnectionStatus = column::optionalText(row, u"bank_connection_status"_s);
    e.bankConnectionStartedAt = column::optionalInstant(row, u"bank_connection_started_at"_s);
    e.emailDomain = column::optionalText(row, u"email_domain"_s);
    e.emailDomainStatus = column::optionalText(row, u"email_domain_status"_s);
    e.schedulingMode = column::optionalText(row, u"schedulingMode"_s);
    e.ik = column::optionalText(row, u"ik"_s);
    e.gkvEnabled = column::optionalFlag(row, u"gkvEnabled"_s);
    e.insuranceScope = column::optionalText(row, u"insuranceScope"_s);
    e.usesOwnLetterStationery = column::optionalFlag(row, u"uses_own_letter_stationery"_s);
    e.googleMapsUrl = column::optionalText(row, u"google_maps_url"_s);
    e.dataResetAt = utcOrNothing(column::optionalInstant(row, u"data_reset_at"_s));
    e.importRunningSince = utcOrNothing(column::optionalInstant(row, u"import_running_since"_s));
    e.onboardingCompletedAt = column::optionalInstant(row, u"onboarding_completed_at"_s);
    e.letterServiceEnabled = column::optionalFlag(row, u"letter_service_enabled"_s);
    e.letterServiceMode = column::optionalText(row, u"letter_service_mode"_s);
    e.letterServiceTypes = column::text(row, u"letter_service_types"_s);
    e.letterServiceDunningRegistered = column::optionalText(row, u"letter_service_dunning_registered"_s);
    e.rolePermissions = column::optionalJsonMap(row, u"role_permissions"_s);
    e.invoiceNumberNext = column::optionalInteger(row, u"invoice_number_next"_s);
    e.datevConsultantNumber = column::optionalInteger(row, u"datev_consultant_number"_s);
    e.datevClientNumber = column::optionalInteger(row, u"datev_client_number"_s);
    e.datevRevenueAccount = column::optionalInteger(row, u"datev_revenue_account"_s);
    return e;
}

void writeRow(const Office& e, SqlArgs& values)
{
    values.reserve(64);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.slotLength));
    values.push_back(column::of(e.name));
    values.push_back(column::of(e.street));
    values.push_back(column::of(e.houseNumber));
    values.push_back(column::of(e.zip));
    values.push_back(column::of(e.city));
    values.push_back(column::of(e.phoneNumber));
    values.push_back(column::of(e.fax));
    values.push_back(column::of(e.email));
    values.push_back(column::of(e.website));
    values.push_back(column::of(e.imageUrl));
    values.push_back(column::of(e.emailFooterHtml));
    values.push_back(column::of(e.invoiceLogoUrl));
    values.push_back(column::of(e.invoiceOwnerName));
    values.push_back(column::of(e.invoiceTaxNumber));
    values.push_back(column::of(e.invoiceVatId));
    values.push_back(column::of(e.invoiceBankName));
    values.push_back(column::of(e.invoiceIban));
    values.push_back(column::of(e.invoiceBic));
    values.push_back(column::of(e.brandColor));
    values.push_back(column::of(e.showWeekends));
    values.push_back(column::of(e.appointmentDurationPreset));
    values.push_back(column::of(e.autoSendPaymentReminders));
    values.push_back(column::of(e.paymentReminderAfterDays));
    values.push_back(column::of(e.dunningAfterReminderDays));
    values.push_back(column::of(e.invoiceDunningAfterDays));
    values.push_back(column::of(e.autoSendDunning));
    values.push_back(column::of(e.dunningFeeCents));
    values.push_back(column::of(e.patientSalutation));
    values.push_back(column::of(e.roomManagementEnabled));
    values.push_back(column::of(e.homeVisitsEnabled));
    values.push_back(column::of(e.homeVisitFeeCents));
    values.push_back(column::of(e.noShowFeeMode));
    values.push_back(column::of(e.noShowFeeCents));
    values.push_back(column::of(e.noShowFeePercent));
    values.push_back(column::of(e.scanEngine));
    values.push_back(column::of(e.questionnairePinHash));
    values.push_back(column::of(e.questionnairePinSalt));
    values.push_back(column::of(e.onlineBookingEnabled));
    values.push_back(column::of(e.onlineBookingAutoConfirm));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.bankConnectionStatus));
    values.push_back(column::of(e.bankConnectionStartedAt));
    values.push_back(column::of(e.emailDomain));
    values.push_back(column::of(e.emailDomainStatus));
    values.push_back(column::of(e.schedulingMode));
    values.push_back(column::of(e.ik));
    values.push_back(column::of(e.gkvEnabled));
    values.push_back(column::of(e.insuranceScope));
    values.push_back(column::of(e.usesOwnLetterStationery));
    values.push_back(column::of(e.googleMapsUrl));
    values.push_back(column::of(e.dataResetAt));
    values.push_back(column::of(e.importRunningSince));
    values.push_back(column::of(e.onboardingCompletedAt));
    values.push_back(column::of(e.letterServiceEnabled));
    values.push_back(column::of(e.letterServiceMode));
    values.push_back(column::of(e.letterServiceTypes));
    values.push_back(column::of(e.letterServiceDunningRegistered));
    values.push_back(column::of(e.rolePermissions));
    values.push_back(column::of(e.invoiceNumberNext));
    values.push_back(column::of(e.datevConsultantNumber));
    values.push_back(column::of(e.datevClientNumber));
    values.push_back(column::of(e.datevRevenueAccount));
}

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM office"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM office"_s,
        .observeById = u"SELECT * FROM office WHERE id = ?1"_s,
        .deleteById = u"DELETE FROM office WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM office WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<Office>& OfficeDao::mapping()
{
    static const TableMapping<Office> instance{
        u"office"_s,
        {u"id"_s, u"slotLength"_s, u"name"_s, u"street"_s, u"houseNumber"_s, u"zip"_s, u"city"_s, u"phoneNumber"_s,
         u"fax"_s, u"email"_s, u"website"_s, u"imageUrl"_s, u"emailFooterHtml"_s, u"invoiceLogoUrl"_s,
         u"invoiceOwnerName"_s, u"invoiceTaxNumber"_s, u"invoiceVatId"_s, u"invoiceBankName"_s, u"invoiceIban"_s,
         u"invoiceBic"_s, u"brandColor"_s, u"showWeekends"_s, u"appointmentDurationPreset"_s,
         u"autoSendPaymentReminders"_s, u"paymentReminderAfterDays"_s, u"dunningAfterReminderDays"_s,
         u"invoiceDunningAfterDays"_s, u"autoSendDunning"_s, u"dunningFeeCents"_s, u"patientSalutation"_s,
         u"roomManagementEnabled"_s, u"homeVisitsEnabled"_s, u"homeVisitFeeCents"_s, u"no_show_fee_mode"_s,
         u"no_show_fee_cents"_s, u"no_show_fee_percent"_s, u"scan_engine"_s, u"questionnairePinHash"_s,
         u"questionnairePinSalt"_s, u"onlineBookingEnabled"_s, u"onlineBookingAutoConfirm"_s, u"created_at"_s,
         u"bank_connection_status"_s, u"bank_connection_started_at"_s, u"email_domain"_s, u"email_domain_status"_s,
         u"schedulingMode"_s, u"ik"_s, u"gkvEnabled"_s, u"insuranceScope"_s, u"uses_own_letter_stationery"_s,
         u"google_maps_url"_s, u"data_reset_at"_s, u"import_running_since"_s, u"onboarding_completed_at"_s,
         u"letter_service_enabled"_s, u"letter_service_mode"_s, u"letter_service_types"_s,
         u"letter_service_dunning_registered"_s, u"role_permissions"_s, u"invoice_number_next"_s,
         u"datev_consultant_number"_s, u"datev_client_number"_s, u"datev_revenue_account"_s},
        writeRow,
        readRow,
    };
    return instance;
}

OfficeDao::OfficeDao(const std::shared_ptr<SqliteConnection>& database,
                     const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

OfficeDao::~OfficeDao() = default;

QCoro::Task<std::optional<Office>> OfficeDao::getOffice()
{
    co_return queryAdapter_.querySync(u"SELECT * FROM office LIMIT 1"_s, mapping_.read);
}

QCoro::Task<std::optional<Office>> OfficeDao::getOfficeById(qint64 id)
{
    co_return queryAdapter_.querySync(u"SELECT * FROM office WHERE id = ?1 LIMIT 1"_s, mapping_.read, {id});
}

Stream<std::optional<Office>> OfficeDao::watchOffice()
{
    return queryAdapter_.queryStream(u"SELECT * FROM office LIMIT 1"_s, mapping_.read, mapping_.table);
}

Stream<std::optional<Office>> OfficeDao::watchOfficeById(qint64 id)
{
    return queryAdapter_.queryStream(u"SELECT * FROM office WHERE id = ?1 LIMIT 1"_s, mapping_.read, mapping_.table,
                                     {id});
}

QCoro::Task<void> OfficeDao::replaceOffice(Office office)
{
    insertionAdapter_.insertSync(office);
    co_return;
}

QCoro::Task<void> OfficeDao::clearOffice()
{
    queryAdapter_.queryNoReturnSync(u"DELETE FROM office"_s);
    co_return;
}

QCoro::Task<void> OfficeDao::deleteOtherOffices(qint64 id)
{
    queryAdapter_.queryNoReturnSync(u"DELETE FROM office WHERE id != ?1"_s, {id});
    co_return;
}

LUMRIK_DAO_INSTANTIATE(Entity, Office);
