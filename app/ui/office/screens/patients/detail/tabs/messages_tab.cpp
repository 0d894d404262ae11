/*
 * Lists a patient's sent e-mails in a painted table and passes a tapped row on to one of two
 * callbacks. The constructor defines the columns once; their cell functions work on rows_, so
 * setValues swaps that vector and tells the table the new row count without touching the columns.
 * The red dot and the choice in tapRow rest on the same isFailedEmailNeedingAction test, so a
 * marked row is one that goes to the correction callback. Rows appear in the order in which
 * setValues receives them.
 */
#include "app/ui/office/screens/patients/detail/tabs/messages_tab.h"

#include <QPainter>
#include <QVBoxLayout>

#include "app/data/services/communication/sent_email_status.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/table/table_header.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace patient_detail {

namespace {

constexpr int kMessageCircle = 32;
constexpr int kMessageIcon = 18;

// The circle with the mail symbol, the red dot of a message that needs action, and the address after it.
void paintRecipient(QPainter& painter, const QRectF& rect, const QString& address, bool needsAction)
{
    // The saved state is restored at the end, so that font, pen and antialiasing set here do not
    // carry over into whatever is painted next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(rect.left(), rect.center().y() - kMessageCircle / 2.0, kMessageCircle, kMessageCircle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeHelpers::primaryColor());
    painter.drawEllipse(circle);
    const QRectF icon(circle.center().x() - kMessageIcon / 2.0, circle.center().y() - kMessageIcon / 2.0, kMessageIcon,
                      kMessageIcon);
    PracticeIcon::paint(painter, icon, Symbols::mail, kMessageIcon, ThemeHelpers::onPrimary());
    if (needsAction) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ThemeHelpers::statusRed());
        // The dot overlaps the circle's upper right edge and sticks out by 1 on both sides: for a
        // circle from 0 to 32 it runs from 23 to 33.
        painter.drawEllipse(QRectF(circle.right() - 9, circle.top() - 1, 10, 10));
    }
    const TextStyle style = ThemeHelpers::bodyMediumOnPrimary();
    painter.setFont(style.font);
    painter.setPen(style.color);
    // The address starts 40 after the left edge, the circle's 32 plus a gap of 8. A cell 200 wide
    // leaves 160 for it; one narrower than 40 gives 0 instead of a negative width.
    const QRectF text(circle.right() + 8, rect.top(), std::max<qreal>(0, rect.right() - circle.right() - 8), rect.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(style.font).elidedText(address, Qt::ElideRight, text.width()));
    painter.restore();
}

} // namespace

QString MessagesTab::patientDisplayName(const Patient& patient)
{
    // Trimming removes the joining space when one name is empty, and leaves nothing when both are,
    // which selects the fallback.
    const QString name = (patient.firstName + u' ' + patient.lastName).trimmed();
    return name.isEmpty() ? u"Unbekannter Patient"_s : name;
}

QString MessagesTab::recipientText(const SentEmail& email)
{
    return email.recipientEmail.isEmpty() ? u"(keine E-Mail)"_s : email.recipientEmail;
}

QString MessagesTab::templateText(const SentEmail& email)
{
    // A missing title and one of blanks alone are treated alike: both fall back to the template's
    // identifier.
    const QString title = email.templateTitle.value_or(QString()).trimmed();
    return title.isEmpty() ? email.templateIdentifier : title;
}

QString MessagesTab::sentText(const SentEmail& email)
{
    // A mail without a sending time shows when it was created.
    return DateTimeFormatting::formattedDateTime(email.sentAt.value_or(email.createdAt));
}

MessagesTab::MessagesTab(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions))
{
    setObjectName(u"MessagesTab"_s);
    using CatalogueCells::over;
    TableColumns columns;
    columns << over(TableColumn{.title = u"E-Mail"_s, .flex = 2}, rows_, [](const SentEmail& email, int) {
        const QString address = recipientText(email);
        const bool needsAction = isFailedEmailNeedingAction(email);
        TableBodyColumn cell;
        cell.flex = 2;
        // The closure runs later, at painting, so it holds its own copies of the address and the
        // flag instead of the email reference.
        cell.custom = TableCellPaint{.paint = [address, needsAction](QPainter& painter, const QRectF& rect, bool) {
                                         paintRecipient(painter, rect, address, needsAction);
                                     },
                                     .width = 4000};
        return cell;
    });
    columns << over(TableColumn{.title = u"Betreff"_s, .flex = 2}, rows_,
                    [](const SentEmail& email, int) { return CatalogueCells::text(email.subject); });
    columns << over(TableColumn{.title = u"Vorlage"_s, .minScreenWidth = 1200}, rows_,
                    [](const SentEmail& email, int) { return CatalogueCells::text(templateText(email)); });
    columns << over(TableColumn{.title = u"Versendet"_s, .minScreenWidth = 900}, rows_,
                    [](const SentEmail& email, int) { return CatalogueCells::text(sentText(email)); });
    columns << over(TableColumn{.title = u"Status"_s}, rows_, [](const SentEmail& email, int) {
        const bool ignored = isSentEmailIgnored(email);
        TableBodyColumn cell;
        // Mind the argument order: the label function takes the recipient before the ignored flag,
        // the colour and tooltip functions take it after.
        cell.custom = TableCellPaint{
            .pill = TableCellPaint::Pill{
                .label = sentEmailStatusLabel(email.status, email.errorMessage, email.recipientEmail, ignored),
                .color = sentEmailStatusColor(email.status, email.errorMessage, ignored, email.recipientEmail),
                .options = {.tooltip = sentEmailStatusTooltip(email.status, email.errorMessage, ignored, email.recipientEmail)}}};
        return cell;
    });
    table_ = new CatalogueTable({.columns = columns,
                                 .onRowTap = [this](int row) { tapRow(row); },
                                 .emptyText = u"Noch keine Nachrichten an diesen Patienten gesendet."_s,
                                 .emptyIcon = Symbols::mail});
    table_->setObjectName(u"MessagesTable"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 0);
    layout->addWidget(table_, 1);
}

void MessagesTab::setValues(std::vector<SentEmail> emails, const Patient& patient)
{
    // The rows must be in place before showRows, because the table is given just a count and the
    // cells fetch their content from rows_.
    rows_ = std::move(emails);
    patientName_ = patientDisplayName(patient);
    table_->showRows(int(rows_.size()), u"Noch keine Nachrichten an diesen Patienten gesendet."_s);
    // Five mails replaced by five others leave the count as it was, so a repaint is requested
    // explicitly.
    table_->update();
}

void MessagesTab::tapRow(int row)
{
    if (row < 0 || row >= int(rows_.size()))
        return;
    // This reference points into rows_ and ends with the next setValues; a callback that needs the
    // mail for longer has to copy it.
    const SentEmail& email = rows_[std::size_t(row)];
    if (isFailedEmailNeedingAction(email)) {
        if (actions_.correct)
            actions_.correct(email);
        // Returns even when no correction callback is set, so such a mail does not open the detail
        // page instead.
        return;
    }
    if (actions_.openDetail)
        actions_.openDetail(email, {.name = patientName_, .email = email.recipientEmail});
}

} // namespace patient_detail
