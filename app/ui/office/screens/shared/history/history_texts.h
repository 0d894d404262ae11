#pragma once

// The change history in German sentences: "Anna Berg hat Termin Mia Muster geändert", then one line per
// changed field ("Notiz: — → Kniebeugen") with the stored values made readable. Pure text work; the
// history section and its dialog only lay the lines out.

#include <optional>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>

#include "app/data/services/audit/audit_entry.h"

namespace history_texts {

// What the history knows beyond the entries: therapists' names and invoices' numbers as the invoice
// screens show them, by id. Missing names are left out, never replaced by an id.
struct RecordNames {
    QHash<qint64, QString> therapists;
    QHash<qint64, QString> invoices;
};

// "Termin" for "appointment"; "Eintrag" for a table without a name.
QString tableLabel(const QString& tableName);
// The field's label on the record's screen ("Nachname" for "last_name" of a patient); none for bookkeeping
// columns, which are summed up as "Weitere Angaben geändert".
std::optional<QString> fieldLabel(const QString& tableName, const QString& key);
// Keys never shown ("ics_sequence", ids, ...) and keys whose values are never shown (PIN hashes and salts).
bool isNoiseKey(const QString& key);
bool isSecretKey(const QString& key);
// Whether a tap may open the record an entry of this table names.
bool isOpenableTable(const QString& tableName);

// An update whose changes are all noise is left out; everything else is shown.
bool isVisible(const AuditEntry& entry);
// What the entry's record is, as a reader knows it: "Lena Hoffmann, Mo 08:00–12:00" for a working-hours
// row, the invoice's number, the logged name; empty when nothing names it.
QString recordName(const AuditEntry& entry, const RecordNames& names = {});
// "<actor> hat <table> <record> <verb>" with " (über Fragebogen)" for the questionnaire.
QString headline(const AuditEntry& entry, const RecordNames& names = {});
// One value of a changed field as a reader sees it; `therapistNames` names therapist ids.
QString formatValue(const QString& tableName, const QString& key, const Row& value,
                    const QHash<qint64, QString>& therapistNames = {});

// One detail line: a text, or the picture change with the new picture's address.
struct DetailLine {
    QString text;
    std::optional<QString> imageUrl;
};
// The lines under an update: the manual payment of an invoice, one line per shown changed field, and
// "PIN geändert" when a secret changed, "Weitere Angaben geändert" for changed columns without a label.
// None for other operations.
std::vector<DetailLine> detailLines(const AuditEntry& entry, const RecordNames& names = {});

} // namespace history_texts
