/*
 * Lists the mails held back for approval under a search field and hands a tapped one to the
 * caller. Filtering happens elsewhere: the caller passes the rows that remain to setRows(), which
 * keeps them in rows_ and tells the table only how many there are. The table then fetches each
 * text through a callback into cellText(), so rows_ is the one source for what is shown, for
 * rowTexts() and for taps.
 */
#include "app/ui/office/screens/communication/pending_appointment_mails_tab.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/data/services/communication/sent_email_status.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kHeldMailsSymbol{0xE8E8};
constexpr int kHeldMailColumns = 5;

} // namespace

PendingAppointmentMailsTab::PendingAppointmentMailsTab(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options))
{
    setObjectName(u"PendingAppointmentMailsTab"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(12);
    column->addWidget(new FieldOutlinedSearch({.controller = options_.search}));

    explanation_ = new QLabel(kExplanation);
    explanation_->setObjectName(u"PendingMailsExplanation"_s);
    explanation_->setWordWrap(true);
    explanation_->setTextFormat(Qt::PlainText);
    const TextStyle style = ThemeHelpers::bodySmall().withColor(ThemeHelpers::onPrimary());
    explanation_->setFont(style.font);
    QPalette palette = explanation_->palette();
    palette.setColor(QPalette::WindowText, style.color);
    explanation_->setPalette(palette);
    column->addWidget(explanation_);

    // The position in specs is the column number that cellText() switches on, so reordering or
    // adding an entry means changing its cases and kHeldMailColumns too.
    struct Spec {
        QString title;
        double flex;
        std::optional<int> minWidth;
    };
    const Spec specs[kHeldMailColumns] = {{u"Patient"_s, 2.0, std::nullopt},
                                      {u"Art"_s, 1.0, std::nullopt},
                                      {u"Betreff"_s, 2.0, std::nullopt},
                                      {u"Termine"_s, 1.0, 900},
                                      {u"Bereit seit"_s, 1.0, 700}};
    TableColumns columns;
    for (int i = 0; i < kHeldMailColumns; ++i) {
        // The callback captures the column number by value and reads rows_ when the table asks, so
        // new rows need no new columns. It also captures this, so the table must not ask once the
        // tab is gone.
        TableColumn tableColumn{.title = specs[i].title, .flex = specs[i].flex, .cell = [this, i](const QModelIndex& index) {
                                    TableBodyColumn cell;
                                    cell.text = cellText(index.row(), i);
                                    return cell;
                                }};
        // Columns without a minimum width keep TableColumn's own default.
        if (specs[i].minWidth)
            tableColumn.minScreenWidth = *specs[i].minWidth;
        columns << tableColumn;
    }
    table_ = new CatalogueTable({.columns = columns,
                                 .onRowTap = [this](int row) { tapRow(row); },
                                 .emptyText = u"Keine Nachrichten warten auf Freigabe."_s,
                                 .emptyIcon = kHeldMailsSymbol});
    table_->setObjectName(u"PendingMailTable"_s);
    column->addWidget(table_, 1);
    // Starts in the empty state, with the explanation hidden until the first rows arrive.
    setRows({});
}

void PendingAppointmentMailsTab::setRows(std::vector<SentEmail> rows)
{
    // The rows must be in place before showRows() announces their count, as the cell callback
    // looks them up by index.
    rows_ = std::move(rows);
    // Blanks alone do not count as a search, so an empty list then reads as "nothing is waiting"
    // rather than "nothing matches".
    const bool searching = options_.search && !options_.search->text().trimmed().isEmpty();
    explanation_->setVisible(!rows_.empty());
    table_->showRows(int(rows_.size()), searching ? u"Keine passenden Nachrichten gefunden."_s
                                                  : u"Keine Nachrichten warten auf Freigabe."_s);
    // A new list can have the same length but other texts, so a repaint is requested in any case.
    table_->update();
}

QString PendingAppointmentMailsTab::cellText(int row, int column) const
{
    // An index outside the current rows gives an empty text instead of reading past the vector.
    if (row < 0 || row >= int(rows_.size()))
        return {};
    const SentEmail& email = rows_[std::size_t(row)];
    switch (column) {
    case 0: return options_.patientName ? options_.patientName(email) : QString();
    case 1: return heldMailKindLabel(email);
    case 2: return email.subject;
    case 3: return heldAppointmentCountLabel(email, options_.clock ? *options_.clock : Clock::system());
    case 4: return DateTimeFormatting::formattedDateTime(email.createdAt.toLocal());
    default: return {};
    }
}

QStringList PendingAppointmentMailsTab::rowTexts(int row) const
{
    QStringList texts;
    for (int i = 0; i < kHeldMailColumns; ++i)
        texts << cellText(row, i);
    return texts;
}

void PendingAppointmentMailsTab::tapRow(int row)
{
    if (row < 0 || row >= int(rows_.size()) || !options_.onOpen)
        return;
    // A copy, because the handler may lead to setRows(), which replaces the vector a reference
    // would point into.
    const SentEmail email = rows_[std::size_t(row)];
    options_.onOpen(email, options_.patientName ? options_.patientName(email) : QString());
}
