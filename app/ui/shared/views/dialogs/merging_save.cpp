/*
 * Turns save conflicts into the question the conflict dialog asks. Each conflict gets a label and
 * two readable values; the caller's texts come first, and the column name or describeEditValue
 * steps in when they yield nothing.
 */
#include "app/ui/shared/views/dialogs/merging_save.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

QString describeEditValue(const Row& value)
{
    // Null and blank text both read as empty, so two such values look the same to the user.
    if (value.is_null() || (value.is_string() && QString::fromStdString(value.get<std::string>()).trimmed().isEmpty()))
        return u"(leer)"_s;
    if (value.is_boolean())
        return value.get<bool>() ? u"Ja"_s : u"Nein"_s;
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        // Date-only columns and local midnights read as the date.
        static const QRegularExpression dateOnly(u"^(\\d{4}-\\d{2}-\\d{2})(T00:00:00(\\.0+)?)?$"_s);
        if (const QRegularExpressionMatch match = dateOnly.match(text); match.hasMatch()) {
            // "2024-03-05T00:00:00" becomes "05.03.2024", while a text with another time doesn't
            // match. "2024-02-30" matches the pattern but is no valid date, so it is shown
            // unchanged.
            const QDate date = QDate::fromString(match.captured(1), Qt::ISODate);
            if (date.isValid())
                return date.toString(u"dd.MM.yyyy"_s);
        }
        return text;
    }
    // Integers have to be tested first, because is_number() is true for them as well. Other
    // numbers get German separators: 1234.5 reads "1.234,5".
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    if (value.is_number())
        return QLocale(QLocale::German, QLocale::Germany).toString(value.get<double>());
    return QString::fromStdString(value.dump());
}

EditConflictQuestion editConflictQuestion(const std::vector<FieldConflict>& conflicts, const MergingSaveTexts& texts)
{
    EditConflictQuestion question;
    question.headline = editConflictHeadline(texts.subject, texts.name);
    for (const FieldConflict& conflict : conflicts) {
        QString label = texts.label ? texts.label(conflict.column) : QString();
        if (label.isEmpty())
            label = conflict.column;
        // An empty text from display counts as no answer, as does a missing function.
        const auto shown = [&](const Row& value) {
            QString text = texts.display ? texts.display(conflict.column, value) : QString();
            return text.isEmpty() ? describeEditValue(value) : text;
        };
        question.fields.push_back(EditConflictField{conflict.column, label, shown(conflict.mine), shown(conflict.theirs)});
    }
    return question;
}
