/*
 * Shows the treatments of a prescription as a multi-select field with a row per chosen treatment
 * for its count. Edits run upwards: a row reports its count to the list, which adds the
 * treatment's id, and the card passes both to the view model. Counts come back down through
 * refreshLive(), which writes them into the existing rows, while a different selection or mode
 * needs a newly built section. Treatments are matched by id throughout, with 0 standing in for a
 * missing one.
 */
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_treatments_section.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/data/billing/treatment_kinds.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_view_model.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_form_text.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/fields/field_drop_down_multi_select.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/section_parts.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kTreatmentsCardSymbol{0xE3F3};
// Upper end of the range the step buttons move in; the lower end is 1.
constexpr qint64 kMaxTreatmentCount = 999;

QToolButton* stepButton(const QString& text, const QString& tooltip)
{
    auto* button = new QToolButton;
    button->setText(text);
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setFixedSize(32, 32);
    button->setCursor(Qt::PointingHandCursor);
    // On the light edit box; the palette's button text is white for the dark screens.
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, ThemeHelpers::onPrimaryContainer());
    button->setPalette(palette);
    return button;
}

// The tint of a count row: on-primary-container (edit) or on-primary (read) at alpha 15.
class CountRowBox final : public QWidget {
public:
    // The tint follows the text colour of the mode, so the box stands out faintly on the light
    // edit card as well as on the dark read card.
    explicit CountRowBox(bool editable) : tint_(editable ? ThemeHelpers::onPrimaryContainer() : ThemeHelpers::onPrimary())
    {
        tint_.setAlpha(15);
        setAttribute(Qt::WA_StyledBackground, false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without a pen only the fill is drawn; an outline would show as an edge around the faint
        // tint.
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint_);
        painter.drawRoundedRect(rect(), 16, 16);
    }

private:
    QColor tint_;
};

} // namespace

// --- One row ---

TreatmentCountRow::TreatmentCountRow(const Treatment& treatment, qint64 count, bool editable, Callbacks callbacks,
                                     QWidget* parent)
    : QWidget(parent), count_(count), callbacks_(std::move(callbacks))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 4, 0, 4);
    auto* box = new CountRowBox(editable);
    outer->addWidget(box);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(12, 6, 8, 6);
    auto* names = new QWidget;
    auto* nameRows = new QVBoxLayout(names);
    nameRows->setContentsMargins(0, 0, 0, 0);
    nameRows->setSpacing(0);
    nameRows->addWidget(new TextBodyMedium(treatment.name, TextOptions{.dark = editable}));
    const QString shortName = treatment.shortName.value_or(QString()).trimmed();
    if (!shortName.isEmpty()) {
        // The short name takes the row's text colour at reduced opacity, which puts it behind the
        // full name in both modes.
        QColor faded = editable ? ThemeHelpers::onPrimaryContainer() : ThemeHelpers::onPrimary();
        faded.setAlpha(160);
        nameRows->addWidget(new TextBodySmall(shortName, TextOptions{.color = faded}));
    }
    line->addWidget(names, 1);
    // A read-only row ends here, so its buttons and `field_` stay null. Code that serves both
    // modes has to check them, as showCount() does.
    if (!editable) {
        readCount_ = new TextBodyMedium(u"×"_s + QString::number(count_), TextOptions{}, FontOverride{.weight = 600});
        line->addWidget(readCount_);
        return;
    }
    minus_ = stepButton(u"−"_s, u"Verringern"_s);
    plus_ = stepButton(u"+"_s, u"Erhöhen"_s);
    remove_ = stepButton(u"✕"_s, u"Löschen"_s);
    field_ = new QLineEdit;
    field_->setFixedWidth(48);
    field_->setAlignment(Qt::AlignCenter);
    // The pattern also accepts empty text, so the field can be cleared before a new number is
    // typed. What an empty field means is settled in bump() and onFocusLost().
    field_->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), field_));
    field_->setObjectName(u"treatment-count-"_s + QString::number(treatment.id.value_or(0)));
    field_->setAccessibleName(u"Anzahl"_s);
    // The box shows in the teal of the card's fields: Qt's grey frame read at 2 : 1 on the tinted row.
    field_->setStyleSheet(u"QLineEdit { border: 1px solid %1; border-radius: 8px; background: %2; color: %3; }"_s.arg(
        ThemeHelpers::secondaryColor().name(), ThemeHelpers::primaryContainer().name(), ThemeHelpers::onPrimaryContainer().name()));
    // QLineEdit has no signal for losing focus alone, so the row watches the field's events in
    // eventFilter().
    field_->installEventFilter(this);
    line->addWidget(minus_);
    line->addWidget(field_);
    line->addWidget(plus_);
    line->addSpacing(4);
    line->addWidget(remove_);
    connect(minus_, &QToolButton::clicked, this, [this] { bump(-1); });
    connect(plus_, &QToolButton::clicked, this, [this] { bump(1); });
    connect(remove_, &QToolButton::clicked, this, [this] {
        if (callbacks_.remove)
            callbacks_.remove();
    });
    // Fills the field and sets the state of the minus button for the first time.
    showCount();
}

