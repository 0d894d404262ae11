// The application's image picker: the file dialog opens without blocking, and the picked file comes back
// with its name and content.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include "app/ui/shared/main/file_dialog_image_picker.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;

namespace {

QFileDialog* openDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

TEST(FileDialogImagePicker, GivesThePickedFileWithItsBytesAndNothingWhenCancelled)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Praxis.Logo.PNG"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bild-bytes");
    file.close();

    FileDialogImagePicker picker;
    QCoro::Task<std::vector<PickedFile>> picking = picker.pickImageFiles();
    lumrik::test::drainEvents();
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(picking.isReady()) << "the dialog does not block";
    // As a user would: open the folder, type the name, confirm.
    dialog->setDirectory(dir.path());
    auto* fileName = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
    ASSERT_NE(fileName, nullptr);
    fileName->setText(u"Praxis.Logo.PNG"_s);
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(lumrik::test::runUntil([&] { return picking.isReady(); }));
    const std::vector<PickedFile> files = QCoro::waitFor(std::move(picking));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].name, u"Praxis.Logo.PNG"_s);
    EXPECT_EQ(files[0].extension(), u"PNG"_s);
    EXPECT_EQ(files[0].bytes, QByteArray("bild-bytes"));

    QCoro::Task<std::vector<PickedFile>> cancelled = picker.pickImageFiles();
    lumrik::test::drainEvents();
    ASSERT_NE(openDialog(), nullptr);
    static_cast<QDialog*>(openDialog())->done(QDialog::Rejected);
    ASSERT_TRUE(lumrik::test::runUntil([&] { return cancelled.isReady(); }));
    EXPECT_TRUE(QCoro::waitFor(std::move(cancelled)).empty());
}
