#pragma once

// The placeholder tokens a practice may use in its e-mail templates, with the description the template
// editor shows beside each, and which of them each template offers. The backend that sends the mails fills
// the same tokens.

#include <QList>
#include <QString>

struct EmailPlaceholder {
    QString token;
    QString description;

    bool operator==(const EmailPlaceholder&) const = default;

    // The tokens of the template with this identifier, in the editor's order; an unknown identifier gets
    // the general list.
    static QList<EmailPlaceholder> forIdentifier(const QString& identifier);
    // The tokens of the template with this (current or older) title.
    static QList<EmailPlaceholder> forTitle(const QString& title);

    static const EmailPlaceholder anredeLieb;
    static const EmailPlaceholder anredeFormell;
    static const EmailPlaceholder patientVorname;
    static const EmailPlaceholder patientNachname;
    static const EmailPlaceholder patientVollname;
    static const EmailPlaceholder praxisName;
    static const EmailPlaceholder terminliste;
    static const EmailPlaceholder therapeutName;
    static const EmailPlaceholder aufgaben;
    static const EmailPlaceholder terminDatum;
    static const EmailPlaceholder terminUhrzeit;
    static const EmailPlaceholder rechnungsnummer;
    static const EmailPlaceholder offenerBetrag;
    static const EmailPlaceholder rechnungsbetrag;
    static const EmailPlaceholder mahngebuehr;
    static const EmailPlaceholder mahnfristTage;
    static const EmailPlaceholder erhaltenerBetrag;
    static const EmailPlaceholder praxisTelefon;
    // Only the statistics selection mail fills these.
    static const EmailPlaceholder anzahlAuswahl;
    static const EmailPlaceholder statistikZeitraum;
    static const EmailPlaceholder statistikAltersgruppe;
    static const EmailPlaceholder statistikGeschlecht;
};
