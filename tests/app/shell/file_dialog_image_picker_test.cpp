// The application's image picker: the picked file comes back with its name and content, a cancelled
// dialog with nothing.
#include <functional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include "app/ui/shared/main/file_dialog_image_picker.h"

using namespace Qt::StringLiterals;

namespace {

// Acts on the file dialog as soon as it is shown (it runs its own event loop meanwhile).
void whenDialogShown(std::function<void(QFileDialog&)> act)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act = std::move(act)] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
                poll->stop();
                poll->deleteLater();
                act(*dialog);
                return;
            }
        }
    });
    poll->start();
}

} // namespace

TEST(FileDialogImagePicker, GivesThePickedFileWithItsBytesAndNothingWhenCancelled)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(u"Praxis.Logo.PNG"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bild-bytes");
    file.close();

    FileDialogImagePicker picker;
    // As a user would: open the folder, type the name, confirm.
    whenDialogShown([&dir](QFileDialog& dialog) {
        dialog.setDirectory(dir.path());
        if (auto* fileName = dialog.findChild<QLineEdit*>(u"fileNameEdit"_s))
            fileName->setText(u"Praxis.Logo.PNG"_s);
        static_cast<QDialog&>(dialog).accept();
    });
    const std::optional<PickedImageFile> picked = QCoro::waitFor(picker.pickImageFile());
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->name, u"Praxis.Logo.PNG"_s);
    EXPECT_EQ(picked->bytes, QByteArray("bild-bytes"));

    whenDialogShown([](QFileDialog& dialog) { static_cast<QDialog&>(dialog).reject(); });
    EXPECT_FALSE(QCoro::waitFor(picker.pickImageFile()));
}
