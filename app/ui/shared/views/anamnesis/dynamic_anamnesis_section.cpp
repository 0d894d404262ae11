/*
 * Builds a practice's own anamnesis form as one card per run of neighbouring fields with the same
 * group, and paints a progress bar that counts the same questions. The section changes no answers
 * itself: a choice field reports its new value with the field id through the change callback, and
 * the screen follows once setValues brings in the changed answers. Typed text takes another path,
 * through the text controllers shared with the fields. The required check and the progress count
 * both ask isAnswered, so they agree on what is filled in.
 */
#include "app/ui/shared/views/anamnesis/dynamic_anamnesis_section.h"

#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/controls/chips_row.h"
#include "app/ui/shared/views/controls/choice_check_tile.h"
#include "app/ui/shared/views/controls/yes_no_segmented.h"
#include "app/ui/shared/views/fields/field_date.h"
#include "app/ui/shared/views/fields/field_input.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

// Text is returned without quotes, which dump() would add. Other values come back as their JSON
// text, so 5 gives "5", and null gives an empty string.
QString answerText(const Row& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

// A missing key, and answers that are no object at all, both come back as null, so callers have
// one case to test for "not answered".
Row answerOf(const Row& answers, const QString& id)
{
    const std::string key = id.toStdString();
    if (!answers.is_object() || !answers.contains(key))
        return Row(nullptr);
    return answers[key];
}

QWidget* runDivider()
{
    auto* line = new QFrame;
    line->setFixedHeight(1);
    // A plain QFrame paints no background of its own; without this the palette colour set below
    // would not show.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, ThemeHelpers::withAlpha(ThemeHelpers::onSurface(), 36));
    line->setPalette(palette);
    return line;
}

QString labelOf(const AnamnesisFormField& field)
{
    return field.label + (field.required ? u" *"_s : QString());
}

} // namespace

const QString DynamicAnamnesisSection::kMissingText = u"Bitte ausfüllen — Pflichtfeld."_s;

// The first build runs at once, so the fields exist when the constructor returns; later ones are
// deferred by setValues.
DynamicAnamnesisSection::DynamicAnamnesisSection(Values values, OnChanged onChanged, QWidget* parent)
    : QWidget(parent), values_(std::move(values)), onChanged_(std::move(onChanged))
{
    setObjectName(u"DynamicAnamnesisSection"_s);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(16);
    rebuild();
}

// Controllers are compared as pointers, so text typed into the same controller is no change and
// leaves the fields, and the cursor in them, alone.
void DynamicAnamnesisSection::setValues(Values values)
{
    // A page hands its values over on every change of its own state: the same values need no new fields.
    if (values.formName == values_.formName && values.fields == values_.fields
        && values.controllers == values_.controllers && values.answers == values_.answers
        && values.missing == values_.missing)
        return;
    values_ = std::move(values);
    // The waiting rebuild reads values_ only when it runs, so three calls in one turn of the event
    // loop cost one rebuild and show the last values.
    if (rebuildQueued_)
        return;
    rebuildQueued_ = true;
    // The rebuild deletes the field widgets, and this call may come from inside one of their own
    // tap handlers through onChanged_. Waiting for the event loop lets that handler finish first.
    // With this as context, the timer is dropped if the section goes away before.
    QTimer::singleShot(0, this, [this] {
        rebuildQueued_ = false;
        rebuild();
    });
}

// Only neighbours are joined, which keeps the form's order: groups A, A, B, A give three runs, the
// last one a second A. Fields without a group form runs in the same way.
QList<DynamicAnamnesisSection::Run> DynamicAnamnesisSection::groupIntoSections(const QList<AnamnesisFormField>& fields)
{
    QList<Run> runs;
    for (const AnamnesisFormField& field : fields) {
        if (runs.isEmpty() || runs.last().group != field.group)
            runs.append(Run{field.group, {}});
        runs.last().fields.append(field);
    }
    return runs;
}

