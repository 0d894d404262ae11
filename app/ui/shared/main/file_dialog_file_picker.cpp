#include "app/ui/shared/main/file_dialog_file_picker.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<PickedImageFile>> FileDialogFilePicker::pickFile(QStringList extensions)
{
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns << u"*."_s + extension.toLower() << u"*."_s + extension.toUpper();
    const QString filter = extensions.join(u", "_s).toUpper() + u" ("_s + patterns.join(u' ') + u')';
    const QString path = QFileDialog::getOpenFileName(parent_.data(), QString(), QString(), filter);
    if (path.isEmpty())
        co_return std::nullopt;
    PickedImageFile picked{QFileInfo(path).fileName(), std::nullopt};
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        picked.bytes = file.readAll();
    co_return picked;
}
