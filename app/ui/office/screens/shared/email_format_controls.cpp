/*
 * Stateless helpers for an e-mail editor: the caller passes in the format, the controls or the
 * practice, and these functions set or return what is shown. The two labels double as keys, since
 * a tapped chip reports its label and the format is read back from it.
 */
#include "app/ui/office/screens/shared/email_format_controls.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "app/ui/shared/views/controls/chips_row.h"
#include "app/ui/shared/views/fields/field_text.h"

using namespace Qt::StringLiterals;

namespace email_format_controls {

namespace {

const QString kPlainLabel = u"Einfacher Text"_s;
const QString kHtmlLabel = u"HTML"_s;

} // namespace

PreviewSender previewSender(const std::optional<Office>& office)
{
    if (!office)
        return {kSampleSender, kSampleAddress};
    const QString name = office->name.value_or(QString()).trimmed();
    // A known practice with a blank name gets the sample name but keeps its own address, even an
    // empty one.
    return {name.isEmpty() ? kSampleSender : name, office->email.value_or(QString()).trimmed()};
}

QString hintFor(EmailBodyFormat format)
{
    return format == EmailBodyFormat::html ? u"<div>Dein HTML-Inhalt</div>"_s : u"Text eingeben"_s;
}

ChipsRow* makeFormatChips(std::function<void(EmailBodyFormat)> chosen)
{
    return new ChipsRow(QString(), {kPlainLabel, kHtmlLabel}, {}, [chosen = std::move(chosen)](const QString& label) {
        chosen(label == kHtmlLabel ? EmailBodyFormat::html : EmailBodyFormat::plainText);
    });
}

void showFormat(ChipsRow& chips, FieldText& text, EmailBodyFormat format)
{
    const QList<QAbstractButton*> buttons = chips.chips();
    for (int i = 0; i < buttons.size(); ++i) {
        // Relies on the chip order in makeFormatChips, plain 0 and HTML 1: for plain text, chip 0
        // gives false == false and is checked.
        const bool selected = (i == 1) == (format == EmailBodyFormat::html);
        if (buttons[i]->isChecked() != selected) {
            buttons[i]->setChecked(selected);
            buttons[i]->updateGeometry();
        }
    }
    if (text.options().hint != hintFor(format)) {
        FieldText::Options options = text.options();
        options.hint = hintFor(format);
        text.update(std::move(options));
    }
}

void placeCursor(QPlainTextEdit& editor, int position)
{
    // characterCount() includes the closing paragraph mark: "abc" counts 4, so 0 to 3 are valid.
    if (position < 0 || position > editor.document()->characterCount() - 1)
        return;
    QTextCursor cursor = editor.textCursor();
    if (cursor.position() == position && !cursor.hasSelection())
        return;
    cursor.setPosition(position);
    editor.setTextCursor(cursor);
}

} // namespace email_format_controls
