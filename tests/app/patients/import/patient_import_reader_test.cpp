// Reading a patient list on a worker: the loop keeps serving timers while a large workbook is read, and a
// cancelled or replaced read, or one whose reader is gone, hands out nothing.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QSemaphore>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include "app/data/services/patients/import/patient_import_reader.h"
#include "tests/app/patients/import/zip_test_archive.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using patient_import_test::zipArchive;

namespace {

using Read = PatientImportReader::Read;

const char* const kHeaders[] = {"Vorname", "Nachname", "Geburtsdatum", "PLZ", "Ort",
                                "Telefon", "E-Mail", "Krankenkasse", "Hausnummer", "Bemerkung"};
constexpr int kColumns = 10;

// A workbook of a header row and `rows` data rows of kColumns inline texts and numbers.
QByteArray workbook(int rows)
{
    auto textCell = [](char column, int row, const QByteArray& text) {
        return "<c r=\"" + QByteArray(1, column) + QByteArray::number(row) + "\" t=\"inlineStr\"><is><t>" + text
               + "</t></is></c>";
    };
    QByteArray sheet = R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1">)";
    for (int column = 0; column < kColumns; ++column)
        sheet += textCell(char('A' + column), 1, kHeaders[column]);
    sheet += "</row>";
    for (int row = 2; row <= rows + 1; ++row) {
        const QByteArray n = QByteArray::number(row);
        sheet += "<row r=\"" + n + "\">";
        for (int column = 0; column < kColumns; ++column) {
            const char letter = char('A' + column);
            if (column == 3 || column == 8)
                sheet += "<c r=\"" + QByteArray(1, letter) + n + "\"><v>" + QByteArray::number(10000 + row) + "</v></c>";
            else
                sheet += textCell(letter, row, QByteArray(kHeaders[column]) + ' ' + n);
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    return zipArchive({{u"xl/worksheets/sheet1.xml"_s, sheet}});
}

// A pool of one thread, held by a task that waits at a gate: reads queued behind it start only once the
// test opens the gate, so the order of events on the loop is fixed whatever the machine's load.
class GatedPool {
public:
    GatedPool()
    {
        pool_.setMaxThreadCount(1);
        pool_.start([this] { gate_.acquire(); });
    }
    ~GatedPool()
    {
        open();
        pool_.waitForDone();
    }
    QThreadPool* pool() { return &pool_; }
    void open()
    {
        if (!opened_)
            gate_.release();
        opened_ = true;
    }

private:
    QSemaphore gate_;
    bool opened_ = false;
    QThreadPool pool_;
};

} // namespace

TEST(PatientImportReader, TheLoopServesATimerWhileALargeWorkbookIsRead)
{
    constexpr int kRows = 20'000; // 200 000 cells under the header row
    GatedPool pool;
    PatientImportReader reader(pool.pool());
    QCoro::Task<Read> reading = reader.read(workbook(kRows), u"Patienten.xlsx"_s);
    ASSERT_FALSE(reading.isReady()) << "the read must not run on the loop's thread";

    // The gate opens on the timer's first tick, so the read cannot end before it.
    int ticks = 0;
    bool readAtFirstTick = true;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (ticks++ == 0) {
            readAtFirstTick = reading.isReady();
            pool.open();
        }
    });
    timer.start();
    const Read read = QCoro::waitFor(reading);
    timer.stop();

    EXPECT_GE(ticks, 1);
    EXPECT_FALSE(readAtFirstTick);
    EXPECT_FALSE(read.dropped);
    ASSERT_TRUE(read.table.has_value());
    EXPECT_EQ(read.table->fileName, u"Patienten.xlsx"_s);
    EXPECT_EQ(read.table->headers.size(), kColumns);
    ASSERT_EQ(read.table->rows.size(), kRows);
    EXPECT_EQ(read.table->rows.back(),
              (QStringList{u"Vorname 20001"_s, u"Nachname 20001"_s, u"Geburtsdatum 20001"_s, u"30001"_s, u"Ort 20001"_s,
                           u"Telefon 20001"_s, u"E-Mail 20001"_s, u"Krankenkasse 20001"_s, u"30001"_s,
                           u"Bemerkung 20001"_s}));
    EXPECT_EQ(read.mapping.value(u"Vorname"_s), PatientImportField::firstName);
    EXPECT_EQ(read.mapping.value(u"PLZ"_s), PatientImportField::zip);
    EXPECT_EQ(read.mapping.value(u"Bemerkung"_s), PatientImportField::notes);
}

