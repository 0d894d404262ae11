/*
 * Shows three DATEV numbers on a read page and an edit page that share the same three text
 * controllers. setOffice() copies a practice's numbers into the controllers, a changed text calls
 * render(), and render() brings labels, field errors and buttons in line with the controllers,
 * office_, editing_ and saving_. Saving hands the parsed numbers to the injected callback and
 * leaves office_ alone, so a changed practice row has to come back through setOffice().
 */
#include "app/ui/office/screens/invoice/views/invoice_datev_settings_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/data/billing/datev_export_service.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/styled_label.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

// The index ties these arrays to kValidators, controllers_, readValues_ and fields_: 0 is the
// consultant number, 1 the client number, 2 the revenue account. applyOfficeValues() and
// handleSave() use the same fixed positions, so reorder all of them together. The label text is
// also the lookup key of readValue() and field() and part of the object names.
const QString kLabels[3] = {u"Beraternummer"_s, u"Mandantennummer"_s, u"Erlöskonto"_s};
const QString kDescriptions[3] = {u"Die Nummer deiner Steuerberatung bei DATEV."_s,
                                  u"Die Nummer deiner Praxis bei deiner Steuerberatung."_s,
                                  u"Das Konto, auf das die Rechnungsbeträge gebucht werden."_s};
// A result that tests true means there is a problem with the text; valid() relies on that.
const FieldValidator kValidators[3] = {
    [](const QString& text) { return DatevNumbers::consultantNumberProblem(text); },
    [](const QString& text) { return DatevNumbers::clientNumberProblem(text); },
    [](const QString& text) { return DatevNumbers::revenueAccountProblem(text); },
};
// The three example values are plain text here, not read from DatevNumbers, so a change of the
// defaults has to be repeated in this sentence.
const QString kHint = u"Diese Nummern gibt dir deine Steuerberatung. Ohne eigene Angaben enthält der Export "
                      "die Beispielwerte 1001, 1 und 8120, die deine Steuerberatung so nicht zuordnen kann."_s;

// Installs the layout on owner, which therefore must not have one yet. The zero margins replace
// the style's own defaults.
QVBoxLayout* datevColumn(QWidget* owner, int spacing = 0)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// toLongLong() gives 0 for text that is no number or does not fit, without any error here, so
// handleSave() checks valid() first. " 1001 " becomes 1001.
qint64 numberOf(const QString& text)
{
    return text.trimmed().toLongLong();
}

} // namespace

InvoiceDatevSettingsSection::InvoiceDatevSettingsSection(Save save, QWidget* parent)
    : QWidget(parent), save_(std::move(save))
{
    setObjectName(u"invoiceDatevSettingsSection"_s);
    // The controllers must exist before buildEditView(), which hands them to the fields.
    for (auto& controller : controllers_)
        controller = std::make_shared<TextController>();
    views_ = new QStackedWidget;
    // The order sets the page index that render() selects: 0 for reading, 1 for editing.
    views_->addWidget(buildReadView());
    views_->addWidget(buildEditView());
    auto* inner = new QWidget;
    QVBoxLayout* innerLayout = datevColumn(inner);
    innerLayout->setContentsMargins(16, 16, 16, 16);
    innerLayout->addWidget(views_);
    Section::Options options;
    options.title = u"DATEV-Export"_s;
    options.subtitle = u"Nummern für den Buchungsstapel an deine Steuerberatung"_s;
    options.icon = Symbol{0xEF6E}; // receipt
    datevColumn(this)->addWidget(new Section(inner, options));

    // Connected only after both pages are built, because render() dereferences their labels,
    // fields and buttons. With this as context the connection ends with the section, even if a
    // field still shares the controller.
    for (const auto& controller : controllers_)
        connect(controller.get(), &TextController::textChanged, this, [this] { render(); });
    // office_ is still empty here, so the controllers start with what DatevNumbers::of() gives for
    // no practice.
    applyOfficeValues();
    render();
}

InvoiceDatevSettingsSection::~InvoiceDatevSettingsSection()
{
    // Expires the token held by a suspended handleSave(), which then returns on resuming instead
    // of touching destroyed members.
    alive_.expire();
}

