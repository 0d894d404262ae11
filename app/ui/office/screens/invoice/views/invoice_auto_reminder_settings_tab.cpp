/*
 * Shows an office's payment deadlines, dunning fee and automatic sending as a read page and an
 * edit page in one stack. Four text controllers and two flags are the shared state behind both
 * pages: applyOfficeValues fills them from the office row, typing and switching change them, and
 * render copies them into the widgets. Saving parses them into one update, awaits the callback and
 * returns to the read page. Both pages must be built before the first render, since it uses their
 * widgets without null checks.
 */
#include "app/ui/office/screens/invoice/views/invoice_auto_reminder_settings_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/data/billing/auto_reminder_gate.h"
#include "app/data/billing/euro_input_utils.h"
#include "app/data/billing/price_list.h"
#include "app/ui/office/screens/invoice/views/invoice_datev_settings_section.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/styled_label.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace auto_reminder_form {

qint64 parseInt(const QString& text, qint64 fallback)
{
    // toLongLong clears ok for empty text, stray characters and numbers too large for 64 bits, so
    // these take the fallback just as a negative does. " 21 " gives 21, "0" stays 0, "-3" gives
    // the fallback.
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok && value >= 0 ? value : fallback;
}

qint64 parseDunningFeeCents(const QString& text)
{
    // The 0 here can't be told from a real fee of 0, so handleSave checks feeValid before it
    // relies on this result.
    const std::optional<qint64> cents = tryParseEuroToCents(text);
    return cents && *cents >= 0 ? *cents : 0;
}

QString feeText(qint64 cents)
{
    return formatCentsDecimal(cents, u',');
}

} // namespace auto_reminder_form

