#include "app/ui/shared/views/fields/editable_text_focus.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

bool isEditableText(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(widget))
        return !rich->isReadOnly();
    return false;
}
