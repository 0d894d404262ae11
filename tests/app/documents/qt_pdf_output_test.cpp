// The desktop's PdfOutput: without a printer, print tells the user and throws so that callers share
// instead; saving goes through the save dialog and writes the bytes where the user chose.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

#include "app/ui/shared/views/pdf/qt_pdf_output.h"
#include "tests/app/documents/documents_world.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;

// Exercises the widget-based output with a recording toast service, a real file dialog and a
// temporary directory. The print test depends on the machine and is skipped where a printer
// exists. The save test starts the coroutine, lets the event loop open the dialog, answers it as a
// user would and then waits for the result.
TEST(QtPdfOutput, WithoutAPrinterPrintTellsTheUserAndThrows)
{
    if (QtPdfOutput::hasPrinter())
        GTEST_SKIP() << "this machine has a printer";
    auto toasts = std::make_shared<FakeToastService>();
    QtPdfOutput output({.toasts = toasts});
    EXPECT_THROW(documents_test::settled(output.print(documents_test::colouredPagesPdf({Qt::white}), u"Brief.pdf"_s)),
                 StateError);
    ASSERT_EQ(toasts->shown.size(), 1u);
    EXPECT_EQ(toasts->shown[0], u"warning: Kein Drucker eingerichtet. Das Dokument kann stattdessen als PDF gespeichert werden."_s);
}

TEST(QtPdfOutput, SavesWhereTheUserChoseAndNothingWhenCancelled)
{
    QTemporaryDir dir;
    QtPdfOutput output({});
    const QByteArray pdf = documents_test::colouredPagesPdf({Qt::white});
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "saved" : "cancelled");
        // The task is kept rather than waited for, because it cannot finish until the dialog is
        // answered further down; waiting here would block.
        QCoro::Task<bool> saving = output.saveFile(u"Dokument speichern"_s, u"A-B.pdf"_s, {u"pdf"_s}, pdf);
        lumrik::test::drainEvents();
        QFileDialog* dialog = documents_test::openFileDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), u"Dokument speichern"_s);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->defaultSuffix(), u"pdf"_s);
        const QString path = dir.filePath(u"A-B.pdf"_s);
        if (accept) {
            dialog->setDirectory(dir.path());
            dialog->selectFile(path);
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept();
        } else {
            static_cast<QDialog*>(dialog)->reject();
        }
        EXPECT_TRUE(lumrik::test::runUntil([&] { return saving.isReady(); }));
        // The result tells the caller which way it went: true after saving, false after
        // cancelling.
        EXPECT_EQ(QCoro::waitFor(std::move(saving)), accept);
        QFile file(path);
        if (accept) {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), pdf);
            file.remove();
        }
        // Handles events left over from the closed dialog before the next round looks for an open
        // one.
        lumrik::test::drainEvents();
    }
}
