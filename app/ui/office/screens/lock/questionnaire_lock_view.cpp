/*
 * Asks for a PIN and paints the page around that request. A PIN typed into the dialog goes to
 * onPin, from there to the submit callback given at construction, and a refusal comes back as a
 * text in the same dialog. The view hands its callback on to the panel and takes no part in the
 * check; its own state is the backdrop image, which setBackdrop stores and paintEvent draws.
 */
#include "app/ui/office/screens/lock/questionnaire_lock_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/office/screens/lock/lock_backdrop.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/pin/pin_entry_dialog.h"
#include "app/ui/shared/views/text/base_text.h"

QString questionnairePinErrorMessage(PinVerificationResult result)
{
    switch (result) {
    case PinVerificationResult::missingPin:
        return QStringLiteral("Für diese Praxis wurde kein Fragebogen-PIN vergeben.");
    case PinVerificationResult::forbidden:
        return QStringLiteral("Dafür fehlt die Berechtigung.");
    case PinVerificationResult::unavailable:
        return QStringLiteral("PIN konnte nicht geprüft werden.");
    // Both leave the switch for the general text below. onPin asks for no text on success, so from
    // there it stands for a wrong PIN.
    case PinVerificationResult::success:
    case PinVerificationResult::invalidPin:
        break;
    }
    return QStringLiteral("PIN ist nicht korrekt.");
}

QuestionnairePinPanel::QuestionnairePinPanel(QuestionnairePinSubmit submit, QWidget* parent)
    : QWidget(parent), submit_(std::move(submit))
{
    setObjectName(QStringLiteral("QuestionnairePinPanel"));
    // The callback holds this. The layout below makes the dialog a child of the panel, so it does
    // not outlive what it calls.
    dialog_ = new PinEntryDialog({.title = QStringLiteral("Fragebogen-PIN"),
                                  .subtitle = QStringLiteral("PIN der Praxis eingeben, um fortzufahren."),
                                  .onSubmit = [this](const QString& pin) { onPin(pin); },
                                  .pinLength = 4,
                                  .showCancel = false});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dialog_);
}

void QuestionnairePinPanel::onPin(const QString& pin)
{
    // An empty callback counts as unavailable: the user reads that the PIN could not be checked,
    // not that it was wrong.
    const PinVerificationResult result = submit_ ? submit_(pin) : PinVerificationResult::unavailable;
    // On success the device goes on to the ordinary lock screen, which replaces this panel.
    if (result != PinVerificationResult::success)
        dialog_->setErrorText(questionnairePinErrorMessage(result));
}

QuestionnaireLockView::QuestionnaireLockView(QuestionnairePinSubmit submit, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("QuestionnaireLockView"));
    auto* column = new QWidget;
    column->setMaximumWidth(520);
    auto* inner = new QVBoxLayout(column);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(new TextTitleLarge(QStringLiteral("Fragebogen beendet"),
                                        {.textAlign = Qt::AlignHCenter, .color = ThemeHelpers::onPrimary()}));
    inner->addSpacing(8);
    // The factor 0.9 is turned into an alpha from 0 to 255: 229.5 rounds to 230.
    inner->addWidget(new TextBodyLarge(QStringLiteral("Bitte das Gerät wieder dem Praxisteam geben."),
                                       {.textAlign = Qt::AlignHCenter,
                                        .color = ThemeHelpers::withAlpha(ThemeHelpers::onPrimary(), qRound(255 * 0.9))}));
    inner->addSpacing(24);
    panel_ = new QuestionnairePinPanel(std::move(submit));
    inner->addWidget(panel_);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 0, 16, 0);
    row->addStretch();
    // With stretch 1 the column takes the width first, up to its maximum of 520, and the rest goes
    // to the two stretches. On a width of 1000 the margins leave 968, so 224 stay free on either
    // side.
    row->addWidget(column, 1);
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addLayout(row);
    layout->addStretch();
}

void QuestionnaireLockView::setBackdrop(QImage backdrop)
{
    backdrop_ = std::move(backdrop);
    update();
}

void QuestionnaireLockView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintLockBackdrop(painter, rect(), backdrop_, 0.45);
}
