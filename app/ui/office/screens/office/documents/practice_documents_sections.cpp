/*
 * Shows uploaded documents, the state of the two consent texts and the anamnesis forms, and
 * reports clicks through callbacks without loading or storing anything itself. Each section is
 * built once with its fixed parts; a later call with fresh data fills in the rest. The two tables
 * throw all their rows away on such a call and build new ones, while the consent cards only change
 * a label. The row callbacks own copies of their entries, so the list passed in need not outlive
 * the call.
 */
#include "app/ui/office/screens/office/documents/practice_documents_sections.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/data/entities/anamnesis_form_field.h"
#include "app/data/entities/appointment_type.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/section_parts.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kDocumentIcon{0xE873};
constexpr Symbol kFormIcon{0xF1BE};
constexpr Symbol kDeleteIcon{0xE872};

// A table row that opens its entry on click.
class ClickRow final : public ClickableSurface {
public:
    explicit ClickRow(std::function<void()> onTap) : ClickableSurface(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

};

QWidget* headerRow(const QList<std::pair<QString, int>>& columns)
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 8, 16, 8);
    for (const auto& [title, flex] : columns)
        row->addWidget(new TextBodySmall(title, {.color = ThemeHelpers::white(0.7)}), flex);
    // Leaves room where each row has its delete button, so that the titles stand above their
    // cells. For the same reason the flex values here must match those given to tableRow().
    row->addSpacing(40);
    return header;
}

void clearRows(QVBoxLayout* rows)
{
    // takeAt() hands over the item and returns null once the layout is empty. Deleting the item
    // does not delete its widget, so both go here. The widgets go at once and not through the
    // event loop; otherwise row() could still find an old row under a name that is used again.
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// One row: its cells with their flex, then the delete action; a click elsewhere opens the entry.
QWidget* tableRow(std::function<void()> onTap, const QList<std::pair<QWidget*, int>>& cells, std::function<void()> onDelete)
{
    auto* row = new ClickRow(std::move(onTap));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 8, 8, 8);
    for (const auto& [cell, flex] : cells)
        line->addWidget(cell, flex);
    line->addWidget(new ButtonIcon(kDeleteIcon, std::move(onDelete)));
    return row;
}

// Replaces the rows, dividers between them.
void setRows(QVBoxLayout* rows, const QList<QWidget*>& made)
{
    clearRows(rows);
    // Three entries make five widgets, row and divider in turn, so a position in the layout is not
    // the index of an entry.
    for (qsizetype i = 0; i < made.size(); ++i) {
        if (i > 0)
            rows->addWidget(new SectionDivider());
        rows->addWidget(made[i]);
    }
}

QWidget* emptyText(const QString& text, Symbol icon)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->addWidget(new TextEmptyListOnPrimary(text, icon), 0, Qt::AlignHCenter);
    return box;
}

} // namespace

QString anamnesisFormTypeLabel(const std::optional<QString>& defaultForType)
{
    if (!defaultForType)
        return u"-"_s;
    return label(appointmentTypeFromValue(defaultForType));
}

QString documentTextState(const std::vector<OfficeDocument>& documents, const QString& type)
{
    // The first row of the type decides and later ones are not looked at. Missing, empty or blank
    // content counts as the standard text, just as having no row does.
    for (const OfficeDocument& document : documents) {
        if (document.type == type)
            return document.content && !document.content->trimmed().isEmpty() ? u"Eigener Text"_s : u"Standardtext"_s;
    }
    return u"Standardtext"_s;
}

// --- General documents ---

GeneralDocumentsSection::GeneralDocumentsSection(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks))
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    column->addWidget(headerRow({{u"Titel"_s, 2}}));
    // The empty text and the rows share one column, and setDocuments() shows the former only while
    // there are no rows.
    empty_ = emptyText(u"Noch keine Dokumente hochgeladen."_s, kDocumentIcon);
    column->addWidget(empty_);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(0);
    column->addLayout(rows_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Section(body, {.title = u"Druckvorlagen"_s}));
}

