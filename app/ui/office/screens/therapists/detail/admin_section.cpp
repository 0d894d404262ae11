/*
 * Builds a panel that holds an input field and a read-only block at the same time and shows one or
 * the other, depending on the edit mode last passed to setValues. The vacation days do not travel
 * in the values: they live in a text controller shared with the caller, and the read-only label
 * follows its change signal. The buttons act only through callbacks, so new therapist data appears
 * here when the caller passes it back in. Deletion is a coroutine that may outlast the widget, so
 * it checks a life token after each wait.
 */
#include "app/ui/office/screens/therapists/detail/admin_section.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/data/services/access/app_lock_state.h"
#include "app/ui/office/screens/lock/app_lock_view_model.h"
#include "app/ui/office/screens/shared/history/record_history_button.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_input.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/layout/wrap_layout.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace therapist_detail {

namespace {

// The value widget is reparented to the row, so callers may create it without a parent. The label
// takes all the stretch, which pushes the value to the right edge.
QWidget* labelledRow(const QString& label, QWidget* value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->addWidget(new TextBodyMedium(label, {}, {}, row), 1);
    value->setParent(row);
    layout->addWidget(value, 0, Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

} // namespace

// The controller must not be null: the connection below and vacationDaysText dereference it
// unchecked.
AdminSection::AdminSection(Values values, std::shared_ptr<TextController> vacationDays, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), vacationDays_(std::move(vacationDays)), callbacks_(std::move(callbacks))
{
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    vacationField_ = new FieldInput({.controller = vacationDays_, .label = u"Urlaubstage pro Jahr"_s,
                                     .keyboardType = Qt::ImhDigitsOnly},
                                    content);
    // The digits-only hint merely suggests a keyboard layout, so typed or pasted letters need the
    // validator to stop them. The pattern also accepts an empty field, which the read-only block
    // shows as a dash.
    if (auto* line = qobject_cast<QLineEdit*>(vacationField_->editor()))
        line->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d*"_s), line));
    column->addWidget(vacationField_);

    readBlock_ = new QWidget(content);
    auto* read = new QVBoxLayout(readBlock_);
    read->setContentsMargins(0, 0, 0, 0);
    read->setSpacing(0);
    vacationValue_ = new TextTitleMedium(QString(), {});
    read->addWidget(labelledRow(u"Urlaubstage pro Jahr"_s, vacationValue_, readBlock_));
    read->addWidget(new TableRowDivider(std::nullopt, readBlock_));
    pinValue_ = new TextBodyMedium(QString(), {}, {.weight = 600});
    read->addWidget(labelledRow(u"PIN-Code"_s, pinValue_, readBlock_));
    read->addSpacing(16);
    auto* buttons = new QWidget(readBlock_);
    auto* wrap = new WrapLayout(buttons, 8, 8);
    history_ = new RecordHistoryButton({.tableName = u"therapist"_s, .open = callbacks_.onOpenHistory}, buttons);
    wrap->addWidget(history_);
    pin_ = new ButtonOutlined(u"PIN vergeben"_s, {.onPressed = [this] {
                                  if (callbacks_.onSetPin)
                                      callbacks_.onSetPin();
                              }},
                              Scheduler::system(), buttons);
    wrap->addWidget(pin_);
    active_ = new ButtonOutlined(u"Therapeut deaktivieren"_s, {.onPressed = [this] {
                                     if (callbacks_.onToggleActive)
                                         callbacks_.onToggleActive();
                                 }},
                                 Scheduler::system(), buttons);
    wrap->addWidget(active_);
    // A click handler cannot await, so the coroutine is started detached and has to guard its own
    // lifetime.
    delete_ = new ButtonOutlined(u"Therapeut löschen"_s, {.onPressed = [this] { detach(confirmDelete()); }}, Scheduler::system(),
                                 buttons);
    wrap->addWidget(delete_);
    read->addWidget(buttons);
    column->addWidget(readBlock_);

    section_ = new Section(content, {.title = u"Admin-Bereich"_s, .padding = QMargins(), .subtitle = u"Verwaltung"_s});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section_);
    // The controller is shared and can outlive this widget; naming this as context ends the
    // connection when the section is destroyed.
    connect(vacationDays_.get(), &TextController::textChanged, this, [this] { vacationValue_->setText(vacationDaysText()); });
    // Has to come last, because setValues dereferences the widgets created above.
    setValues(std::move(values));
}

AdminSection::~AdminSection()
{
    // Tells a confirmDelete still waiting for its dialog or for the deletion that the members are
    // gone.
    alive_.expire();
}

QString AdminSection::vacationDaysText() const
{
    const QString text = vacationDays_->text().trimmed();
    return text.isEmpty() ? u"–"_s : text;
}

QString AdminSection::pinText() const
{
    // Decided before the stored hash is looked at, so a test practice shows its PIN text even
    // without a therapist.
    if (values_.isTestPractice)
        return testPracticePin(4);
    // The global qualifier is needed: inside its own initializer the plain name already means the
    // local bool.
    const bool hasPin = values_.therapist && ::hasPin(values_.therapist->unlockPinHash, values_.therapist->unlockPinSalt);
    return hasPin ? u"• • • •"_s : u"Noch kein PIN"_s;
}

void AdminSection::setValues(Values values)
{
    // Stored first, because pinText reads the stored values rather than the parameter.
    values_ = std::move(values);
    vacationField_->setVisible(values_.editMode);
    readBlock_->setVisible(!values_.editMode);
    vacationValue_->setText(vacationDaysText());
    pinValue_->setText(pinText());
    // A therapist without an id has no record to look up. The history button then gets 0 as a
    // filler and is barred from showing history, whatever the user's permission.
    const std::optional<qint64> id = values_.therapist ? values_.therapist->id : std::nullopt;
    history_->setRecordId(id.value_or(0));
    history_->setCanViewHistory(id.has_value() && values_.canViewHistory && callbacks_.onOpenHistory != nullptr);
    const bool hasPin = values_.therapist && ::hasPin(values_.therapist->unlockPinHash, values_.therapist->unlockPinSalt);
    pin_->button()->setText(hasPin ? u"PIN ändern"_s : u"PIN vergeben"_s);
    pin_->setVisible(!values_.isTestPractice);
    // With no therapist set, the state counts as active and the button offers deactivation.
    const bool active = !values_.therapist || values_.therapist->active;
    active_->button()->setText(active ? u"Therapeut deaktivieren"_s : u"Therapeut aktivieren"_s);
}

QCoro::Task<void> AdminSection::confirmDelete()
{
    if (!values_.therapist)
        co_return;
    // Taken before the first suspension, while the section certainly exists; afterwards the token
    // is the only thing to consult before touching a member.
    const auto alive = alive_.token();
    DialogAlert::Options options{.title = u"Soll der Therapeut "_s + values_.therapist->formattedName() +
                                          u" wirklich gelöscht werden?"_s,
                                 .message = u"Der Therapeut bleibt weiterhin in bestehenden Terminen sichtbar."_s,
                                 .maxWidth = 380,
                                 .primaryLabel = u"Löschen"_s,
                                 .cancelLabel = u"Abbrechen"_s,
                                 .destructive = true};
    QCoro::Task<std::optional<bool>> asked = DialogAlert::show(this, std::move(options));
    const std::optional<bool> answer = co_await asked;
    // The token is tested first because callbacks_ belongs to the section. A dialog that ends
    // without an answer yields nullopt and counts as a refusal, just like false.
    if (!alive || answer != std::optional<bool>(true) || !callbacks_.onDelete)
        co_return;
    // The copy lives in the coroutine frame, so the callable and its captures survive even if the
    // section is destroyed while the deletion runs.
    const std::function<QCoro::Task<bool>()> remove = callbacks_.onDelete;
    const bool deleted = co_await remove();
    // Checked again, since the section may have gone during the deletion. If the deletion failed,
    // the page stays open.
    if (alive && deleted && callbacks_.onClose)
        callbacks_.onClose();
}

} // namespace therapist_detail
