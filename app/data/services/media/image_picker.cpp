/*
 * Cuts the extension from a name; "photo." gives empty text, not none.
 */
#include "app/data/services/media/image_picker.h"

std::optional<QString> PickedFile::extension() const
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return std::nullopt;
    return name.mid(dot + 1);
}
