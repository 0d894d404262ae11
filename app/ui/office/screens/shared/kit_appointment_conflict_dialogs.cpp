/*
 * Asks the user what to do with appointments caught in a conflict, in three awaitable dialogs, and
 * draws the rows of the one that picks a therapist. The two custom dialogs give showDialog() a
 * build function; their buttons call the close callback, and its value becomes the result of the
 * waiting coroutine. Leaving without a choice gives an empty optional, or false for the
 * confirmation. kitAppointmentConflictFlow() joins these dialogs with two services from the
 * locator and the caller's toasts.
 */
#include "app/ui/office/screens/shared/kit_appointment_conflict_dialogs.h"

#include <memory>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/data/di/service_locator.h"
#include "app/data/entities/therapist_colors.h"
#include "app/data/services/appointmentfinder/therapist_reassignment_service.h"
#include "app/data/services/therapists/therapist_service.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/reactive/first.h"

using namespace Qt::StringLiterals;
namespace texts = appointment_conflict_texts;

QCoro::Task<std::optional<AppointmentConflictAction>> KitAppointmentConflictDialogs::showAppointmentConflictDialog(
    QWidget* context, AppointmentTransferPlan plan, Therapist source, AppointmentConflictCause cause)
{
    const QStringList lines = texts::conflictDialogLines(plan, source, cause);
    const QString mainLabel = texts::transferButtonLabel(plan);
    // Each line as high as its wrapped text at the dialog's width, so no sentence is cut.
    const int width = DialogAlertContent::contentWidth(context && context->window() ? context->window()->width() : 0);
    std::function<QWidget*(DialogClose<AppointmentConflictAction>)> build =
        [lines, mainLabel, width](DialogClose<AppointmentConflictAction> close) -> QWidget* {
            auto* content = new QWidget();
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(8);
            for (const QString& line : lines) {
                auto* text = new TextBodyMedium(line, {.color = ThemeHelpers::onPrimary()}, {}, content);
                // A height can be worked out only for a positive width; otherwise the label keeps
                // its own minimum.
                if (width > 0)
                    text->setMinimumHeight(text->heightForWidth(width));
                column->addWidget(text);
            }
            // Cancelling answers with abort, while the separate close callback at the end answers
            // with an empty optional, so the caller can tell the two apart.
            return new DialogAlertContent(
                {.title = u"Termine betroffen"_s,
                 .content = content,
                 .primaryLabel = mainLabel,
                 .extraActions = {{.label = u"Alle absagen"_s,
                                   .onPressed = [close] { close(AppointmentConflictAction::cancelAll); }},
                                  {.label = u"Ignorieren"_s, .onPressed = [close] { close(AppointmentConflictAction::ignore); }}},
                 .onPrimaryAction = [close] { close(AppointmentConflictAction::transfer); },
                 .onCancel = [close] { close(AppointmentConflictAction::abort); }},
                [close] { close(std::nullopt); });
        };
    QCoro::Task<std::optional<AppointmentConflictAction>> shown = showDialog<AppointmentConflictAction>(context, std::move(build));
    co_return co_await shown;
}

QCoro::Task<std::optional<Therapist>> KitAppointmentConflictDialogs::showTransferTargetDialog(QWidget* context,
                                                                                             Therapist source, int count,
                                                                                             QList<Therapist> candidates)
{
    // Nothing to choose from, so no dialog opens. The calls to first() below rely on this, as they
    // need a list with at least one entry.
    if (candidates.isEmpty())
        co_return std::nullopt;
    const QString text = texts::transferTargetText(source, count);
    std::function<QWidget*(DialogClose<Therapist>)> build = [text, candidates](DialogClose<Therapist> close) -> QWidget* {
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new TextBodyMedium(text, {.color = ThemeHelpers::onPrimary()}, {}, content));
        column->addSpacing(8);
        // Shared between the row callbacks and the primary button, which run after the builder has
        // returned. It starts as the first candidate, matching the row marked at the start, so
        // "Übergeben" works without a tap.
        auto selected = std::make_shared<Therapist>(candidates.first());
        QList<TransferTargetRow*> rows;
        for (const Therapist& candidate : candidates) {
            // Created without a handler, because each handler needs the complete list of rows; the
            // second loop sets them.
            auto* row = new TransferTargetRow(candidate, {}, content);
            rows << row;
            column->addWidget(row);
        }
        for (TransferTargetRow* row : rows) {
            row->setSelected(row == rows.first());
            // A tap stores the row's therapist and then updates every row, which keeps exactly one
            // marked. The captured row pointers belong to widgets parented to the content.
            row->setOnSelect([rows, row, selected] {
                *selected = row->therapist();
                for (TransferTargetRow* other : rows)
                    other->setSelected(other == row);
            });
        }
        return new DialogAlertContent({.title = u"Termine übergeben an…"_s,
                                       .content = content,
                                       .primaryLabel = u"Übergeben"_s,
                                       .onPrimaryAction = [close, selected] { close(*selected); },
                                       .onCancel = [close] { close(std::nullopt); }},
                                      [close] { close(std::nullopt); });
    };
    QCoro::Task<std::optional<Therapist>> shown = showDialog<Therapist>(context, std::move(build));
    co_return co_await shown;
}