// A run without a group takes the form's name only when it is the first; "Weitere Fragen" marks
// the later ones. Trimming only tests for a blank name, which then becomes "Anamnese".
QString DynamicAnamnesisSection::titleFor(const Run& run, int runIndex, const QString& formName)
{
    if (run.group)
        return *run.group;
    if (runIndex == 0)
        return formName.trimmed().isEmpty() ? u"Anamnese"_s : formName;
    return u"Weitere Fragen"_s;
}

// Text, textarea and number are judged by their controller alone, the other types by the answers.
// A text value found only in the answers therefore does not count.
bool DynamicAnamnesisSection::isAnswered(const AnamnesisFormField& field, const AnamnesisControllers& controllers,
                                         const Row& answers)
{
    switch (field.type) {
    case AnamnesisFieldType::text:
    case AnamnesisFieldType::textarea:
    case AnamnesisFieldType::number: {
        const auto found = controllers.find(field.id);
        return found != controllers.end() && found->second && !found->second->text().trimmed().isEmpty();
    }
    // "Nein" is stored as false and is an answer too, so the test is for the type and not for the
    // value.
    case AnamnesisFieldType::yesno:
        return answerOf(answers, field.id).is_boolean();
    case AnamnesisFieldType::select:
    case AnamnesisFieldType::date: {
        const Row value = answerOf(answers, field.id);
        return !value.is_null() && !answerText(value).trimmed().isEmpty();
    }
    // Taking away the last chip leaves an empty list rather than null; that counts as open again.
    case AnamnesisFieldType::multiselect: {
        const Row value = answerOf(answers, field.id);
        return value.is_array() && !value.empty();
    }
    case AnamnesisFieldType::info:
        return true;
    }
    return false;
}

// Returns ids in form order. The section does not run this check itself: rebuild puts the note
// under the ids in values_.missing, whatever they were when handed over.
QStringList DynamicAnamnesisSection::missingRequiredFieldIds(const AnamnesisControllers& controllers,
                                                             const QList<AnamnesisFormField>& fields,
                                                             const Row& answers)
{
    QStringList missing;
    for (const AnamnesisFormField& field : fields) {
        if (field.required && field.type != AnamnesisFieldType::info && !isAnswered(field, controllers, answers))
            missing << field.id;
    }
    return missing;
}

