/*
 * Turns a list of extensions into a single name filter for the platform's open-file dialog.
 */
#include "app/ui/shared/main/file_dialog_file_picker.h"

#include "app/ui/shared/main/file_dialog_image_picker.h"

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<PickedImageFile>> FileDialogFilePicker::pickFile(QStringList extensions)
{
    QStringList patterns;
    // Both cases are listed for each extension: "Pdf" gives *.pdf and *.PDF.
    for (const QString& extension : extensions)
        patterns << u"*."_s + extension.toLower() << u"*."_s + extension.toUpper();
    co_return pickFileWithDialog(parent_.data(), extensions.join(u", "_s).toUpper() + u" ("_s + patterns.join(u' ') + u')');
}