namespace {

using namespace auto_reminder_form;

const QString kReminderBankHint =
    u"Ohne verbundenes Bankkonto sieht lumrik keinen Zahlungseingang. Zahlungserinnerungen und Mahnungen gehen deshalb nur manuell raus."_s;
// The position is the key: readValues_ uses the same six indexes, the descriptions and the edit
// fields use the first four, and readHints_ holds rows 4 and 5 as 0 and 1. Reordering one array
// means reordering the others.
const QString kReminderLabels[6] = {u"Zahlungsziel"_s, u"Frist bis Mahnung"_s, u"Mahnfrist"_s, u"Mahngebühr"_s,
                            u"Zahlungserinnerungen"_s, u"Mahnungen"_s};
const QString kReminderDescriptions[4] = {u"Tage nach Rechnungsstellung bis zur Fälligkeit."_s,
                                  u"Tage nach der Zahlungserinnerung bis zur Mahnung."_s,
                                  u"Tage nach der Mahnung; danach gilt die Rechnung als überfällig."_s,
                                  u"Wird bei der Mahnung auf die Rechnung aufgeschlagen."_s};

QLabel* reminderHeading(const QString& value)
{
    return styledLabel(value, ThemeHelpers::titleMedium().withColor(ThemeHelpers::onPrimary()));
}

QVBoxLayout* reminderColumn(QWidget* owner, int spacing = 0)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

InvoiceAutoReminderSettingsTab::InvoiceAutoReminderSettingsTab(Save save, QWidget* parent)
    : QWidget(parent),
      save_(std::move(save)),
      paymentTerm_(std::make_shared<TextController>()),
      daysToDunning_(std::make_shared<TextController>()),
      dunningPeriod_(std::make_shared<TextController>()),
      dunningFee_(std::make_shared<TextController>())
{
    setObjectName(u"invoiceAutoReminderSettingsTab"_s);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(u"QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto* page = new QWidget;
    QVBoxLayout* pageLayout = reminderColumn(page);
    pageLayout->setContentsMargins(16, 16, 16, 16);

    // The order fixes the indexes render switches between: 0 is the read page, 1 the edit page.
    views_ = new QStackedWidget;
    views_->addWidget(buildReadView());
    views_->addWidget(buildEditView());
    auto* inner = new QWidget;
    QVBoxLayout* innerLayout = reminderColumn(inner);
    innerLayout->setContentsMargins(16, 16, 16, 16);
    innerLayout->addWidget(views_);
    Section::Options options;
    options.title = u"Zahlungsfristen & Erinnerungen"_s;
    options.subtitle = u"Fristen, Mahngebühr und automatischer Versand"_s;
    options.icon = Symbol{0xE7F4}; // notifications
    pageLayout->addWidget(new Section(inner, options));
    pageLayout->addStretch(1);
    // Kept so that addDatevNumbers can later insert its card before the stretch that was just
    // added.
    pageLayout_ = pageLayout;
    scroll->setWidget(page);
    QVBoxLayout* outer = reminderColumn(this);
    outer->addWidget(scroll);

    // Connected only now, after both pages exist, because a text change leads straight into
    // render.
    for (const auto& controller : {paymentTerm_, daysToDunning_, dunningPeriod_, dunningFee_})
        connect(controller.get(), &TextController::textChanged, this, [this] { render(); });
    applyOfficeValues();
    render();
}

InvoiceAutoReminderSettingsTab::~InvoiceAutoReminderSettingsTab()
{
    // Lets a handleSave that is still waiting see, once it resumes, that the tab is gone.
    alive_.expire();
}

QWidget* InvoiceAutoReminderSettingsTab::buildReadView()
{
    auto* view = new QWidget;
    QVBoxLayout* layout = reminderColumn(view);
    // Builds one row and stores its value label under the index; the text stays empty until render
    // fills it. Rows 4 and 5 also store their hint, because render hides it while a bank account
    // is connected.
    auto readRow = [&](int index, const std::optional<QString>& description) {
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 4, 0, 4);
        rowLayout->setSpacing(16);
        auto* left = new QWidget;
        QVBoxLayout* leftLayout = reminderColumn(left);
        leftLayout->addWidget(styledLabel(kReminderLabels[index], ThemeHelpers::bodyMediumOnPrimary()));
        if (description) {
            QLabel* hint = styledLabel(*description, ThemeHelpers::bodySmall().withColor(ThemeHelpers::onPrimary()), 0.7);
            leftLayout->addWidget(hint);
            if (index >= 4)
                readHints_[index - 4] = hint;
        }
        rowLayout->addWidget(left, 1);
        TextStyle strong = ThemeHelpers::bodyMediumOnPrimary();
        strong.font.setWeight(QFont::DemiBold);
        readValues_[index] = styledLabel(QString(), strong);
        // Keeps a value such as "14 Tage" on one line; the left side has the stretch and gives way
        // instead.
        readValues_[index]->setWordWrap(false);
        readValues_[index]->setObjectName(u"readValue_"_s + kReminderLabels[index]);
        rowLayout->addWidget(readValues_[index], 0, Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(row);
    };
    layout->addWidget(reminderHeading(u"Fristen"_s));
    for (int i = 0; i < 4; ++i)
        readRow(i, kReminderDescriptions[i]);
    layout->addSpacing(24);
    layout->addWidget(reminderHeading(u"Automatischer Versand"_s));
    readRow(4, kReminderBankHint);
    readRow(5, kReminderBankHint);
    layout->addSpacing(24);
    editButton_ = new ButtonOutlined(u"Bearbeiten"_s, {.onPressed = [this] { startEditing(); }, .icon = Symbol{0xE3C9}});
    editButton_->setObjectName(u"autoReminderEditButton"_s);
    layout->addWidget(editButton_, 0, Qt::AlignLeft);
    return view;
}

// The fields are bound to the same controllers the read page takes its texts from, so there is no
// separate draft: leaving without saving has to reload the office values, as cancelEdit does.
QWidget* InvoiceAutoReminderSettingsTab::buildEditView()
{
    auto* view = new QWidget;
    QVBoxLayout* layout = reminderColumn(view);
    layout->addWidget(reminderHeading(u"Fristen"_s));
    // Digits only for the days; the fee takes digits, "," and ".".
    const InputFormatter digits = digitsOnlyFormatter();
    // This only strips characters, so "12a,5" becomes "12,5" while "1,2,3" passes unchanged.
    // Whether the remainder is an amount is left to the validator.
    const InputFormatter amount = [](const QString& typed) { return QString(typed).remove(QRegularExpression(u"[^0-9,\\.]"_s)); };
    const std::shared_ptr<TextController> controllers[4] = {paymentTerm_, daysToDunning_, dunningPeriod_, dunningFee_};
    for (int i = 0; i < 4; ++i) {
        layout->addSpacing(i == 0 ? 8 : 16);
        layout->addWidget(reminderHeading(kReminderLabels[i]));
        layout->addSpacing(4);
        layout->addWidget(styledLabel(kReminderDescriptions[i], ThemeHelpers::bodySmall().withColor(ThemeHelpers::onPrimary())));
        layout->addSpacing(8);
        FieldTextOptions options;
        options.controller = controllers[i];
        options.keyboardType = i < 3 ? Qt::ImhDigitsOnly : Qt::ImhFormattedNumbersOnly;
        options.inputFormatters = {i < 3 ? digits : amount};
        // Only the fee gets a validator, as only a bad fee blocks saving; a day count that can't
        // be parsed falls back to its default in handleSave.
        if (i == 3)
            options.validator = [](const QString& value) { return euroInputValidator(value); };
        // Light on the dark card; the heading above names the field.
        options.underlineColor = ThemeHelpers::onPrimary();
        auto* field = new FieldText(options);
        // The heading is a separate label that isn't tied to the input, so the name is set on the
        // line edit itself for assistive tools.
        if (auto* editor = field->findChild<QLineEdit*>())
            editor->setAccessibleName(kReminderLabels[i]);
        field->setObjectName(u"field_"_s + kReminderLabels[i]);
        field->setFixedWidth(220);
        if (i == 3)
            feeField_ = field;
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(field);
        row->addWidget(styledLabel(i < 3 ? u"Tage"_s : u"€"_s, ThemeHelpers::bodyMediumOnPrimary()), 0, Qt::AlignVCenter);
        row->addStretch(1);
        layout->addLayout(row);
    }
    layout->addSpacing(24);
    layout->addWidget(reminderHeading(u"Automatischer Versand"_s));
    // target is a reference to the member pointer, so the new switch lands in remindersSwitch_ or
    // dunningSwitch_. value points to a member flag and is captured by copy below, which keeps the
    // callback valid after this function returns.
    auto switchRow = [&](const QString& title, int index, SwitchDefault*& target, bool* value) {
        layout->addSpacing(8);
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        auto* left = new QWidget;
        QVBoxLayout* leftLayout = reminderColumn(left, 4);
        leftLayout->addWidget(styledLabel(title, ThemeHelpers::bodyMediumOnPrimary()));
        switchSubtitles_[index] = styledLabel(QString(), ThemeHelpers::bodySmall().withColor(ThemeHelpers::onPrimary()));
        leftLayout->addWidget(switchSubtitles_[index]);
        row->addWidget(left, 1);
        target = new SwitchDefault(*value, [this, value](bool on) {
            *value = on;
            render();
        }, true);
        target->setObjectName(index == 0 ? u"autoRemindersSwitch"_s : u"autoDunningSwitch"_s);
        row->addWidget(target, 0, Qt::AlignVCenter);
        layout->addLayout(row);
    };
    switchRow(u"Zahlungserinnerungen automatisch senden"_s, 0, remindersSwitch_, &autoReminders_);
    switchRow(u"Mahnungen automatisch senden"_s, 1, dunningSwitch_, &autoDunning_);
    layout->addSpacing(24);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancelButton_ = new ButtonOutlined(u"Abbrechen"_s, {.onPressed = [this] { cancelEdit(); }});
    cancelButton_->setObjectName(u"autoReminderCancelButton"_s);
    // The click handler can't await, so the save task is passed to detach.
    saveButton_ = new ButtonPrimary(u"Speichern"_s, {.onPressed = [this] { detach(handleSave()); }, .icon = Symbols::check});
    saveButton_->setObjectName(u"autoReminderSaveButton"_s);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(saveButton_);
    layout->addLayout(buttons);
    return view;
}

void InvoiceAutoReminderSettingsTab::addDatevNumbers(std::function<QCoro::Task<void>(DatevNumbersUpdate numbers)> save)
{
    // One card per tab: a further call changes nothing, and its save callback is dropped.
    if (datevSection_)
        return;
    datevSection_ = new InvoiceDatevSettingsSection(std::move(save));
    // The office may have arrived before this card existed; without this the card would wait for
    // the next setOffice.
    datevSection_->setOffice(office_);
    // Below the reminders, above the closing stretch.
    pageLayout_->insertSpacing(pageLayout_->count() - 1, 16);
    pageLayout_->insertWidget(pageLayout_->count() - 1, datevSection_);
}

void InvoiceAutoReminderSettingsTab::setOffice(const std::optional<Office>& office)
{
    // Passed on before the comparison, so the DATEV card receives each row, even one that leaves
    // this form unchanged.
    if (datevSection_)
        datevSection_->setOffice(office);
    // Equal means both absent or the same JSON. The dereference of office_ is reached only when
    // both sides hold a value, because the first test has already compared that.
    const bool same = office.has_value() == office_.has_value() && (!office || office->toJson() == office_->toJson());
    if (same)
        return;
    office_ = office;
    // During editing the new row is stored but the typed texts stay. Cancelling then loads this
    // newer row, not the one editing began with.
    if (!editing_)
        applyOfficeValues();
    render();
}

// Overwrites whatever was typed. A missing office and a missing field are treated alike: sending
// counts as on, days take their defaults and the fee is 0. A row with only a payment term of 21
// gives "21", "14", "30" and "0,00".
void InvoiceAutoReminderSettingsTab::applyOfficeValues()
{
    const Office* o = office_ ? &*office_ : nullptr;
    // The flags are set before the texts, because a text change can trigger render, which should
    // already see the new flags.
    autoReminders_ = o ? o->autoSendPaymentReminders.value_or(true) : true;
    autoDunning_ = o ? o->autoSendDunning.value_or(true) : true;
    const auto days = [o](const std::optional<qint64> Office::*field, qint64 fallback) {
        return QString::number(o ? (o->*field).value_or(fallback) : fallback);
    };
    paymentTerm_->setText(days(&Office::paymentReminderAfterDays, kPaymentTermDefault));
    daysToDunning_->setText(days(&Office::dunningAfterReminderDays, kDaysToDunningDefault));
    dunningPeriod_->setText(days(&Office::invoiceDunningAfterDays, kDunningPeriodDefault));
    dunningFee_->setText(feeText(o ? o->dunningFeeCents.value_or(0) : 0));
}

bool InvoiceAutoReminderSettingsTab::bankConnected() const
{
    return officeBankAccountConnected(office_ ? &*office_ : nullptr);
}

bool InvoiceAutoReminderSettingsTab::feeValid() const
{
    // The validator returns an error text or nothing. It is the one the fee field uses, so the
    // save button and the field's message agree.
    return !euroInputValidator(dunningFee_->text()).has_value();
}

void InvoiceAutoReminderSettingsTab::startEditing()
{
    // Without an office there is nothing to edit or save against.
    if (!office_ || editing_)
        return;
    editing_ = true;
    render();
}

void InvoiceAutoReminderSettingsTab::cancelEdit()
{
    applyOfficeValues();
    editing_ = false;
    render();
}

// Collects the form into one update and awaits the save callback. It returns at once, without an
// error, while another save runs, without an office or with a rejected fee. A failure of the
// callback reaches whoever awaits this task, after the form has been put back in order.
QCoro::Task<void> InvoiceAutoReminderSettingsTab::handleSave()
{
    if (saving_ || !office_ || !feeValid())
        co_return;
    // Taken before the wait, since the tab may be destroyed during it and the token must not
    // depend on the tab's members.
    const LifeGuard::Token alive = alive_.token();
    saving_ = true;
    // Disables both buttons and shows the progress text before the wait begins.
    render();
    // The values are read out before the wait, so later changes to the fields don't alter what is
    // being saved.
    AutoReminderSettingsUpdate settings;
    settings.autoSendPaymentReminders = autoReminders_;
    settings.paymentReminderAfterDays = parseInt(paymentTerm_->text(), kPaymentTermDefault);
    settings.dunningAfterReminderDays = parseInt(daysToDunning_->text(), kDaysToDunningDefault);
    settings.invoiceDunningAfterDays = parseInt(dunningPeriod_->text(), kDunningPeriodDefault);
    settings.dunningFeeCents = parseDunningFeeCents(dunningFee_->text());
    settings.autoSendDunning = autoDunning_;
    std::exception_ptr failure;
    try {
        if (save_) {
            QCoro::Task<void> saving = save_(std::move(settings));
            co_await saving;
        }
    } catch (...) {
        // Held back instead of thrown on, so that the flags below are reset on failure too;
        // otherwise saving_ would stay true and block further saves.
        failure = std::current_exception();
    }
    // From here on members are touched, which is allowed only while the tab lives. If it is gone,
    // a stored failure is dropped as well.
    if (!alive)
        co_return;
    editing_ = false;
    saving_ = false;
    render();
    if (failure)
        std::rethrow_exception(failure);
}

QString InvoiceAutoReminderSettingsTab::readValue(const QString& label) const
{
    for (int i = 0; i < 6; ++i) {
        if (kReminderLabels[i] == label)
            return readValues_[i]->text();
    }
    // An unknown label gives a null string, not an error.
    return {};
}

QString InvoiceAutoReminderSettingsTab::readHint(const QString& label) const
{
    for (int i = 0; i < 2; ++i) {
        // isHidden reports the label's own hidden flag. isVisible would also be false while the
        // edit page or the whole tab isn't on screen.
        if (kReminderLabels[4 + i] == label)
            return readHints_[i]->isHidden() ? QString() : readHints_[i]->text();
    }
    return {};
}

// Brings the widgets in line with the current state and can be repeated at any time. Code that
// changes editing_, saving_, office_ or a flag must call it afterwards, as nothing else watches
// them.
void InvoiceAutoReminderSettingsTab::render()
{
    const bool bank = bankConnected();
    views_->setCurrentIndex(editing_ ? 1 : 0);
    readValues_[0]->setText(paymentTerm_->text() + u" Tage"_s);
    readValues_[1]->setText(daysToDunning_->text() + u" Tage"_s);
    readValues_[2]->setText(dunningPeriod_->text() + u" Tage"_s);
    readValues_[3]->setText(dunningFee_->text() + u" €"_s);
    // Automatic sending needs both a connected bank account and the flag, so a row can read
    // "Manuell" although the flag is on.
    readValues_[4]->setText(bank && autoReminders_ ? u"Automatisch"_s : u"Manuell"_s);
    readValues_[5]->setText(bank && autoDunning_ ? u"Automatisch"_s : u"Manuell"_s);
    for (QLabel* hint : readHints_)
        hint->setHidden(bank);
    editButton_->button()->setEnabled(office_.has_value());

    switchSubtitles_[0]->setText(bank ? u"Erinnert Patienten nach Ablauf des Zahlungsziels automatisch per E-Mail."_s : kReminderBankHint);
    switchSubtitles_[1]->setText(
        bank ? u"Mahnt automatisch, sobald nach der Zahlungserinnerung die „Frist bis Mahnung\" abgelaufen ist. Nicht bei fehlgeschlagenem oder über 24 h altem Konto-Import (eine Zahlung könnte sonst übersehen werden)."_s
             : kReminderBankHint);
    // The switch shows the effective state: without a bank account it is off and disabled even
    // when the flag is true.
    remindersSwitch_->setValue(bank && autoReminders_);
    dunningSwitch_->setValue(bank && autoDunning_);
    remindersSwitch_->setEnabled(bank);
    dunningSwitch_->setEnabled(bank);
    // Runs with each render, so the fee's error message follows the typing.
    feeField_->validate();
    cancelButton_->button()->setEnabled(!saving_);
    saveButton_->button()->setText(saving_ ? u"Speichert…"_s : u"Speichern"_s);
    // The same three conditions guard handleSave, which can also be called without the button.
    saveButton_->button()->setEnabled(office_.has_value() && !saving_ && feeValid());
}
