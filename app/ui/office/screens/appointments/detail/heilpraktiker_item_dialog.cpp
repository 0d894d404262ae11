/*
 * Lets the user change the price and the analogous flag of one fee position. The widget is only
 * the content of a DialogAlert: show() creates it, waits for the answer and returns the changed
 * draft or nothing. The input fields hold the pending values, and edited() combines them with the
 * stored item, which itself stays as it was given.
 */
#include "app/ui/office/screens/appointments/detail/heilpraktiker_item_dialog.h"

#include <memory>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/data/billing/euro_input_utils.h"
#include "app/ui/shared/views/dialogs/dialogs.h"

using namespace Qt::StringLiterals;

HeilpraktikerItemDialog::HeilpraktikerItemDialog(ServiceBlockItemDraft item, QWidget* parent)
    : QWidget(parent), item_(std::move(item))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(item_.type + u" "_s + item_.code, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto* name = new QLabel(item_.name, this);
    name->setWordWrap(true);
    layout->addWidget(name);
    layout->addWidget(new QLabel(u"Preis (€)"_s, this));
    price_ = new QLineEdit(formatCentsToEuroInput(item_.priceCents), this);
    price_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Typing is limited to digits, dots and commas, so a minus sign cannot be entered. An empty
    // text or one like "1,,2" still passes and is left to parseEuroToCents.
    price_->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9.,]*"_s), price_));
    layout->addWidget(price_);
    analog_ = new QCheckBox(u"Analog"_s, this);
    analog_->setChecked(item_.isAnalog);
    layout->addWidget(analog_);
    auto* explanation =
        new QLabel(u"Kennzeichnet die Ziffer als analoge Bewertung (z. B. "_s + item_.code + u"a)."_s, this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    // 420 - 40 leaves 380 pixels for the content inside the dialog's maximum width.
    setFixedWidth(kWidth - 40);
}

ServiceBlockItemDraft HeilpraktikerItemDialog::edited() const
{
    return item_.copyWith({.isAnalog = analog_->isChecked(), .priceCents = parseEuroToCents(price_->text())});
}

QCoro::Task<std::optional<ServiceBlockItemDraft>> HeilpraktikerItemDialog::show(QWidget* context, ServiceBlockItemDraft item)
{
    auto* content = new HeilpraktikerItemDialog(std::move(item));
    QPointer<HeilpraktikerItemDialog> dialog(content);
    auto result = std::make_shared<std::optional<ServiceBlockItemDraft>>();
    DialogAlert::Options options;
    options.title = u"Position bearbeiten"_s;
    options.content = content;
    options.maxWidth = kWidth;
    options.primaryLabel = u"Speichern"_s;
    // The values are read at the moment of confirming, since the content may be gone when the
    // coroutine resumes. The shared result outlives the widget, and the QPointer guards the read.
    options.onConfirm = [dialog, result] {
        if (dialog)
            *result = dialog->edited();
    };
    const std::optional<bool> answer = co_await DialogAlert::show(context, std::move(options));
    // A dialog closed without any answer counts as cancelled.
    if (!answer.value_or(false))
        co_return std::nullopt;
    co_return *result;
}
