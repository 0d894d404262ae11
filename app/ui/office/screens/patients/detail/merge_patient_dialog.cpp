/*
 * Lets the user pick which duplicate record is to go into the open patient. showMergePatientDialog
 * fills a DialogAlert with one MergeCandidateRow per candidate; a row's click travels through its
 * chosen signal into the dialog's close callback, and that value becomes the coroutine's result.
 * Nothing is merged here, the caller only receives an id or nothing. The two free helpers work out
 * a row's detail line and its birth-date warning from the patient data alone.
 */
#include "app/ui/office/screens/patients/detail/merge_patient_dialog.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kPersonSymbol{0xE7FD};
constexpr Symbol kMergeSymbol{0xE252};
constexpr Symbol kWarningSymbol{0xE002};

} // namespace

QString mergeCandidateDetails(const Patient& patient)
{
    QStringList parts;
    if (patient.birthDate)
        parts << DateTimeFormatting::formattedDate(*patient.birthDate);
    // Trimmed before the test, so a phone number of only blanks leaves no empty slot between two
    // separators.
    for (const std::optional<QString>& text : {patient.phoneNumber, patient.city, patient.email}) {
        const QString trimmed = text.value_or(QString()).trimmed();
        if (!trimmed.isEmpty())
            parts << trimmed;
    }
    return parts.isEmpty() ? u"keine weiteren Angaben"_s : parts.join(u" · "_s);
}

bool birthDatesDiffer(const Patient& a, const Patient& b)
{
    // A missing date counts as no difference, so an incomplete duplicate gets no warning.
    if (!a.birthDate || !b.birthDate)
        return false;
    // Compared as local calendar days: 00:00 and 12:00 on the same day count as equal.
    return a.birthDate->toLocal().toQDate() != b.birthDate->toLocal().toQDate();
}

// A candidate without an id is held as 0, and a click would report that 0, so pass stored patients
// only. The warning is worked out once here and does not follow later changes.
MergeCandidateRow::MergeCandidateRow(const Patient& open, const Patient& candidate, QWidget* parent)
    : ClickableSurface(parent), candidateId_(candidate.id.value_or(0)), warning_(birthDatesDiffer(open, candidate))
{
    setOnClick([this] { emit chosen(candidateId_); });
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addWidget(new IconM(kPersonSymbol, std::nullopt, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The trim drops the joining blank when one of the two names is empty.
    texts->addWidget(new TextBodyLarge((candidate.firstName + u' ' + candidate.lastName).trimmed(), {.dark = true}, this));
    texts->addWidget(new TextBodySmall(mergeCandidateDetails(candidate), {.dark = true}, std::nullopt, this));
    if (warning_) {
        auto* warning = new QHBoxLayout;
        warning->setSpacing(4);
        warning->addWidget(new IconM(kWarningSymbol, ThemeHelpers::statusRed(), this));
        warning->addWidget(new TextBodySmall(u"anderes Geburtsdatum"_s, {.color = ThemeHelpers::statusRed()}, std::nullopt, this));
        warning->addStretch();
        texts->addLayout(warning);
    }
    layout->addLayout(texts, 1);
    layout->addWidget(new IconM(kMergeSymbol, std::nullopt, this));
}

// The base class is not called, so this tint is all the row paints itself; icons and texts are
// child widgets and draw on top of it.
void MergeCandidateRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(path, ThemeHelpers::withAlpha(ThemeHelpers::primaryColor(), 24));
}

QCoro::Task<std::optional<qint64>> showMergePatientDialog(QWidget* context, Patient open, std::vector<Patient> candidates)
{
    const QString name = open.formattedName();
    // The builder borrows name, open and candidates by reference. They live in this coroutine's
    // frame, which stays until the dialog has answered.
    co_return co_await showDialog<qint64>(context, [&](DialogClose<qint64> close) -> QWidget* {
        DialogAlert::Options options;
        options.title = u"Patienten zusammenführen"_s;
        options.primaryIcon = Symbols::check;
        options.primaryLabel = u"OK"_s;
        if (candidates.empty()) {
            options.message = u"Es gibt keinen weiteren Patienten mit dem Namen „"_s + name + u"“."_s;
            // With nothing to choose from, OK is left as the only labelled button.
            options.cancelLabel.clear();
        } else {
            options.message = u"Welcher doppelt angelegte Patient soll in „"_s + name
                              + u"“ zusammengeführt werden? Alle Termine, Rezepte, Rechnungen, Beschwerden usw. "
                                u"werden übernommen, das Duplikat wird gelöscht. Angaben, die hier noch fehlen, werden "
                                u"aus dem Duplikat ergänzt — was schon dasteht, bleibt."_s;
            auto* rows = new QWidget;
            auto* layout = new QVBoxLayout(rows);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(8);
            for (const Patient& candidate : candidates) {
                auto* row = new MergeCandidateRow(open, candidate, rows);
                // The row is also the context object, so the connection ends with it. close is
                // copied, because the builder has returned long before a click.
                QObject::connect(row, &MergeCandidateRow::chosen, row, [close](qint64 id) { close(id); });
                layout->addWidget(row);
            }
            options.content = rows;
        }
        // Both buttons close without a choice.
        return new DialogAlert(std::move(options), [close](std::optional<bool>) { close(std::nullopt); });
    });
}