// Writes `count_` into whichever widgets the mode has. Minus is disabled at 1, since a treatment
// is taken out with the remove button and not by counting down to 0.
void TreatmentCountRow::showCount()
{
    if (readCount_)
        readCount_->setText(u"×"_s + QString::number(count_));
    if (field_)
        field_->setText(QString::number(count_));
    if (minus_)
        minus_->setEnabled(count_ > 1);
}

// Takes a count from outside without calling `changed`, so a value coming from the view model is
// not sent back to it. The row's own edits set `count_` before reporting, so their echo ends at
// the first comparison.
void TreatmentCountRow::setCount(qint64 count)
{
    if (count == count_)
        return;
    count_ = count;
    // While the user is typing the text is left alone, as rewriting it would replace the input and
    // move the cursor. Only the minus button follows; it exists whenever `field_` does.
    if (field_ && field_->hasFocus()) {
        minus_->setEnabled(count_ > 1);
        return;
    }
    showCount();
}

// Starts from the text in the field and not from `count_`, because a click on a tool button does
// not normally take the focus and a typed number may not be taken over yet. With `count_` 3 and
// "12" typed, plus gives 13. Text that does not parse falls back to `count_`.
void TreatmentCountRow::bump(int delta)
{
    const qint64 current = prescription_form::parsedInteger(field_ ? field_->text() : QString()).value_or(count_);
    // At the ends the value stays put: 999 plus 1 remains 999, and 1 minus 1 remains 1.
    const qint64 next = std::clamp<qint64>(current + delta, 1, kMaxTreatmentCount);
    // Stored and shown before the callback runs, so a setCount() with the same number during it
    // changes nothing.
    count_ = next;
    showCount();
    if (callbacks_.changed)
        callbacks_.changed(next);
}

// Takes over what was typed. With `count_` 3, a typed "0" is raised to 1 and reported, while text
// that does not parse keeps the 3 and reports nothing.
void TreatmentCountRow::onFocusLost()
{
    const qint64 typed = std::max<qint64>(1, prescription_form::parsedInteger(field_->text()).value_or(count_));
    if (typed != count_) {
        count_ = typed;
        if (callbacks_.changed)
            callbacks_.changed(typed);
    }
    // Runs even when the number is unchanged, to replace text such as "007" or an unparsable entry
    // with the plain count.
    showCount();
}

bool TreatmentCountRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_ && event->type() == QEvent::FocusOut)
        onFocusLost();
    // The event is only observed and passed on, so the field still does its own handling of the
    // focus loss.
    return QWidget::eventFilter(watched, event);
}

// --- The list ---

TreatmentCountList::TreatmentCountList(const QList<Treatment>& selected, const std::map<qint64, qint64>& counts,
                                       bool editable, std::function<void(qint64, qint64)> changed,
                                       std::function<void(qint64)> remove, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"TreatmentCountList"_s);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(new TextTitleSmall(u"Anzahl pro Behandlung"_s, TextOptions{.dark = editable}));
    for (const Treatment& treatment : selected) {
        // The id is copied into both handlers below, which is how a row that knows only its count
        // reports for the right treatment.
        const qint64 id = treatment.id.value_or(0);
        const auto found = counts.find(id);
        // A treatment without an entry in `counts` is shown with 1, the same default as in
        // setCounts().
        auto* row = new TreatmentCountRow(treatment, found != counts.end() ? found->second : 1, editable,
                                          {.changed = [changed, id](qint64 count) {
                                               if (changed)
                                                   changed(id, count);
                                           },
                                           .remove = [remove, id] {
                                               if (remove)
                                                   remove(id);
                                           }});
        rows->addWidget(row);
        // `rows_` and `ids_` grow together: the same index means the same treatment, and
        // setCounts() relies on that.
        rows_.push_back(row);
        ids_.push_back(id);
    }
}

// Updates the rows made at construction. It neither adds nor removes any, and counts for ids
// without a row are ignored.
void TreatmentCountList::setCounts(const std::map<qint64, qint64>& counts)
{
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto found = counts.find(ids_[i]);
        rows_[i]->setCount(found != counts.end() ? found->second : 1);
    }
}

// --- The card ---

PrescriptionTreatmentsSection::PrescriptionTreatmentsSection(PrescriptionDetailViewModel& viewModel,
                                                             PrescriptionCardContext context, QWidget* parent)
    : PrescriptionCard(viewModel, std::move(context), parent)
{
    setObjectName(u"PrescriptionTreatmentsSection"_s);
}

// Narrows the catalogue to the therapy type first and to the selectable treatments after that.
// Without a therapy type the physiotherapy treatments are offered.
QList<Treatment> PrescriptionTreatmentsSection::selectableOptions() const
{
    const PrescriptionDetailState& s = viewModel().state();
    return selectableTreatments(
        treatmentsForTherapyType(s.allTreatments, s.therapyType.value_or(AppointmentType::physiotherapie)));
}

