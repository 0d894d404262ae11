#pragma once

// The pieces every e-mail editor shares: the "Einfacher Text" / "HTML" chips, the text field's hint for the
// chosen format, the sender of the preview, and putting the text cursor back where the view model
// placed an inserted placeholder.

#include <functional>
#include <optional>

#include <QString>

#include "app/data/entities/office.h"
#include "app/data/services/communication/email_body_format.h"

class ChipsRow;
class FieldText;
class QPlainTextEdit;

namespace email_format_controls {

inline const QString kSampleSender = QStringLiteral("Deine Praxis");
inline const QString kSampleAddress = QStringLiteral("praxis@beispiel.de");

// Who the preview shows as sender: the practice's name and e-mail address, as the texts it signs name
// them; the sample sender only before the practice is known, and no address when it has none.
struct PreviewSender {
    QString name;
    QString address;
};
PreviewSender previewSender(const std::optional<Office>& office);

QString hintFor(EmailBodyFormat format);

// The two chips; a tap reports the chosen format.
ChipsRow* makeFormatChips(std::function<void(EmailBodyFormat)> chosen);

// Checks the chip of `format` and gives `text` the hint for it.
void showFormat(ChipsRow& chips, FieldText& text, EmailBodyFormat format);

// Moves the editor's cursor to `position` (no selection) unless it is there already or past the end.
void placeCursor(QPlainTextEdit& editor, int position);

} // namespace email_format_controls
