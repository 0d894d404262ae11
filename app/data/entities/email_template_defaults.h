#pragma once

#include <optional>

#include <QList>
#include <QSet>
#include <QString>

#include "app/data/entities/email_template.h"
#include "app/data/entities/email_template_definition.h"

// The twelve built-in e-mail templates of every practice and the identifier rule for template titles.
class EmailTemplateDefaults {
public:
    // In the order the communication screen shows them.
    static const QList<EmailTemplateDefinition>& definitions();

    // The first built-in definition with exactly this title (case-sensitive, untrimmed).
    static std::optional<EmailTemplateDefinition> byTitle(const QString& title);

    // The built-in identifier of the title; for the two earlier titles "Errinnerung offene Termine" and
    // "Falscher Zahlbetrag" the identifier kept for them; else the title as a slug of a-z, 0-9 and "_"
    // (umlauts spelt out), "template" when nothing is left.
    static QString identifierForTitle(const QString& title);

    // The built-in templates a practice lacks: those whose identifier and title both are not among the
    // practice's existing ones (deleted rows included), as new templates with the du text.
    static QList<EmailTemplate> templatesToInsert(qint64 officeId, const QSet<QString>& existingIdentifiers,
                                                  const QSet<QString>& existingTitles);
};