void DynamicAnamnesisSection::rebuild()
{
    // takeAt only releases the item, so the widget and the item are both deleted here. For an item
    // without a widget the first delete gets null and does nothing.
    while (QLayoutItem* item = column_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<Run> runs = groupIntoSections(values_.fields);
    for (int r = 0; r < runs.size(); ++r) {
        auto* body = new QWidget;
        auto* bodyColumn = new QVBoxLayout(body);
        bodyColumn->setContentsMargins(0, 0, 0, 0);
        bodyColumn->setSpacing(0);
        for (int i = 0; i < runs[r].fields.size(); ++i) {
            const AnamnesisFormField& field = runs[r].fields[i];
            if (i == 0) {
                bodyColumn->addSpacing(8);
            } else {
                bodyColumn->addSpacing(8);
                bodyColumn->addWidget(runDivider());
                bodyColumn->addSpacing(8);
            }
            bodyColumn->addWidget(buildField(field));
            if (values_.missing.contains(field.id)) {
                bodyColumn->addSpacing(4);
                // A deeper red: the status red read at 3.9 : 1 on the light card.
                auto* missing = new TextBodySmall(kMissingText, TextOptions{.color = ThemeHelpers::statusRed().darker(125)});
                missing->setObjectName(u"missing_"_s + field.id);
                bodyColumn->addWidget(missing);
            }
        }
        Section::Options options;
        options.title = titleFor(runs[r], r, values_.formName);
        options.dark = false;
        options.padding = QMargins(16, 16, 16, 16);
        if (r == 0)
            options.icon = Symbol{0xE873}; // description
        auto* section = new Section(body, options);
        section->setObjectName(u"anamnesisRun"_s);
        column_->addWidget(section);
    }
}

QWidget* DynamicAnamnesisSection::buildField(const AnamnesisFormField& field)
{
    const QString id = field.id;
    const QString label = labelOf(field);
    const Row answer = answerOf(values_.answers, id);
    // The handlers below copy the callback and the id. The field itself belongs to a list local to
    // rebuild and is gone by the time a user taps.
    const OnChanged changed = onChanged_;
    const auto controller = [&]() -> std::shared_ptr<TextController> {
        const auto found = values_.controllers.find(id);
        return found == values_.controllers.end() ? nullptr : found->second;
    };
    auto* holder = new QWidget;
    holder->setObjectName(u"field_"_s + id);
    auto* column = new QVBoxLayout(holder);
    const bool padded = field.type != AnamnesisFieldType::text && field.type != AnamnesisFieldType::textarea
                        && field.type != AnamnesisFieldType::number;
    column->setContentsMargins(0, padded ? 4 : 0, 0, padded ? 4 : 0);
    column->setSpacing(4);
    switch (field.type) {
    case AnamnesisFieldType::text: {
        FieldText::Options options;
        options.label = label;
        options.controller = controller();
        options.dark = true;
        column->addWidget(new FieldText(std::move(options)));
        break;
    }
    case AnamnesisFieldType::number: {
        FieldText::Options options;
        options.label = label;
        options.controller = controller();
        options.dark = true;
        // The hint only shapes an on-screen keyboard; input from a real keyboard depends on the
        // formatter.
        options.keyboardType = Qt::ImhDigitsOnly;
        options.inputFormatters = {digitsOnlyFormatter()};
        column->addWidget(new FieldText(std::move(options)));
        break;
    }
    case AnamnesisFieldType::textarea: {
        std::shared_ptr<TextController> text = controller();
        if (!text)
            text = std::make_shared<TextController>();
        column->addWidget(new FieldInput({.controller = text, .label = label, .minLines = 1, .maxLines = 3}));
        break;
    }
    case AnamnesisFieldType::yesno: {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new TextBodyMedium(label, TextOptions{.dark = true}), 1);
        // Three states: yes, no and not answered yet. A value that is no boolean counts as the
        // last.
        const std::optional<bool> value = answer.is_boolean() ? std::optional<bool>(answer.get<bool>()) : std::nullopt;
        row->addWidget(new YesNoSegmented(value, [changed, id](bool on) {
            if (changed)
                changed(id, Row(on));
        }));
        column->addLayout(row);
        break;
    }
    case AnamnesisFieldType::select: {
        column->addWidget(new TextBodyMedium(label, TextOptions{.dark = true}));
        const QString chosen = answer.is_null() ? QString() : answerText(answer);
        for (const QString& option : field.options) {
            // Without the null test an unanswered question would match an option with an empty
            // text, as chosen is empty then.
            const bool selected = !answer.is_null() && chosen == option;
            column->addWidget(new ChoiceCheckTile(option, selected, [changed, id, option, selected] {
                // Tapping the selected option again clears the answer to null, which isAnswered
                // reads as open.
                if (changed)
                    changed(id, selected ? Row(nullptr) : Row(option.toStdString()));
            }));
        }
        break;
    }
    case AnamnesisFieldType::multiselect: {
        QStringList current;
        if (answer.is_array()) {
            for (const Row& element : answer)
                current << answerText(element);
        }
        // The set only serves to mark the chips. The handler works on the list, since a set would
        // lose the order.
        const QSet<QString> selected(current.begin(), current.end());
        column->addWidget(new ChipsRow(label, field.options, selected, [changed, id, current](const QString& option) {
            // With A and B chosen, a tap on A reports B alone, and a tap on C reports A, B, C.
            // Stored entries that are no longer among the options stay in the list.
            QStringList next = current;
            if (next.contains(option))
                next.removeAll(option);
            else
                next.append(option);
            Row list = Row::array();
            for (const QString& entry : next)
                list.push_back(entry.toStdString());
            if (changed)
                changed(id, list);
        }));
        break;
    }
    case AnamnesisFieldType::date: {
        FieldDate::Options options;
        options.label = label;
        if (answer.is_string() && !answerText(answer).isEmpty()) {
            // The first ten characters are the date, so "2024-03-05T10:00" gives 2024-03-05. Text
            // that does not parse leaves the field without a value.
            const QDate date = QDate::fromString(answerText(answer).left(10), Qt::ISODate);
            if (date.isValid())
                options.value = date;
        }
        options.onChanged = [changed, id](QDate date) {
            if (changed)
                changed(id, date.isValid() ? Row(date.toString(Qt::ISODate).toStdString()) : Row(nullptr));
        };
        column->addWidget(new FieldDate(std::move(options)));
        break;
    }
    case AnamnesisFieldType::info:
        // Uses the bare label without the star, since there is nothing to fill in even if the
        // field is marked required.
        column->addWidget(new TextBodyMedium(field.label, TextOptions{.dark = true}));
        break;
    }
    return holder;
}