QWidget* InvoiceDatevSettingsSection::buildReadView()
{
    auto* view = new QWidget;
    QVBoxLayout* layout = datevColumn(view);
    for (int i = 0; i < kCount; ++i) {
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 4, 0, 4);
        rowLayout->setSpacing(16);
        auto* left = new QWidget;
        QVBoxLayout* leftLayout = datevColumn(left);
        leftLayout->addWidget(styledLabel(kLabels[i], ThemeHelpers::bodyMediumOnPrimary()));
        leftLayout->addWidget(styledLabel(kDescriptions[i], ThemeHelpers::bodySmall().withColor(ThemeHelpers::onPrimary()), 0.7));
        rowLayout->addWidget(left, 1);
        TextStyle strong = ThemeHelpers::bodyMediumOnPrimary();
        strong.font.setWeight(QFont::DemiBold);
        // Starts empty; render() fills it from the controller with the same index.
        readValues_[i] = styledLabel(QString(), strong);
        readValues_[i]->setWordWrap(false);
        readValues_[i]->setObjectName(u"readValue_"_s + kLabels[i]);
        rowLayout->addWidget(readValues_[i], 0, Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(row);
    }
    layout->addSpacing(8);
    QLabel* hint = styledLabel(kHint, ThemeHelpers::bodySmall().withColor(ThemeHelpers::onPrimary()), 0.85);
    hint->setObjectName(u"datevNumbersHint"_s);
    layout->addWidget(hint);
    layout->addSpacing(16);
    editButton_ = new ButtonOutlined(u"Bearbeiten"_s, {.onPressed = [this] { startEditing(); }, .icon = Symbol{0xE3C9}});
    editButton_->setObjectName(u"datevEditButton"_s);
    layout->addWidget(editButton_, 0, Qt::AlignLeft);
    return view;
}

QWidget* InvoiceDatevSettingsSection::buildEditView()
{
    auto* view = new QWidget;
    QVBoxLayout* layout = datevColumn(view);
    const InputFormatter digits = digitsOnlyFormatter();
    for (int i = 0; i < kCount; ++i) {
        layout->addSpacing(i == 0 ? 0 : 16);
        layout->addWidget(styledLabel(kLabels[i], ThemeHelpers::titleMedium().withColor(ThemeHelpers::onPrimary())));
        layout->addSpacing(4);
        layout->addWidget(styledLabel(kDescriptions[i], ThemeHelpers::bodySmall().withColor(ThemeHelpers::onPrimary())));
        layout->addSpacing(8);
        FieldTextOptions options;
        // Field and section share this controller, so each edit also reaches render(), which
        // validates again and updates the save button.
        options.controller = controllers_[i];
        options.keyboardType = Qt::ImhDigitsOnly;
        options.inputFormatters = {digits};
        options.validator = kValidators[i];
        // Light on the dark card; the heading above names the field.
        options.underlineColor = ThemeHelpers::onPrimary();
        auto* field = new FieldText(options);
        // The inner line edit gets the name as well as the wrapper, since it is the widget that
        // takes the typing focus.
        if (auto* editor = field->findChild<QLineEdit*>())
            editor->setAccessibleName(kLabels[i]);
        field->setObjectName(u"field_"_s + kLabels[i]);
        field->setAccessibleName(kLabels[i]);
        field->setFixedWidth(260);
        fields_[i] = field;
        layout->addWidget(field, 0, Qt::AlignLeft);
    }
    layout->addSpacing(12);
    layout->addWidget(styledLabel(kHint, ThemeHelpers::bodySmall().withColor(ThemeHelpers::onPrimary()), 0.85));
    layout->addSpacing(16);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancelButton_ = new ButtonOutlined(u"Abbrechen"_s, {.onPressed = [this] { cancelEdit(); }});
    cancelButton_->setObjectName(u"datevCancelButton"_s);
    saveButton_ = new ButtonPrimary(u"Speichern"_s, {.onPressed = [this] { detach(handleSave()); }, .icon = Symbols::check});
    saveButton_->setObjectName(u"datevSaveButton"_s);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(saveButton_);
    layout->addLayout(buttons);
    return view;
}

