/*
 * Builds the "Verwaltung" section and two light hint cards shown around a prescription. Pressing
 * "Rezept löschen" runs a coroutine: the billed and appointment flags pick the question, the ask
 * callback puts it to the user, the remove callback deletes, and the deleted callback reports
 * success. The widget may be destroyed while that coroutine is suspended, so it works on copies
 * and on a token of alive_, which the destructor expires. The hint cards are plain widgets, filled
 * once in their constructors and framed by one shared helper.
 */
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_admin.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/office/screens/shared/history/record_history_button.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/controls/wrap_box.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kAdminSectionSymbol{0xE8B9};
constexpr Symbol kDeleteSymbol{0xE872};
constexpr Symbol kNewPrescriptionSymbol{0xE873};

// Installs the outer layout on `self`, so the caller must not have given it one already. The body
// ends up in a light card that fills `self` without margins.
Section* hintCard(QWidget* self, QWidget* body, const QString& title, std::optional<QString> subtitle = std::nullopt)
{
    auto* layout = new QVBoxLayout(self);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new Section(body, {.title = title, .padding = QMargins(16, 16, 16, 16), .dark = false,
                                    .icon = kNewPrescriptionSymbol, .subtitle = std::move(subtitle)});
    layout->addWidget(card);
    return card;
}

} // namespace

PrescriptionConfirmQuestion deletePrescriptionQuestion(bool billed, bool hasAppointments)
{
    // Billed is tested first and wins over linked appointments: with both flags true the user gets
    // the notice about the invoice, not the question about moving appointments. Its empty cancel
    // label turns the question into a mere notice.
    if (billed)
        return {.title = u"Rezept ist abgerechnet"_s,
                .message = u"Zu diesem Rezept gibt es bereits eine gestellte Rechnung. Solange sie besteht, lässt sich "
                           u"das Rezept nicht löschen — die Rechnung würde sonst auf ein Rezept verweisen, das es nicht "
                           u"mehr gibt."_s,
                .confirmLabel = u"Verstanden"_s,
                .cancelLabel = QString(),
                .width = 380};
    if (hasAppointments)
        return {.title = u"Soll das Rezept wirklich gelöscht werden?"_s,
                .message = u"Termine, die dem Rezept zugewiesen sind, werden in den Bereich „Termine ohne Rezept“ "
                           u"verschoben."_s,
                .confirmLabel = u"Löschen"_s,
                .cancelLabel = u"Abbrechen"_s,
                .width = 380};
    return {.title = u"Rezept löschen?"_s,
            .message = u"Dieses Rezept hat keine zugewiesenen Termine und kann direkt gelöscht werden."_s,
            .confirmLabel = u"Löschen"_s,
            .cancelLabel = u"Abbrechen"_s,
            .width = 380};
}

// Without an id there is no record whose history could be shown, so the row holds the delete
// button alone. The body reads callbacks_ and not the parameter `callbacks`, which has been moved
// from by then.
PrescriptionAdmin::PrescriptionAdmin(std::optional<qint64> prescriptionId, bool billed, bool hasAppointments,
                                     Callbacks callbacks, QWidget* parent)
    : QWidget(parent), billed_(billed), hasAppointments_(hasAppointments), callbacks_(std::move(callbacks))
{
    setObjectName(u"PrescriptionAdmin"_s);
    QList<QWidget*> children;
    if (prescriptionId)
        children << new RecordHistoryButton({.tableName = u"prescription"_s,
                                             .recordId = *prescriptionId,
                                             .canViewHistory = callbacks_.canViewHistory,
                                             .open = callbacks_.openHistory});
    // A press handler cannot await, so the coroutine is started through detach. The token is
    // tested before `this` is touched.
    auto* remove = new ButtonOutlined(u"Rezept löschen"_s, {.onPressed =
                                                                 [this, alive = alive_.token()] {
                                                                     if (alive)
                                                                         detach(pressDelete());
                                                                 },
                                                             .icon = kDeleteSymbol});
    remove->setObjectName(u"Rezept löschen"_s);
    children << remove;
    auto* body = new QWidget;
    auto* layout = new QHBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    // Equal stretches on both sides keep the wrapping row of buttons centred.
    layout->addStretch(1);
    layout->addWidget(new WrapBox(children, 12, 12));
    layout->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new Section(body, {.title = u"Verwaltung"_s, .padding = QMargins(16, 16, 16, 16),
                                        .icon = kAdminSectionSymbol}));
}