// Joins the mode, the therapy type, the chosen treatments and the catalogue into one string. The
// counts are not part of it, because refreshLive() brings those into the rows that already exist.
QString PrescriptionTreatmentsSection::key() const
{
    const PrescriptionDetailState& s = viewModel().state();
    QStringList parts{editing() ? u"edit"_s : u"read"_s, s.therapyType ? dbValue(*s.therapyType) : QString()};
    for (const Treatment& treatment : s.selectedTreatments)
        parts << QString::number(treatment.id.value_or(0)) + treatment.name + treatment.shortName.value_or(QString());
    // Separates the two lists, so that a treatment at the end of the selection is not read as the
    // first one of the catalogue.
    parts << u"all"_s;
    for (const Treatment& treatment : s.allTreatments)
        parts << QString::number(treatment.id.value_or(0)) + treatment.name + QString::number(treatment.initialConsultation);
    return parts.join(u'|');
}

// Handlers made here run long after this method has returned. They hold the view model's pointer
// and copies of the lookup data, not the references to the state, and the view model has to
// outlive the section.
Section* PrescriptionTreatmentsSection::buildSection()
{
    PrescriptionDetailViewModel* vm = &viewModel();
    const PrescriptionDetailState& s = vm->state();
    // The old list belongs to the previous section. If no new one is made below, refreshLive()
    // must find null here.
    countList_ = nullptr;
    auto* body = new QWidget;
    QVBoxLayout* rows = prescription_cards::rowsOf(body, 4);
    const QList<Treatment> selected = s.selectedTreatments;
    QList<Treatment> catalogue = editing() ? selectableOptions() : selected;
    // Chosen treatments that are not on offer are appended, or the field could not name them and a
    // change would drop them. With A and B on offer and C chosen, the items are A, B, C. In read
    // mode the catalogue is the selection already and nothing is added.
    for (const Treatment& chosen : selected) {
        if (std::none_of(catalogue.begin(), catalogue.end(), [&](const Treatment& t) { return t.id == chosen.id; }))
            catalogue << chosen;
    }
    std::map<qint64, Treatment> byId;
    QList<qint64> ids;
    for (const Treatment& treatment : catalogue) {
        byId[treatment.id.value_or(0)] = treatment;
        ids << treatment.id.value_or(0);
    }
    QList<qint64> selectedIds;
    for (const Treatment& treatment : selected)
        selectedIds << treatment.id.value_or(0);
    // Holds its own copy of `byId`, since the field may ask for names later. An unknown id gives
    // an empty name.
    const auto nameOf = [byId](const qint64& id) {
        const auto found = byId.find(id);
        return found != byId.end() ? found->second.name : QString();
    };
    // Reads the selection at the time of the click, not the one the section was built with, and
    // hands the view model the complete remaining list.
    const auto removeTreatment = [vm](qint64 id) {
        QList<Treatment> rest;
        for (const Treatment& treatment : vm->state().selectedTreatments) {
            if (treatment.id.value_or(0) != id)
                rest << treatment;
        }
        vm->updateTreatments(rest);
    };
    // Only the read view replaces an empty selection with a plain row; when editing, the field has
    // to be there for the first choice.
    if (!editing() && selected.isEmpty()) {
        rows->addWidget(prescription_cards::readRow(context(), u"Behandlungen"_s, QString()));
    } else {
        auto* multi = new FieldDropDownMultiSelect<qint64>(
            {.label = u"Behandlungen"_s,
             .items = ids,
             .selected = selectedIds,
             .itemLabel = nameOf,
             .dialogItemLabel = nameOf,
             .searchTerms = [byId](const qint64& id) {
                 QStringList terms;
                 const auto found = byId.find(id);
                 if (found == byId.end())
                     return terms;
                 terms << found->second.name;
                 // The short name is searchable as well, but only if something is left after
                 // trimming, so no blank term is added.
                 const QString shortName = found->second.shortName.value_or(QString()).trimmed();
                 if (!shortName.isEmpty())
                     terms << shortName;
                 return terms;
             },
             .readOnly = !editing(),
             .onChanged = [vm, byId](const QList<qint64>& chosen) {
                 // The field deals in ids, the view model in treatments: each id is looked up in
                 // `byId`, in the order chosen, and an unknown one is skipped.
                 QList<Treatment> treatments;
                 for (qint64 id : chosen) {
                     if (const auto found = byId.find(id); found != byId.end())
                         treatments << found->second;
                 }
                 vm->updateTreatments(treatments);
             }});
        multi->setObjectName(u"Behandlungen"_s);
        rows->addWidget(multi);
        // With nothing chosen there is no heading without rows, and `countList_` stays null.
        if (!selected.isEmpty()) {
            countList_ = new TreatmentCountList(
                selected, s.selectedTreatmentCounts, editing(),
                [vm](qint64 id, qint64 count) { vm->updateTreatmentCount(id, count); }, removeTreatment);
            rows->addWidget(countList_);
        }
    }
    return frame(body, u"Behandlungen"_s, std::nullopt, kTreatmentsCardSymbol);
}

// Changes the counts in place and builds nothing new, so a field being edited keeps its focus and
// text.
void PrescriptionTreatmentsSection::refreshLive()
{
    if (countList_)
        countList_->setCounts(viewModel().state().selectedTreatmentCounts);
}