AnamnesisFormProgress::AnamnesisFormProgress(QList<AnamnesisFormField> fields, AnamnesisControllers controllers,
                                             Row answers, QWidget* parent)
    : QWidget(parent), fields_(std::move(fields)), controllers_(std::move(controllers)), answers_(std::move(answers))
{
    setObjectName(u"AnamnesisFormProgress"_s);
    for (const auto& [id, controller] : controllers_) {
        // No count is stored: a text change only asks for a repaint, and painting counts afresh.
        if (controller)
            connect(controller.get(), &TextController::textChanged, this, [this] { update(); });
    }
    setVisible(counted() > 0);
}

// Choices and dates reach the bar only through this call; typed text reports itself through the
// controllers.
void AnamnesisFormProgress::setAnswers(Row answers)
{
    answers_ = std::move(answers);
    update();
}

int AnamnesisFormProgress::counted() const
{
    int count = 0;
    for (const AnamnesisFormField& field : fields_)
        count += field.type == AnamnesisFieldType::info ? 0 : 1;
    return count;
}

// Skips info fields just as counted() does, so the result never exceeds it and the bar's share
// stays between 0 and 1.
int AnamnesisFormProgress::answered() const
{
    int count = 0;
    for (const AnamnesisFormField& field : fields_) {
        if (field.type != AnamnesisFieldType::info && DynamicAnamnesisSection::isAnswered(field, controllers_, answers_))
            ++count;
    }
    return count;
}

QString AnamnesisFormProgress::text() const
{
    return QString::number(answered()) + u" / "_s + QString::number(counted()) + u" beantwortet"_s;
}

QSize AnamnesisFormProgress::sizeHint() const
{
    QFont font = this->font();
    font.setWeight(QFont::DemiBold);
    // 180 for the bar, 8 for the gap, then the text in the same weight as paintEvent uses. The
    // extra "00" leaves room when the count grows from 9 to 10, because new answers repaint
    // without asking for a new size.
    return {180 + 8 + QFontMetrics(font).horizontalAdvance(text() + u"00"_s), qMax(20, QFontMetrics(font).height())};
}

void AnamnesisFormProgress::paintEvent(QPaintEvent*)
{
    const int total = counted();
    // Also keeps the division for the share below from dividing by zero.
    if (total == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor foreground = ThemeHelpers::onPrimary();
    const QRectF track(0, (height() - 6) / 2.0, 180, 6);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, 6, 6);
    painter.fillPath(trackPath, ThemeHelpers::withAlpha(foreground, 64));
    // The cast avoids an integer division, which would give 0 until all is answered. With 3 of 12
    // the share is 0.25 and the bar 45 wide.
    const qreal share = qreal(answered()) / total;
    if (share > 0) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(track.left(), track.top(), track.width() * share, track.height()), 6, 6);
        painter.fillPath(bar, foreground);
    }
    QFont font = this->font();
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(ThemeHelpers::withAlpha(foreground, 230));
    // Starts at 188, the track's 180 plus the gap of 8; sizeHint uses the same numbers, so change
    // them together.
    painter.drawText(QRectF(188, 0, width() - 188, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}
