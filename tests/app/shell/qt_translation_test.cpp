#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTranslator>
#include <gtest/gtest.h>

#include "app/ui/shared/main/qt_translation.h"

using namespace Qt::StringLiterals;

namespace {

// The loaded translation lives on the application; the other tests run without it.
void removeQtTranslation()
{
    if (auto* translator = QCoreApplication::instance()->findChild<QTranslator*>(u"qtTranslation"_s)) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

} // namespace

// Qt's own buttons and dialogs speak German once the translation from Qt's folder is installed.
TEST(QtTranslation, QtsOwnTextsSpeakGerman)
{
    removeQtTranslation();
    ASSERT_TRUE(installQtTranslation()) << "qtbase_de.qm in Qt's translations folder (package qt6-translations-l10n)";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Abbrechen"_s);
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Save As"), u"Speichern unter"_s);
    EXPECT_TRUE(installQtTranslation()) << "a second call keeps the one loaded";
    EXPECT_EQ(QCoreApplication::instance()->findChildren<QTranslator*>(u"qtTranslation"_s).size(), 1);
    removeQtTranslation();
}

// Without the file the program goes on in English, without an error.
TEST(QtTranslation, AMissingFileLeavesQtEnglishQuietly)
{
    removeQtTranslation();
    QTemporaryDir empty;
    EXPECT_FALSE(installQtTranslation(empty.path()));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Cancel"_s);
    EXPECT_EQ(QCoreApplication::instance()->findChild<QTranslator*>(u"qtTranslation"_s), nullptr);
}