PrescriptionAdmin::~PrescriptionAdmin()
{
    // This runs before the members and the child widgets are destroyed, so a pressDelete() still
    // suspended finds its token expired when it resumes.
    alive_.expire();
}

// Asks, deletes, then reports, and stops quietly at the first step that is refused, fails or has
// no callback. Without `ask` nothing is deleted, because there is no way to get a confirmation.
QCoro::Task<void> PrescriptionAdmin::pressDelete()
{
    // Everything needed after the first co_await is copied into the coroutine here: the token, the
    // billed flag and the callbacks. Reading billed_ or callbacks_ after a suspension could touch
    // a destroyed widget.
    const LifeGuard::Token alive = alive_.token();
    const bool billed = billed_;
    const PrescriptionConfirmQuestion question = deletePrescriptionQuestion(billed, hasAppointments_);
    auto ask = callbacks_.ask;
    auto remove = callbacks_.remove;
    auto deleted = callbacks_.deleted;
    if (!ask)
        co_return;
    // This is the last use of `this`; from the next line on the code works with its local copies.
    QCoro::Task<bool> asking = ask(this, question);
    const bool confirmed = co_await asking;
    // A billed prescription only informs: its answer never deletes.
    if (billed || !confirmed || !remove)
        co_return;
    // The token is not tested before this step: once confirmed, the delete runs even if the widget
    // has gone in the meantime.
    QCoro::Task<bool> removing = remove();
    const bool removed = co_await removing;
    // `deleted` needs both a successful delete and a living widget. If the user leaves while
    // remove() is running, the prescription is still deleted but this callback is skipped.
    if (removed && alive && deleted)
        deleted();
}

// `scan` matters just for the variant that is not prefilled; with prefilled data it is ignored, as
// the scan has already happened.
NewPrescriptionHintSection::NewPrescriptionHintSection(std::function<void()> scan, bool prefilled, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"NewPrescriptionHintSection"_s);
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    if (prefilled) {
        rows->addWidget(new TextTitleSmall(u"Daten vorausgefüllt"_s, TextOptions{.dark = true}));
        rows->addWidget(new TextBodyMedium(
            u"Die Daten wurden aus dem gescannten Rezept übernommen — bitte kurz prüfen und speichern."_s,
            TextOptions{.dark = true}));
    } else {
        rows->addWidget(new TextTitleSmall(u"Anzahl Termine genügt"_s, TextOptions{.dark = true}));
        rows->addWidget(new TextBodyMedium(
            u"Es reicht, erst einmal die Anzahl der Termine festzulegen. Die restlichen Daten werden gescannt, wenn der "
            u"Patient mit seinem Rezept in der Praxis erscheint. Ist der Patient schon da, kannst du das Rezept direkt "
            u"scannen."_s,
            TextOptions{.dark = true}));
        // Scanning comes with the capture road; until then the button is left out.
        if (scan) {
            rows->addSpacing(8);
            // `scan` is moved into the button, so the test for an empty function has to come
            // before. The left alignment keeps the button at its own width instead of stretching
            // it across the card.
            rows->addWidget(new ButtonPrimary(u"Rezept jetzt scannen"_s, {.onPressed = std::move(scan)}), 0,
                            Qt::AlignLeft);
        }
    }
    hintCard(this, body, u"Neues Rezept"_s);
}

// The name goes in front unchanged and the sentence brings its own leading space, so an empty name
// gives a text that starts with a space.
QString NoActivePrescriptionSection::textFor(const QString& patientName)
{
    return patientName
           + u" hat kein aktives Rezept, ein neues Rezept wird angelegt. Du musst dafür nur die Anzahl der Termine "
             u"eingeben — die anderen Daten können gescannt werden, wenn der Patient sein Rezept mitbringt. Alternativ "
             u"kannst du auch einen Termin ohne Rezept erstellen."_s;
}

NoActivePrescriptionSection::NoActivePrescriptionSection(const QString& patientName, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"NoActivePrescriptionSection"_s);
    // The body is a single text, so it goes into the card directly and needs no column of rows.
    auto* body = new TextBodyMedium(textFor(patientName), TextOptions{.dark = true});
    hintCard(this, body, u"Kein aktives Rezept"_s, u"Rezept erstellen"_s);
}
