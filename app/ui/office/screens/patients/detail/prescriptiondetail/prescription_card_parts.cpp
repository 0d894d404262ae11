/*
 * Supplies the rows, inputs and frame that prescription cards are put together from, and the
 * render cycle that keeps a card up to date. A subclass describes what it shows as a key; render()
 * compares it with the last one, has buildSection() make a new body if they differ, swaps the
 * sections and then runs the live refresh in either case. The edit mode in the view model's state
 * decides whether a frame is dark or light unless the card says otherwise.
 */
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_card_parts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_view_model.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/section_parts.h"

using namespace Qt::StringLiterals;

namespace prescription_cards {

// The name is made from the enumerator's integer, so the field with value 3 becomes
// "prescription_field_3". Code that looks for an input should call this function rather than spell
// the name out, since reordering the enum changes it.
QString fieldName(PrescriptionFormField field)
{
    return u"prescription_field_"_s + QString::number(int(field));
}

QVBoxLayout* rowsOf(QWidget* body, int spacing)
{
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QWidget* pairOf(QWidget* left, QWidget* right, int spacing)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    line->addWidget(left, 1);
    line->addWidget(right, 1);
    return row;
}

SectionReadField* readRow(const PrescriptionCardContext& context, const QString& label, const QString& value,
                          std::optional<PrescriptionFormField> focus, const QString& placeholder)
{
    // The callback is copied because the row's lambda can run long after the `context` reference
    // has ended. If it is empty, a tap does nothing.
    const auto tap = context.tapToEdit;
    auto* row = new SectionReadField(label, value,
                                     {.onTap =
                                          [tap, focus] {
                                              if (tap)
                                                  tap(focus);
                                          },
                                      .placeholder = placeholder,
                                      .tappableWithValue = true});
    row->setObjectName(label);
    return row;
}

// `extra` is a base to build on: its label, controller and highlightWhenEmpty are overwritten
// here, while an emptyLabel that is already set is kept.
FieldText* formInput(PrescriptionDetailViewModel& viewModel, PrescriptionFormField field, const QString& label,
                     bool highlight, FieldText::Options extra)
{
    extra.label = label;
    extra.controller = viewModel.fieldController(field);
    extra.highlightWhenEmpty = highlight;
    if (extra.emptyLabel.isEmpty())
        extra.emptyLabel = u"Hinzufügen"_s;
    auto* input = new FieldText(std::move(extra));
    input->setObjectName(fieldName(field));
    return input;
}

bool highlighted(const QList<PrescriptionRequiredField>& missing, PrescriptionRequiredField entry)
{
    return missing.contains(entry);
}

QString addressLine(const QString& street, const QString& houseNumber, const QString& zip, const QString& city)
{
    QStringList lines;
    // Trimming removes the joining space when one half is missing, so an empty pair becomes an
    // empty line and is dropped. Street "A", number "5", zip "1", city "B" give "A 5, 1 B"; if
    // both lines come out equal, the text appears once.
    for (const QString& line : {(street + u' ' + houseNumber).trimmed(), (zip + u' ' + city).trimmed()}) {
        if (!line.isEmpty() && !lines.contains(line))
            lines << line;
    }
    return lines.join(u", "_s);
}

} // namespace prescription_cards

// The section is not built here, because key() and buildSection() are pure virtual and the
// subclass does not exist yet. The card stays empty until the first render().
PrescriptionCard::PrescriptionCard(PrescriptionDetailViewModel& viewModel, PrescriptionCardContext context,
                                   QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), context_(std::move(context)), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
}

bool PrescriptionCard::editing() const
{
    return viewModel_.state().prescriptionEditMode;
}

void PrescriptionCard::render(const QList<PrescriptionRequiredField>& missing)
{
    // Stored before key() and buildSection() are called, since both can read the list through
    // missing().
    missing_ = missing;
    const QString shown = key();
    // shownKey_ starts without a value, which differs from every string, so the first render()
    // builds the body even for an empty key.
    if (shownKey_ != shown) {
        shownKey_ = shown;
        Section* next = buildSection();
        if (section_) {
            layout_->removeWidget(section_);
            // deleteLater() waits for the event loop, so the old section is hidden at once to keep
            // it from showing beside the new one. The delay also lets a handler of a widget inside
            // the old section finish.
            section_->hide();
            section_->deleteLater();
        }
        section_ = next;
        layout_->addWidget(section_);
        updateGeometry();
    }
    refreshLive();
}

Section* PrescriptionCard::frame(QWidget* body, const QString& title, std::optional<QString> subtitle, Symbol icon,
                                 std::optional<bool> light) const
{
    // An explicit `light` wins over the edit mode, so a card can be light while it is being read.
    const bool isLight = light.value_or(editing());
    return new Section(body, {.title = title, .padding = QMargins(16, 16, 16, 16), .dark = !isLight, .icon = icon,
                              .subtitle = std::move(subtitle)});
}
