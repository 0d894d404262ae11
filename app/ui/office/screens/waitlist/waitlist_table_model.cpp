/*
 * Turns the view model's state into finished table rows and paints them. refresh() resolves names,
 * availability text, pill and dot once per entry; data() then only hands out these stored values,
 * and the delegate fetches them by role while painting. Nothing here subscribes to the view model,
 * so the rows show the state and the time of the last refresh() until it is called again.
 */
#include "app/ui/office/screens/waitlist/waitlist_table_model.h"

#include <QPainter>
#include <QPainterPath>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/icons/symbol.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kDeleteIcon{0xE872};
// Same RGB as the pill waitlistPill gives an expired entry, though here it marks a matched one.
const QColor kDotColor(0xC3, 0x4A, 0x36);

} // namespace

WaitlistTableModel::WaitlistTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// Rebuilds every row inside a model reset, which also drops the view's selection and makes
// existing indexes invalid. Row order is the order of state().entries, already sorted by the view
// model.
void WaitlistTableModel::refresh(const WaitlistViewModel& viewModel)
{
    beginResetModel();
    rows_.clear();
    const Clock& clock = viewModel.clock();
    for (const WaitlistEntry& entry : viewModel.state().entries) {
        Row row;
        row.entry = entry;
        const std::optional<Patient> patient = viewModel.patientById(entry.patientId);
        // The neutral word stands in while the patient list has not arrived or no longer holds
        // this patient.
        row.patient = patient ? patient->formattedName() : u"Patient"_s;
        if (entry.isHighUrgency())
            row.patient += u"  •  Dringend"_s;
        // Collecting the parts first keeps the separator out when one is missing: text "Mo ab 14
        // Uhr" and a therapist give "Mo ab 14 Uhr  ·  bei <Name>", the therapist alone gives "bei
        // <Name>".
        QStringList parts;
        const QString text = entry.availabilityText.trimmed();
        if (!text.isEmpty())
            parts << text;
        if (const std::optional<Therapist> therapist = viewModel.therapistById(entry.preferredTherapistId))
            parts << u"bei "_s + therapist->formattedName();
        row.availability = parts.join(u"  ·  "_s);
        const bool matched = viewModel.isMatched(entry.id);
        row.pill = waitlistPill(entry, matched, clock);
        // Expiry outranks a match here just as in waitlistPill, so a row labelled "Kein Termin"
        // does not carry the dot.
        row.dot = matched && !entry.isExpired(clock);
        rows_.push_back(std::move(row));
    }
    endResetModel();
}

// The pointer goes into rows_ and is dead after the next refresh(); copy the entry before anything
// that may trigger one, such as an await.
const WaitlistEntry* WaitlistTableModel::entryAt(int row) const
{
    if (row < 0 || row >= int(rows_.size()))
        return nullptr;
    return &rows_[std::size_t(row)].entry;
}

int WaitlistTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a cell, and cells in a flat table have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int WaitlistTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant WaitlistTableModel::data(const QModelIndex& index, int role) const
{
    // Only the row is checked against the data; a column outside the enum ends in the default
    // branches.
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const Row& row = rows_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case patientColumn:
            return row.patient;
        case availabilityColumn:
            return row.availability;
        case statusColumn:
            return row.pill.label;
        default:
            return {};
        }
    case Qt::ToolTipRole:
        if (index.column() == statusColumn)
            return row.pill.tooltip;
        if (index.column() == editColumn)
            return u"Bearbeiten"_s;
        if (index.column() == deleteColumn)
            return u"Löschen"_s;
        return {};
    case DotRole:
        return index.column() == patientColumn && row.dot;
    case PillColorRole:
        // Answers for the whole row, whatever the column; the delegate asks from the status cell.
        return row.pill.color;
    default:
        return {};
    }
}

QVariant WaitlistTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case patientColumn:
        return u"Patient"_s;
    case availabilityColumn:
        return u"Verfügbarkeit"_s;
    case statusColumn:
        return u"Status"_s;
    default:
        // The two icon columns get an empty heading instead of the section number the base class
        // would supply.
        return QString();
    }
}

// Draws the cell completely without calling the base class, so selection, hover and focus leave no
// mark. The painter is shared between cells, hence the save and restore around it.
void WaitlistRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(8, 0, -8, 0);
    const TextStyle body = ThemeHelpers::bodyMediumOnPrimary();
    painter->setFont(body.font);
    painter->setPen(body.color);
    switch (index.column()) {
    case WaitlistTableModel::patientColumn: {
        int x = r.left();
        if (index.data(WaitlistTableModel::DotRole).toBool()) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(kDotColor);
            painter->drawEllipse(QPointF(x + 4, r.center().y() + 0.5), 4, 4);
            painter->setPen(body.color);
            // The dot is 8 wide and the text moves 14, leaving a gap of 6: in a cell starting at 0
            // the dot spans 8 to 16 and the text begins at 22.
            x += 14;
        }
        const QRect text(x, r.top(), r.right() - x, r.height());
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                          painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        break;
    }
    case WaitlistTableModel::availabilityColumn:
        painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft,
                          painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, r.width()));
        break;
    case WaitlistTableModel::statusColumn: {
        const QString label = index.data().toString();
        const TextStyle small = ThemeHelpers::bodySmall();
        painter->setFont(small.font);
        // Measured after the small font is set, otherwise the width would belong to the body font.
        // The 20 gives 10 of padding per side: a 40 wide label makes a 60 wide pill.
        const int width = painter->fontMetrics().horizontalAdvance(label) + 20;
        const QRectF pill(r.left(), r.center().y() - 12, width, 24);
        painter->setPen(Qt::NoPen);
        painter->setBrush(index.data(WaitlistTableModel::PillColorRole).value<QColor>());
        painter->drawRoundedRect(pill, 12, 12);
        painter->setPen(ThemeHelpers::white());
        painter->drawText(pill, Qt::AlignCenter, label);
        break;
    }
    case WaitlistTableModel::editColumn:
    case WaitlistTableModel::deleteColumn: {
        const Symbol symbol = index.column() == WaitlistTableModel::editColumn ? Symbols::edit : kDeleteIcon;
        painter->setFont(ThemeHelpers::symbolFont(symbol.style, 20));
        painter->drawText(r, Qt::AlignCenter, QString::fromUcs4(&symbol.codePoint, 1));
        break;
    }
    default:
        break;
    }
    // The divider under each row.
    painter->setPen(ThemeHelpers::withAlpha(body.color, 40));
    // Uses option.rect without the side padding, so the segments of neighbouring cells join into
    // one line.
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}

QSize WaitlistRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return {QStyledItemDelegate::sizeHint(option, index).width(), 48};
}