TEST(PatientImportReader, ACancelledReplacedOrOrphanedReadHandsOutNothing)
{
    const QByteArray first = workbook(3);
    const QByteArray second = zipArchive({{u"xl/worksheets/sheet1.xml"_s,
                                           R"(<worksheet><sheetData><row><c t="inlineStr"><is><t>Name</t></is></c></row>
<row><c t="inlineStr"><is><t>Erika Muster</t></is></c></row></sheetData></worksheet>)"}});
    {
        SCOPED_TRACE("cancelled");
        GatedPool pool;
        PatientImportReader reader(pool.pool());
        QCoro::Task<Read> reading = reader.read(first, u"a.xlsx"_s);
        reader.cancel();
        pool.open();
        const Read read = QCoro::waitFor(std::move(reading));
        EXPECT_TRUE(read.dropped);
        EXPECT_FALSE(read.table.has_value());
    }
    {
        SCOPED_TRACE("replaced by a newer read");
        GatedPool pool;
        PatientImportReader reader(pool.pool());
        QCoro::Task<Read> older = reader.read(first, u"a.xlsx"_s);
        QCoro::Task<Read> newer = reader.read(second, u"b.xlsx"_s);
        pool.open();
        const Read olderRead = QCoro::waitFor(std::move(older));
        EXPECT_TRUE(olderRead.dropped);
        EXPECT_FALSE(olderRead.table.has_value());
        const Read newerRead = QCoro::waitFor(std::move(newer));
        EXPECT_FALSE(newerRead.dropped);
        ASSERT_TRUE(newerRead.table.has_value());
        EXPECT_EQ(newerRead.table->rows, (QList<QStringList>{{u"Erika Muster"_s}}));
        EXPECT_EQ(newerRead.mapping.value(u"Name"_s), PatientImportField::fullName);
    }
    {
        SCOPED_TRACE("the reader is gone");
        GatedPool pool;
        auto reader = std::make_unique<PatientImportReader>(pool.pool());
        QCoro::Task<Read> reading = reader->read(first, u"a.xlsx"_s);
        reader.reset();
        pool.open();
        const Read read = QCoro::waitFor(std::move(reading));
        EXPECT_TRUE(read.dropped);
    }
    {
        SCOPED_TRACE("cancelled, then read again");
        GatedPool pool;
        PatientImportReader reader(pool.pool());
        QCoro::Task<Read> cancelled = reader.read(first, u"a.xlsx"_s);
        reader.cancel();
        QCoro::Task<Read> again = reader.read(second, u"b.xlsx"_s);
        pool.open();
        EXPECT_TRUE(QCoro::waitFor(std::move(cancelled)).dropped);
        const Read read = QCoro::waitFor(std::move(again));
        EXPECT_FALSE(read.dropped);
        EXPECT_TRUE(read.table.has_value());
    }
}

// On Qt's own pool, as the screens use it: a text file reads, an unreadable one gives no table (and is
// not taken for a dropped read).
TEST(PatientImportReader, ReadsOnTheGlobalPool)
{
    PatientImportReader reader;
    const Read text = QCoro::waitFor(reader.read("Vorname;Nachname\nErika;Muster\n", u"liste.csv"_s));
    EXPECT_FALSE(text.dropped);
    ASSERT_TRUE(text.table.has_value());
    EXPECT_EQ(text.table->rows, (QList<QStringList>{{u"Erika"_s, u"Muster"_s}}));
    EXPECT_EQ(text.mapping.value(u"Nachname"_s), PatientImportField::lastName);

    const Read broken = QCoro::waitFor(reader.read("kein Archiv", u"liste.xlsx"_s));
    EXPECT_FALSE(broken.dropped);
    EXPECT_FALSE(broken.table.has_value());
    EXPECT_TRUE(broken.mapping.isEmpty());
}
