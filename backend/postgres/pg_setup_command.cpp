#include "backend/postgres/pg_setup_command.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QFileDevice>
#include <QUrl>
#include <QUrlQuery>

#include "backend/postgres/pg_schema.h"
#include "platform/async/outcome.h"

using namespace Qt::StringLiterals;

namespace {

QString usage()
{
    return u"Aufruf: lumrik --setup-server postgresql://<eigentümer>@<server>/<datenbank> "
           "[--app-role <name>] [--app-password-file <datei>]"_s;
}

// The password in the file, when only its owner may read it.
std::optional<QString> passwordFrom(const QString& path, QString& problem)
{
    QFile file(path);
    if (!file.exists()) {
        problem = u"Die Passwortdatei %1 gibt es nicht."_s.arg(path);
        return std::nullopt;
    }
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                            | QFileDevice::WriteOther;
    if (file.permissions() & others) {
        problem = u"Die Passwortdatei %1 darf nur für ihren Eigentümer lesbar sein (chmod 600)."_s.arg(path);
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        problem = u"Die Passwortdatei %1 lässt sich nicht lesen."_s.arg(path);
        return std::nullopt;
    }
    const QString password = QString::fromUtf8(file.readAll()).trimmed();
    if (password.isEmpty()) {
        problem = u"Die Passwortdatei %1 ist leer."_s.arg(path);
        return std::nullopt;
    }
    return password;
}

} // namespace

int runServerSetupCommand(const QStringList& arguments, QTextStream& out, QTextStream& errors)
{
    PostgresSetupOptions options;
    QString address;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == u"--setup-server" && hasValue) {
            address = arguments[++i];
        } else if (argument == u"--app-role" && hasValue) {
            options.appRole = arguments[++i];
        } else if (argument == u"--app-password-file" && hasValue) {
            QString problem;
            options.appPassword = passwordFrom(arguments[++i], problem);
            if (!options.appPassword) {
                errors << problem << Qt::endl;
                return 2;
            }
        } else {
            errors << usage() << Qt::endl;
            return 2;
        }
    }
    const QUrl url(address);
    if (!url.isValid() || (url.scheme() != u"postgresql" && url.scheme() != u"postgres")) {
        errors << usage() << Qt::endl;
        return 2;
    }
    if (!url.password().isEmpty() || QUrlQuery(url).hasQueryItem(u"password"_s)) {
        // A password in the address would stay in the shell history and the process list.
        errors << u"Das Passwort gehört nicht in die Adresse; libpq liest es aus ~/.pgpass."_s << Qt::endl;
        return 2;
    }
    options.admin.conninfo = address.toUtf8();
    try {
        // QCoro::waitFor never returns for a task that ends with an error; its outcome does.
        const int before = QCoro::waitFor(outcomeOf(setUpPracticeServer(options))).take();
        out << u"Praxisserver eingerichtet: Schema-Version %1 (vorher %2), Anwendungsrolle \"%3\"."_s.arg(
                   pg_schema::currentVersion())
                   .arg(before)
                   .arg(options.appRole)
            << Qt::endl;
        return 0;
    } catch (const LumrikError& error) {
        errors << u"Einrichtung des Praxisservers fehlgeschlagen: "_s << error.message() << Qt::endl;
        return 1;
    }
}