void InvoiceDatevSettingsSection::setOffice(const std::optional<Office>& office)
{
    // Practices are compared by their JSON. The dereference is reached only when both sides hold a
    // value: equal has_value() and a non-empty office imply that office_ is filled too.
    const bool same = office.has_value() == office_.has_value() && (!office || office->toJson() == office_->toJson());
    if (same)
        return;
    // Stored even during editing, so that cancelEdit() returns to the newest row; only the typed
    // text is left untouched.
    office_ = office;
    if (!editing_)
        applyOfficeValues();
    render();
}

// Each setText() that changes a text can run render() at once, while the later controllers still
// hold their old numbers.
void InvoiceDatevSettingsSection::applyOfficeValues()
{
    const DatevNumbers numbers = DatevNumbers::of(office_);
    controllers_[0]->setText(QString::number(numbers.consultantNumber));
    controllers_[1]->setText(QString::number(numbers.clientNumber));
    controllers_[2]->setText(QString::number(numbers.revenueAccount));
}

bool InvoiceDatevSettingsSection::valid() const
{
    for (int i = 0; i < kCount; ++i) {
        if (kValidators[i](controllers_[i]->text()))
            return false;
    }
    return true;
}

// Does nothing without a practice. The controllers are not refilled, so the form opens with
// exactly the texts the read page shows.
void InvoiceDatevSettingsSection::startEditing()
{
    if (!office_ || editing_)
        return;
    editing_ = true;
    render();
}

// Typed text is overwritten from office_ before the read page appears, because that page shows the
// controllers and not office_.
void InvoiceDatevSettingsSection::cancelEdit()
{
    applyOfficeValues();
    editing_ = false;
    render();
}

QCoro::Task<void> InvoiceDatevSettingsSection::handleSave()
{
    // The method is public, so it repeats the conditions that render() applies to the save button
    // and also stops a second save while one is running.
    if (saving_ || !office_ || !valid())
        co_return;
    // Taken before the first suspension; afterwards it is the only way to tell whether this still
    // exists.
    const LifeGuard::Token alive = alive_.token();
    saving_ = true;
    render();
    DatevNumbersUpdate numbers;
    // Parsed before the wait, so the callback gets the numbers as they stood when saving began.
    numbers.consultantNumber = numberOf(controllers_[0]->text());
    numbers.clientNumber = numberOf(controllers_[1]->text());
    numbers.revenueAccount = numberOf(controllers_[2]->text());
    // Held back so that saving_ is cleared before the exception leaves; otherwise the buttons
    // would stay disabled.
    std::exception_ptr failure;
    try {
        if (save_) {
            QCoro::Task<void> saving = save_(numbers);
            co_await saving;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The section was destroyed during the wait: no member may be used, and a caught failure is
    // dropped.
    if (!alive)
        co_return;
    editing_ = false;
    saving_ = false;
    render();
    if (failure)
        std::rethrow_exception(failure);
}

QString InvoiceDatevSettingsSection::readValue(const QString& label) const
{
    for (int i = 0; i < kCount; ++i) {
        if (kLabels[i] == label)
            return readValues_[i]->text();
    }
    return {};
}

// Returns null for a label that is not one of the three, so callers have to check.
FieldText* InvoiceDatevSettingsSection::field(const QString& label) const
{
    for (int i = 0; i < kCount; ++i) {
        if (kLabels[i] == label)
            return fields_[i];
    }
    return nullptr;
}

void InvoiceDatevSettingsSection::render()
{
    views_->setCurrentIndex(editing_ ? 1 : 0);
    for (int i = 0; i < kCount; ++i) {
        // The read page mirrors the controllers, not office_, so it follows each text change even
        // while hidden.
        readValues_[i]->setText(controllers_[i]->text().trimmed());
        fields_[i]->validate();
    }
    editButton_->button()->setEnabled(office_.has_value());
    cancelButton_->button()->setEnabled(!saving_);
    saveButton_->button()->setText(saving_ ? u"Speichert…"_s : u"Speichern"_s);
    saveButton_->button()->setEnabled(office_.has_value() && !saving_ && valid());
}
