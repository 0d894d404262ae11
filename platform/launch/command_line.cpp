/*
 * Holds one table of commands, options and the address argument, and draws both the recognition of
 * arguments and the help text from it, so that the two agree. Each option row names the command it
 * belongs to, and an option name may appear under several commands with a row for each. Nothing
 * here reads option values or runs a command.
 */
#include "platform/launch/command_line.h"

using namespace Qt::StringLiterals;

namespace command_line {

namespace {

// Contains a non-ASCII letter, so it has to be read as UTF-8, as helpText() does.
constexpr char kOwnerAddress[] = "postgresql://<eigentümer>@<server>/<datenbank>";

// Where the descriptions start, so that they stand in one column.
constexpr qsizetype kDescriptionColumn = 34;

} // namespace

const std::vector<Entry>& entries()
{
    using Kind = Entry::Kind;
    // The rows are printed in this order and ownership shows only by indentation, so an option
    // must stand below its own command. A row without a value takes "" and not nullptr, because
    // helpText() dereferences it. Commands and the address have no owning command, hence their
    // nullptr.
    static const std::vector<Entry> list{
        {Kind::command, kHelp, "", "Zeigt diese Übersicht und endet.", nullptr},
        {Kind::command, kSetupServer, kOwnerAddress,
         "Richtet den Praxisserver ein oder bringt ihn auf den Stand dieser Version (als Eigentümer der Datenbank).",
         nullptr},
        {Kind::option, kAppRole, "<name>", "Name der Anwendungsrolle (ohne: lumrik_app).", kSetupServer},
        {Kind::option, kAppPasswordFile, "<datei>", "Passwort der Anwendungsrolle aus einer Datei (Modus 600).",
         kSetupServer},
        {Kind::command, kCreatePractice, kOwnerAddress, "Legt die Praxis und ihre Verwaltung (admin) an.", nullptr},
        {Kind::option, kName, "\"<praxis>\"", "Name der Praxis.", kCreatePractice},
        {Kind::option, kAdmin, "<e-mail>", "E-Mail-Adresse der Verwaltung; ihr Passwort wird zweimal getippt.",
         kCreatePractice},
        {Kind::option, kPasswordFile, "<datei>", "Passwort aus einer Datei (Modus 600) statt getippt.", kCreatePractice},
        {Kind::command, kAddUser, kOwnerAddress, "Legt ein weiteres Konto an; sein Passwort wird zweimal getippt.",
         nullptr},
        {Kind::option, kEmail, "<e-mail>", "E-Mail-Adresse des Kontos.", kAddUser},
        {Kind::option, kRole, "admin|therapist|receptionist",
         "Rolle in der Praxis; ohne: die Praxis, die die Adresse eingeladen hat.", kAddUser},
        {Kind::option, kPasswordFile, "<datei>", "Passwort aus einer Datei (Modus 600) statt getippt.", kAddUser},
        {Kind::command, kSetMailPassword, "",
         "Liest das Passwort des Mailservers von der Standardeingabe in den Schlüsselbund; eine leere Zeile "
         "entfernt es.",
         nullptr},
        {Kind::address, kAddress, "<…>",
         "Öffnet das Programm mit dieser Adresse (z. B. der Rückkehr vom Bankformular); läuft es schon, übernimmt "
         "es die Adresse.",
         nullptr},
    };
    return list;
}

bool isCommand(const QString& argument)
{
    for (const Entry& entry : entries()) {
        // The match is exact and case-sensitive. Names are compared as Latin-1, so they must stay
        // ASCII to match.
        if (entry.kind == Entry::Kind::command && argument == QLatin1String(entry.name))
            return true;
    }
    return false;
}

bool isOptionOf(const QString& command, const QString& argument)
{
    for (const Entry& entry : entries()) {
        // The command has to match as well as the name: kPasswordFile has rows under
        // kCreatePractice and kAddUser and is accepted for both, while kRole has one under
        // kAddUser only.
        if (entry.kind == Entry::Kind::option && command == QLatin1String(entry.command)
            && argument == QLatin1String(entry.name))
            return true;
    }
    return false;
}

QString helpText()
{
    QString text = u"Aufruf: lumrik [lumrik:<…>]          startet das Programm\n"
                   "        lumrik <befehl> [optionen]   ohne Fenster, endet danach\n"_s;
    // Appends one row to the text. A head of 33 characters is padded to 34 and keeps one blank
    // before the description; at 34 none would be left, so the description moves to the next line,
    // indented by the same 34.
    auto line = [&](int indent, const Entry& entry) {
        QString head = QString(indent, u' ') + QString::fromUtf8(entry.name);
        // The address name and its value form one argument, so no blank may separate them; an
        // empty value needs none either.
        if (entry.kind != Entry::Kind::address && *entry.value)
            head += u' ';
        head += QString::fromUtf8(entry.value);
        // A long head gets its description on the next line.
        if (head.size() >= kDescriptionColumn)
            head += u'\n' + QString(kDescriptionColumn, u' ');
        else
            head = head.leftJustified(kDescriptionColumn);
        text += head + QString::fromUtf8(entry.description) + u'\n';
    };
    text += u"\nBefehle und ihre Optionen:\n"_s;
    // The address is skipped in this pass and printed under its own heading by the second one,
    // wherever its row stands in the table.
    for (const Entry& entry : entries()) {
        if (entry.kind == Entry::Kind::command)
            line(2, entry);
        else if (entry.kind == Entry::Kind::option)
            line(4, entry);
    }
    text += u"\nAdresse:\n"_s;
    for (const Entry& entry : entries()) {
        if (entry.kind == Entry::Kind::address)
            line(2, entry);
    }
    return text;
}

} // namespace command_line
