/*
 * Installs Qt's German base texts once per application, with a named child translator as the mark
 * that this is done.
 */
#include "app/ui/shared/main/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installQtTranslation(const QString& directory)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    if (app->findChild<QTranslator*>(QStringLiteral("qtTranslation"), Qt::FindDirectChildrenOnly))
        return true;
    const QString folder = directory.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : directory;
    // The application is the parent because installTranslator() takes no ownership and the
    // translator must outlive this call.
    auto* translator = new QTranslator(app);
    translator->setObjectName(QStringLiteral("qtTranslation"));
    if (!translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        // Left in place, the empty translator would be found by name on the next call and reported
        // as loaded.
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}