void GeneralDocumentsSection::setDocuments(const std::vector<OfficeDocument>& documents)
{
    rowCount_ = int(documents.size());
    empty_->setVisible(documents.empty());
    QList<QWidget*> made;
    for (const OfficeDocument& document : documents) {
        QWidget* row = tableRow(
            [this, document] {
                // A document without a file address has nothing to open, so a click on its row is
                // ignored. An unset callback is ignored too.
                if (document.fileUrl && !document.fileUrl->isEmpty() && callbacks_.onOpen)
                    callbacks_.onOpen(document);
            },
            {{new TextBodyLarge(document.title, {.maxLines = 1}), 2}},
            [this, document] {
                if (callbacks_.onDelete)
                    callbacks_.onDelete(document);
            });
        // The size before appending is the index of this row: the first is document_row_0, which
        // row(0) looks up.
        row->setObjectName(u"document_row_"_s + QString::number(made.size()));
        made.append(row);
    }
    setRows(rows_, made);
}

QWidget* GeneralDocumentsSection::row(int index) const
{
    // Null for an index outside the current rows.
    return findChild<QWidget*>(u"document_row_"_s + QString::number(index));
}

// --- Consent texts ---

DocumentsSection::DocumentsSection(std::function<void(QString type)> onEdit, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // Builds one card and hands its state label back through the pointer, so that setDocuments()
    // can change it later. The button callback outlives this constructor and therefore copies
    // onEdit and the type, although card itself captures by reference.
    const auto card = [&](const QString& title, const QString& type, BaseText** state) {
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(16, 8, 16, 16);
        column->setSpacing(8);
        *state = new TextBodyLarge(u"Standardtext"_s);
        column->addWidget(*state);
        column->addWidget(new TextBodyMedium(u"Wird beim Fragebogen angezeigt und unterschrieben. Eine Textänderung "
                                             "bedeutet: alle Patienten unterschreiben neu."_s,
                                             {.color = ThemeHelpers::white(0.7)}));
        column->addWidget(new ButtonOutlined(u"Text bearbeiten"_s, {.onPressed = [onEdit, type] {
                                                                        if (onEdit)
                                                                            onEdit(type);
                                                                    }}),
                          0, Qt::AlignLeft);
        layout->addWidget(new Section(body, {.title = title}));
    };
    // The type strings must be the same here and in setDocuments(), or a card would edit one
    // document and show the state of another.
    card(u"Datenschutzerklärung"_s, u"datenschutz"_s, &privacyState_);
    card(u"Einwilligungserklärung"_s, u"einwilligung"_s, &consentState_);
    // Takes up spare height so that the cards stay at the top.
    layout->addStretch(1);
}

void DocumentsSection::setDocuments(const std::vector<OfficeDocument>& documents)
{
    privacyState_->setText(documentTextState(documents, u"datenschutz"_s));
    consentState_->setText(documentTextState(documents, u"einwilligung"_s));
}

// --- Anamnesis forms ---

AnamnesisFormsSection::AnamnesisFormsSection(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks))
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    column->addWidget(headerRow({{u"Name"_s, 2}, {u"Felder"_s, 1}, {u"Standard-Typ"_s, 1}}));
    empty_ = emptyText(u"Noch keine Anamnesebögen."_s, kFormIcon);
    column->addWidget(empty_);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(0);
    column->addLayout(rows_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Section(body, {.title = u"Anamnesebögen"_s}));
}

void AnamnesisFormsSection::setForms(const std::vector<AnamnesisForm>& forms)
{
    rowCount_ = int(forms.size());
    empty_->setVisible(forms.empty());
    QList<QWidget*> made;
    for (const AnamnesisForm& form : forms) {
        // The cell widths 2, 1, 1 repeat those of the header. The middle cell counts the fields by
        // decoding the stored form, for each form on every refresh.
        made.append(tableRow(
            [this, form] {
                if (callbacks_.onOpen)
                    callbacks_.onOpen(form);
            },
            {{new TextBodyLarge(form.name, {.maxLines = 1}), 2},
             {new TextBodyLarge(QString::number(AnamnesisFormField::decode(form.fields).size())), 1},
             {new TextBodyLarge(anamnesisFormTypeLabel(form.defaultForType)), 1}},
            [this, form] {
                if (callbacks_.onDelete)
                    callbacks_.onDelete(form);
            }));
    }
    setRows(rows_, made);
}
