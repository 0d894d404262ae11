#pragma once

// The change history in German sentences: "Anna Berg hat Termin Mia Muster geändert", then one line per
// changed field ("Notiz: — → Kniebeugen") with the stored values made readable. Pure text work; the
// history section and its dialog only lay the lines out.

#include <optional>

#include <QHash>
#include <QString>
#include <QStringList>

#include "app/data/services/audit/audit_entry.h"

namespace history_texts {

// "Termin" for "appointment"; any other table name unchanged.
QString tableLabel(const QString& tableName);
// "Nachname" for "last_name"; any other key unchanged.
QString fieldLabel(const QString& key);
// Keys never shown ("ics_sequence", ...) and keys whose values are never shown (PIN hashes and salts).
bool isNoiseKey(const QString& key);
bool isSecretKey(const QString& key);
// Whether a tap may open the record an entry of this table names.
bool isOpenableTable(const QString& tableName);

// An update whose changes are all noise is left out; everything else is shown.
bool isVisible(const AuditEntry& entry);
// "<actor> hat <table> <subject> <verb>" with " (über Fragebogen)" for the questionnaire.
QString headline(const AuditEntry& entry);
// One value of a changed field as a reader sees it; `therapistNames` names therapist ids.
QString formatValue(const QString& tableName, const QString& key, const Row& value,
                    const QHash<qint64, QString>& therapistNames = {});

// One detail line: a text, or the picture change with the new picture's address.
struct DetailLine {
    QString text;
    std::optional<QString> imageUrl;
};
// The lines under an update: the manual payment of an invoice, one line per shown changed field, and
// "PIN geändert" when a secret changed. None for other operations.
std::vector<DetailLine> detailLines(const AuditEntry& entry, const QHash<qint64, QString>& therapistNames = {});

} // namespace history_texts
