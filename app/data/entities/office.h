#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "platform/values/date_time.h"
#include "platform/values/row.h"

// The practice (backend table "office"): master data and every practice-wide setting. Every field is
// optional; fromJson and toJson apply the defaults. Settings held as stored texts: see scheduling_mode.h,
// slot_length.h, appointment_duration_preset.h, insurance_scope.h and prescription_scan_engine.h.
struct Office {
    std::optional<qint64> id;
    std::optional<qint64> slotLength; // minutes, key "appointment_slot_length"
    std::optional<QString> name;
    std::optional<QString> street;
    std::optional<QString> houseNumber;
    std::optional<QString> zip;
    std::optional<QString> city;
    std::optional<QString> phoneNumber;
    std::optional<QString> fax;
    std::optional<QString> email;
    std::optional<QString> website;
    std::optional<QString> imageUrl;
    std::optional<QString> emailFooterHtml;
    std::optional<QString> invoiceLogoUrl;
    std::optional<QString> invoiceOwnerName;
    std::optional<QString> invoiceTaxNumber;
    std::optional<QString> invoiceVatId;
    std::optional<QString> invoiceBankName;
    std::optional<QString> invoiceIban;
    std::optional<QString> invoiceBic;
    std::optional<QString> brandColor; // "#RRGGBB"
    std::optional<bool> showWeekends;
    std::optional<QString> appointmentDurationPreset;
    std::optional<bool> autoSendPaymentReminders;
    std::optional<qint64> paymentReminderAfterDays;
    std::optional<qint64> dunningAfterReminderDays;
    std::optional<qint64> invoiceDunningAfterDays;
    std::optional<bool> autoSendDunning;
    std::optional<qint64> dunningFeeCents;
    std::optional<QString> patientSalutation; // "informal", "formal", "ask"; null is written as "informal"
    std::optional<bool> roomManagementEnabled;
    std::optional<bool> homeVisitsEnabled;
    std::optional<qint64> homeVisitFeeCents;
    std::optional<QString> noShowFeeMode; // "fixed", "percent"; anything else means no fee
    std::optional<qint64> noShowFeeCents;
    std::optional<qint64> noShowFeePercent;
    std::optional<QString> scanEngine;
    std::optional<QString> questionnairePinHash;
    std::optional<QString> questionnairePinSalt;
    std::optional<bool> onlineBookingEnabled;
    std::optional<bool> onlineBookingAutoConfirm;
    std::optional<DateTime> createdAt;              // read, never written
    std::optional<QString> bankConnectionStatus;    // read, never written
    std::optional<DateTime> bankConnectionStartedAt; // in the zone it was read in; read, never written
    std::optional<QString> emailDomain;             // read, never written
    std::optional<QString> emailDomainStatus;       // read, never written
    std::optional<QString> schedulingMode;          // null is written as "fixed"
    std::optional<QString> ik;
    std::optional<bool> gkvEnabled;
    std::optional<QString> insuranceScope;
    std::optional<bool> usesOwnLetterStationery;
    std::optional<QString> googleMapsUrl;
    std::optional<DateTime> dataResetAt;           // UTC
    std::optional<DateTime> importRunningSince;    // UTC; read, never written
    std::optional<DateTime> onboardingCompletedAt; // read, never written
    std::optional<bool> letterServiceEnabled;
    std::optional<QString> letterServiceMode;
    QString letterServiceTypes; // comma-separated letter-kind keys
    std::optional<QString> letterServiceDunningRegistered;
    std::optional<Row> rolePermissions; // map keyed by role value ("admin", "therapist", "receptionist")
    std::optional<qint64> invoiceNumberNext; // read, never written
    // The numbers the practice's tax accountant gives for the DATEV booking batch; null: the defaults
    // (see datev_export_service.h).
    std::optional<qint64> datevConsultantNumber;
    std::optional<qint64> datevClientNumber;
    std::optional<qint64> datevRevenueAccount;

    // In field order; all keep on null.
    struct Changes {
        std::optional<QString> emailFooterHtml;
        std::optional<bool> showWeekends;
        std::optional<QString> appointmentDurationPreset;
        std::optional<QString> patientSalutation;
        std::optional<bool> roomManagementEnabled;
        std::optional<bool> homeVisitsEnabled;
        std::optional<qint64> homeVisitFeeCents;
        std::optional<QString> noShowFeeMode;
        std::optional<qint64> noShowFeeCents;
        std::optional<qint64> noShowFeePercent;
        std::optional<QString> scanEngine;
        std::optional<bool> onlineBookingEnabled;
        std::optional<bool> onlineBookingAutoConfirm;
        std::optional<QString> schedulingMode;
        std::optional<bool> gkvEnabled;
        std::optional<QString> insuranceScope;
        std::optional<bool> usesOwnLetterStationery;
        std::optional<Row> rolePermissions;
    };

    // Decrypts the encrypted address, contact and bank columns first. Throws RowReadError on a value of the
    // wrong kind (the day and cent settings take JSON numbers only, truncated; "letter_service_types" a
    // list or a text); an unreadable "role_permissions" reads as null.
    static Office fromJson(const Row& row);
    // 53 keys in field order (the read-only ones left out), "id" included; encrypted.
    Row toJson() const;
    Office copyWith(const Changes& changes) const;

    // `letterServiceTypes` split at ",", trimmed, without empty parts.
    QStringList letterServiceTypeKeys() const;
};