QCoro::Task<bool> KitAppointmentConflictDialogs::confirmUnfitTransfer(QWidget* context, QString text)
{
    DialogAlert::Options options{.title = u"Termine passen nicht"_s,
                                 .message = text,
                                 .maxWidth = 380,
                                 .primaryLabel = u"Trotzdem übergeben"_s,
                                 .cancelLabel = u"Abbrechen"_s};
    QCoro::Task<std::optional<bool>> shown = DialogAlert::show(context, std::move(options));
    const std::optional<bool> answer = co_await shown;
    // A dialog closed without an answer counts as a no, so the transfer needs an explicit yes.
    co_return answer.value_or(false);
}

TransferTargetRow::TransferTargetRow(Therapist therapist, std::function<void()> onSelect, QWidget* parent)
    : ClickableSurface(std::move(onSelect), parent), therapist_(std::move(therapist))
{
    setCursor(Qt::PointingHandCursor);
}

void TransferTargetRow::setSelected(bool selected)
{
    // Skips the repaint when nothing changes; one tap calls this on every row, though at most two
    // of them differ.
    if (selected == selected_)
        return;
    selected_ = selected;
    update();
}

QSize TransferTargetRow::sizeHint() const
{
    // The height follows the font, with 16 pixels added: a font 17 pixels high gives a row of 33.
    return {320, fontMetrics().height() + 16};
}

void TransferTargetRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    // Painted first so that the tint lies beneath dot, name and mark.
    if (selected_) {
        // The dialog card is the primary colour itself, so the selection tints with its foreground.
        QColor fill = ThemeHelpers::onPrimary();
        fill.setAlphaF(0.1);
        QPainterPath path;
        path.addRoundedRect(area, 16, 16);
        painter.fillPath(path, fill);
    }
    const qreal middle = area.center().y();
    painter.setPen(Qt::NoPen);
    // The remainder keeps the index below ten, so a stored colour of 13 uses index 3.
    painter.setBrush(therapistColors(therapist_.color % 10));
    // Radius 7 around x = 15, so the dot covers 8 to 22.
    painter.drawEllipse(QPointF(8 + 7, middle), 7, 7);
    painter.setPen(ThemeHelpers::onPrimary());
    // Trimming removes the stray blank when either name is empty.
    const QString name = (therapist_.firstName + u' ' + therapist_.lastName).trimmed();
    // Starts 8 pixels after the dot, at x = 30, and leaves 32 on the right for the mark. In a row
    // 320 wide the name gets 258 pixels, up to 288, and the ring around x = 303 begins at about
    // 294.
    const QRectF textArea(8 + 14 + 8, 0, area.width() - 30 - 32, area.height());
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft, name);
    // The radio mark: a ring, filled in its middle when selected.
    const QPointF mark(area.right() - 8 - 9, middle);
    // The brush still holds the therapist's colour from the dot and would fill the ring.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ThemeHelpers::onPrimary(), 2));
    painter.drawEllipse(mark, 8, 8);
    if (selected_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ThemeHelpers::onPrimary());
        painter.drawEllipse(mark, 4.5, 4.5);
    }
}

AppointmentConflictFlow kitAppointmentConflictFlow(ServiceLocator& locator, std::shared_ptr<ToastService> toasts)
{
    // The callback below captures this pointer, so the service lives at least as long as the flow
    // holds the callback.
    const std::shared_ptr<TherapistService> therapists = locator.getShared<TherapistService>();
    return AppointmentConflictFlow{
        .reassignment = locator.getShared<TherapistReassignmentService>(),
        .therapists = [therapists]() -> QCoro::Task<std::vector<TherapistWithDetails>> {
            // Takes one value from the observed list, so each call gives a single snapshot made
            // when the flow asks, not when it was built.
            return first(therapists->observeTherapistsWithDetails());
        },
        .dialogs = std::make_shared<KitAppointmentConflictDialogs>(),
        .toasts = std::move(toasts),
    };
}
