/*
 * Puts the patient record's questions to the user as dialogs and hands the answers back to the
 * awaiting caller. Each question is a coroutine that waits until its dialog closes. Where a dialog
 * can close without an answer, the result is the harmless one: cancel, no candidate, or no
 * discard. The class keeps no state between calls; what a dialog needs lives in its coroutine and
 * in the closures given to the buttons.
 */
#include "app/ui/office/screens/patients/detail/patient_detail_prompts.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QVBoxLayout>

#include "app/ui/office/screens/patients/detail/merge_patient_dialog.h"
#include "app/ui/office/screens/shared/form_link_dialog.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

using Action = CreatePrescriptionAnswer::Action;

class KitPatientDetailPrompts final : public PatientDetailPrompts {
public:
    QCoro::Task<CreatePrescriptionAnswer> createPrescriptionAfterCreate(QWidget* context,
                                                                        CreatePrescriptionQuestion question) override
    {
        // Shared between the dialog's input field and the confirm closure, which reads the text
        // back when the button is pressed. It starts as the offered count, "10" by default.
        auto count = std::make_shared<QString>(QString::number(question.defaultCount));
        const std::optional<CreatePrescriptionAnswer> answer = co_await showDialog<CreatePrescriptionAnswer>(
            context, [&](DialogClose<CreatePrescriptionAnswer> close) -> QWidget* {
                auto* content = new QWidget;
                auto* layout = new QVBoxLayout(content);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(new TextBodySmall(u"Rezepttyp"_s, {}, std::nullopt, content));
                auto* types = new QComboBox(content);
                types->setAccessibleName(u"Rezepttyp"_s);
                // The same white pill as the count field below.
                types->setFont(ThemeHelpers::bodyMedium().font);
                // The style sheet's 24px radius is half of this height, which makes the ends
                // round. Change the two together.
                types->setMinimumHeight(48);
                types->setStyleSheet(u"QComboBox { background-color: %1; color: %2; border: none; border-radius: 24px;"
                                     u" padding: 0px 16px; } QComboBox::drop-down { border: none; width: 32px; }"_s
                                         .arg(ThemeHelpers::white().name(QColor::HexArgb),
                                              ThemeHelpers::black().name(QColor::HexArgb)));
                QPalette typesPalette = types->palette();
                typesPalette.setColor(QPalette::ButtonText, ThemeHelpers::black());
                types->setPalette(typesPalette);
                // Items are added in the order of question.types, so a row number is also an index
                // into that list; chosenType relies on this. Sorting or filtering the box would
                // break it.
                for (AppointmentType type : question.types)
                    types->addItem(label(type), int(type));
                // indexOf gives -1 for a preselected type that is not on offer, and max turns that
                // into 0, the first entry. A type found at 2 selects row 2.
                types->setCurrentIndex(std::max<qsizetype>(0, question.types.indexOf(question.preselected)));
                layout->addWidget(types);
                // An empty list leaves the box without a current row, index -1, and the answer
                // falls back to the preselected type.
                const auto chosenType = [types, question] {
                    const int at = types->currentIndex();
                    return at >= 0 && at < question.types.size() ? question.types[at] : question.preselected;
                };
                DialogAlert::Options options;
                options.title = u"Rezept erstellen?"_s;
                options.message = u"Wie viele Termine hat das Rezept des Patienten? Die weiteren Details werden später "
                                  u"per Scan ergänzt."_s;
                options.maxWidth = question.width;
                options.inputController = count;
                options.inputLabel = u"Anzahl Termine"_s;
                options.numericInput = true;
                options.content = content;
                options.primaryLabel = u"Rezept erstellen"_s;
                options.extraLabel = u"Termine ohne Rezept"_s;
                options.cancelLabel = u"Abbrechen"_s;
                // " 12 " gives 12, while an empty or non-numeric text gives no count but still
                // answers createPrescription, so the caller must handle a missing count. There is
                // no range check here: "0" is passed on as 0.
                options.onConfirm = [close, count, chosenType] {
                    bool ok = false;
                    const int typed = count->trimmed().toInt(&ok);
                    close(CreatePrescriptionAnswer{Action::createPrescription,
                                                   ok ? std::optional<int>(typed) : std::nullopt, chosenType()});
                };
                // The typed count is dropped on this way out, but the chosen type still counts.
                options.onExtra = [close, chosenType] {
                    close(CreatePrescriptionAnswer{Action::withoutPrescription, std::nullopt, chosenType()});
                };
                // The alert's own yes or no is ignored, since the two buttons above answer for
                // themselves. A default answer means cancel.
                return new DialogAlert(std::move(options), [close](std::optional<bool>) {
                    close(CreatePrescriptionAnswer{});
                });
            });
        // A dialog that ended without calling `close` is treated as cancelled too.
        co_return answer.value_or(CreatePrescriptionAnswer{});
    }

    QCoro::Task<std::optional<qint64>> chooseMergeCandidate(QWidget* context, Patient open,
                                                            std::vector<Patient> candidates) override
    {
        co_return co_await showMergePatientDialog(context, std::move(open), std::move(candidates));
    }

    QCoro::Task<bool> confirmDiscard(QWidget* context, std::function<void()> onDiscard) override
    {
        const std::optional<bool> answer = co_await DialogDiscardChanges::show(context, std::move(onDiscard));
        // Only an explicit yes is true; closing the dialog without an answer keeps the changes.
        co_return answer.value_or(false);
    }

    // The same link dialog as on the appointment page.
    QCoro::Task<bool> showFormLink(QWidget* context, QString url) override
    {
        QCoro::Task<bool> shown = showFormLinkDialog(context, std::move(url));
        co_return co_await std::move(shown);
    }

    void copyToClipboard(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
};

} // namespace

std::shared_ptr<PatientDetailPrompts> kitPatientDetailPrompts()
{
    return std::make_shared<KitPatientDetailPrompts>();
}
