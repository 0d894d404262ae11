// The record history in the running program: the administrator of the demo practice changes a patient's
// city on the record, finds the change under "Praxis" → "Historie" as a sentence with the patient's name
// and the old and new city, and taps it to open the patient again. Pictured as office_history.png in
// tests/screenshots/ of the build.

#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/office/screens/office/office_screen.h"
#include "app/ui/office/screens/patients/detail/patient_detail_screen.h"
#include "app/ui/office/screens/patients/patients_screen.h"
#include "app/ui/office/screens/shared/history/history_section.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/text/base_text.h"
#include "tests/app/invoice/invoice_tab_opening.h"
#include "tests/app/office/office_program_support.h"

using namespace Qt::StringLiterals;
using invoice_test::clickLabel;
using invoice_test::tapFirstRow;
using lumrik::test::DemoPracticeProgram;
using patient_detail::PatientDetailScreen;

namespace {

// Types `text` into the shown input of that label on the record, in place of what stood there.
bool retype(DemoPracticeProgram& world, QWidget* page, const QString& label, const QString& text)
{
    for (FieldText* field : page->findChildren<FieldText*>(label)) {
        if (!field->isVisible() || !field->lineEdit())
            continue;
        field->lineEdit()->setFocus();
        field->lineEdit()->selectAll();
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(field->lineEdit(), text);
        world.settle();
        return true;
    }
    return false;
}

} // namespace

TEST(OfficeHistoryProgram, APatientsChangeStandsInThePracticeHistoryAndOpensThePatient)
{
    DemoPracticeProgram world(QSize(1400, 900));
    ASSERT_TRUE(world.openTab(u"Patienten"_s));
    PatientsScreen* patients = world.shown<PatientsScreen>();
    ASSERT_NE(patients, nullptr);
    tapFirstRow(world, patients->table());
    auto* record = world.top<PatientDetailScreen>();
    ASSERT_NE(record, nullptr);
    const Patient patient = record->viewModel().state().patient->patient;
    ASSERT_TRUE(patient.id);
    const QString oldCity = patient.city.value_or(QString());
    ASSERT_NE(oldCity, u"Leipzig"_s);
    ASSERT_TRUE(clickLabel(world, record, u"Bearbeiten"_s));
    ASSERT_TRUE(retype(world, record, u"Stadt"_s, u"Leipzig"_s));
    ASSERT_TRUE(clickLabel(world, record, u"Speichern"_s));
    world.settle();
    world.router().pop();
    world.settle();

    ASSERT_TRUE(office_test::openPractice(world));
    OfficeScreen* office = world.shown<OfficeScreen>();
    ASSERT_NE(office, nullptr);
    ASSERT_TRUE(office_test::openPracticeTab(world, office, u"historie"_s));
    HistorySection* history = world.shown<HistorySection>();
    ASSERT_NE(history, nullptr) << "the history, not a placeholder";
    ASSERT_TRUE(lumrik::test::runUntil([&] {
        world.settle(2);
        return !history->isLoading();
    }));
    ASSERT_FALSE(history->error().has_value());

    // The newest entry first: who changed which patient, with the old and the new city.
    const QString name = (patient.firstName + u" "_s + patient.lastName).trimmed();
    const QString headline = u"anna@praxis-a.de hat Patient "_s + name + u" geändert"_s;
    ASSERT_FALSE(history->headlines().isEmpty());
    EXPECT_EQ(history->headlines().first(), headline);
    const QString cityLine = u"Ort: "_s + (oldCity.isEmpty() ? u"—"_s : oldCity) + u" → Leipzig"_s;
    BaseText* shownHeadline = nullptr;
    bool cityShown = false;
    for (BaseText* text : history->findChildren<BaseText*>()) {
        if (!text->isVisible())
            continue;
        if (!shownHeadline && text->text() == headline)
            shownHeadline = text;
        cityShown = cityShown || text->text() == cityLine;
    }
    ASSERT_NE(shownHeadline, nullptr);
    EXPECT_TRUE(cityShown) << cityLine.toStdString();

    // The demo's invoices stand under the numbers the invoice list shows, drafts too; nothing on the page
    // shows a row id, a column name or a stored time stamp.
    int invoices = 0;
    for (const QString& line : history->headlines())
        invoices += line.contains(QRegularExpression(u"^anna@praxis-a.de hat Rechnung R\\d{4}-\\d{5} angelegt$"_s)) ? 1 : 0;
    EXPECT_EQ(invoices, 9) << history->headlines().join(u'\n').toStdString();
    const QRegularExpression raw(u"#\\d|\\b[a-z]+_[a-z_]+\\b|\\d{4}-\\d{2}-\\d{2}T"_s);
    for (BaseText* text : history->findChildren<BaseText*>()) {
        if (text->isVisible()) {
            EXPECT_FALSE(raw.match(text->text()).hasMatch()) << text->text().toStdString();
        }
    }
    world.save(u"office_history.png"_s);

    // A tap opens the patient named there.
    QTest::mouseClick(shownHeadline->parentWidget(), Qt::LeftButton);
    ASSERT_TRUE(lumrik::test::runUntil([&] {
        world.settle(2);
        return world.top<PatientDetailScreen>() != nullptr;
    }));
    EXPECT_EQ(world.top<PatientDetailScreen>()->viewModel().state().patient->patient.id, patient.id);
}
