/*
 * Lists the patient's other prescriptions in a table and opens one when its row is clicked. The
 * card's key is constant, so new data does not come in through buildSection(), which only sets up
 * an empty table, but through refreshLive(). That method turns the view model's prescriptions into
 * rows of finished texts, hands them to the model if they differ from the ones shown, and adjusts
 * column visibility and height. The delegate paints the cells from the model's roles, and a click
 * leads through openRow() to the context's navigation callback.
 */
#include "app/ui/office/screens/patients/detail/prescriptiondetail/patient_prescription_history_section.h"

#include <QHeaderView>
#include <QSet>
#include <QPainter>
#include <QVBoxLayout>

#include "app/data/entities/appointment_type.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_view_model.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kHistoryCardSymbol{0xE889};
constexpr int kTypeColumnFromWidth = 800;

// The rows and the decision about the type column both start from this list, so the column
// reflects exactly the prescriptions that are listed.
std::vector<PrescriptionWithDetails> historyOthers(const PrescriptionDetailViewModel& vm)
{
    return vm.otherPatientPrescriptions();
}

} // namespace

// --- Model ---

std::vector<PrescriptionHistoryRow> PrescriptionHistoryModel::rowsFor(const std::vector<PrescriptionWithDetails>& others,
                                                                      const std::vector<PrescriptionWithDetails>& all,
                                                                      const std::vector<Invoice>& invoices,
                                                                      const DateTime& now)
{
    // Yields exactly one row per entry of `others`. The full list `all` does not add rows; it is
    // only passed on for working out the status.
    std::vector<PrescriptionHistoryRow> rows;
    for (const PrescriptionWithDetails& entry : others) {
        PrescriptionHistoryRow row;
        row.prescription = entry;
        const Prescription& p = entry.prescription;
        row.date = p.date ? DateTimeFormatting::formattedDate(*p.date) : u"Rezept ohne Datum"_s;
        row.therapyType = label(appointmentTypeFromValue(p.therapyType));
        // Counts active appointments only. With 4 of them the text is "4", and with a prescribed
        // number of 10 it is "4 von 10". The cast makes the count signed for the comparison below.
        const qint64 active = qint64(entry.activeAppointments().size());
        row.appointments = QString::number(active);
        if (p.numberOfAppointments)
            row.appointments += u" von "_s + QString::number(*p.numberOfAppointments);
        // An orphan keeps an empty status and the flag at false, so its status cell shows neither
        // a pill nor a tooltip.
        if (!p.isOrphan()) {
            row.status = resolvePrescriptionStatus(all, invoices, entry, now);
            // True when fewer appointments are active than prescribed: 4 of 6 gives true, 6 of 6
            // false. A missing number counts as 0 and therefore gives false.
            row.hasUnplannedAppointments = p.numberOfAppointments.value_or(0) > active;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Compares the converted types and not the stored values, so different stored values that convert
// to the same type count once. An empty list or a single prescription gives false.
bool PrescriptionHistoryModel::mixesTherapyTypes(const std::vector<PrescriptionWithDetails>& others)
{
    QSet<int> types;
    for (const PrescriptionWithDetails& entry : others)
        types.insert(int(appointmentTypeFromValue(entry.prescription.therapyType)));
    return types.size() > 1;
}

// Replaces everything with a model reset, after which indexes taken earlier are no longer valid.
// The swap has to stay between the begin and end calls, so that attached views learn of it.
void PrescriptionHistoryModel::setRows(std::vector<PrescriptionHistoryRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// A valid parent means a question about the children of a cell. The table is flat, so the answer
// is 0 here and in columnCount().
int PrescriptionHistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int PrescriptionHistoryModel::columnCount(const QModelIndex& parent) const
{
    // Has to match the number of values in Column; a further column also needs its case in data()
    // and headerData().
    return parent.isValid() ? 0 : 4;
}

QVariant PrescriptionHistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const PrescriptionHistoryRow& row = rows_[std::size_t(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case dateColumn: return row.date;
        case typeColumn: return row.therapyType;
        case appointmentsColumn: return row.appointments;
        case statusColumn: return row.status ? label(*row.status) : QString();
        }
    }
    // The status travels as an int and the delegate turns it back into the enum. Rows without a
    // status fall through to an invalid QVariant, which is how the delegate recognises them.
    if (role == StatusRole && index.column() == statusColumn && row.status)
        return int(*row.status);
    if (role == Qt::ToolTipRole && index.column() == statusColumn && row.status)
        return badgeTooltip(*row.status, row.hasUnplannedAppointments);
    return {};
}

QVariant PrescriptionHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case dateColumn: return u"Rezept vom"_s;
    case typeColumn: return u"Rezepttyp"_s;
    case appointmentsColumn: return u"Termine"_s;
    case statusColumn: return u"Status"_s;
    }
    return {};
}

// --- Delegate ---

void PrescriptionHistoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    // The view uses the same painter for one cell after another, so pen, font and render hint are
    // restored at the end. The base class's paint() is not called: divider, text and pill are all
    // that is drawn.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor divider = ThemeHelpers::onPrimary();
    // 40 of 255 is about 16 percent opacity. Each cell draws its own piece along its bottom edge,
    // and together the pieces form one line across the row.
    divider.setAlpha(40);
    painter->setPen(divider);
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    if (index.column() == PrescriptionHistoryModel::statusColumn) {
        const QVariant status = index.data(PrescriptionHistoryModel::StatusRole);
        if (status.isValid()) {
            const auto value = PrescriptionStatus(status.toInt());
            const QString text = label(value);
            const QSizeF size = StatusPill::paintedSize(text);
            // Sets the pill 4 pixels in from the left and centres it vertically: in a cell from y
            // 0 to 43 the centre is 21, so a pill 20 high starts at 11.
            StatusPill::paint(*painter, QPointF(option.rect.left() + 4, option.rect.center().y() - size.height() / 2), text,
                              badgeColor(value));
        }
    } else {
        painter->setPen(ThemeHelpers::onPrimary());
        painter->setFont(option.font);
        // The text keeps 4 pixels free on both sides, hence the 8 taken off the width for eliding:
        // a cell 120 wide leaves 112. Both numbers have to change together.
        painter->drawText(option.rect.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, option.rect.width() - 8));
    }
    painter->restore();
}

QSize PrescriptionHistoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return {QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight};
}

// --- Card ---

PatientPrescriptionHistorySection::PatientPrescriptionHistorySection(PrescriptionDetailViewModel& viewModel,
                                                                     PrescriptionCardContext context, QWidget* parent)
    : PrescriptionCard(viewModel, std::move(context), parent)
{
    setObjectName(u"PatientPrescriptionHistorySection"_s);
}

// Both conditions must hold: at 799 the column stays hidden even with mixed types, at 800 it
// appears if the types differ. Without a width callback 1400 is assumed, so the types alone
// decide.
bool PatientPrescriptionHistorySection::showsTypeColumn() const
{
    const int width = context().screenWidth ? context().screenWidth() : 1400;
    return width >= kTypeColumnFromWidth && PrescriptionHistoryModel::mixesTherapyTypes(historyOthers(viewModel()));
}

// The same in every state, since mode, width and data are all dealt with outside buildSection().
QString PatientPrescriptionHistorySection::key() const
{
    return u"history"_s;
}

Section* PatientPrescriptionHistorySection::buildSection()
{
    // The new model starts empty. If the text of the previous rows were kept, refreshLive() would
    // find nothing changed and leave the new table blank.
    shownRows_.clear();
    auto* body = new QWidget;
    auto* rows = prescription_cards::rowsOf(body, 0);
    // setModel() and setItemDelegate() do not take ownership, so the model is given the body as
    // parent and the delegate the table; both are deleted along with the widgets.
    model_ = new PrescriptionHistoryModel(body);
    table_ = new QTableView;
    table_->setObjectName(u"PrescriptionHistoryTable"_s);
    table_->setModel(model_);
    table_->setItemDelegate(new PrescriptionHistoryDelegate(table_));
    table_->verticalHeader()->hide();
    table_->setShowGrid(false);
    table_->setFrameShape(QFrame::NoFrame);
    // Selection, editing and keyboard focus are switched off, but the view still emits clicked(),
    // which is what opens a row.
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport is a widget of its own inside the table, so both must stop filling their
    // background for the card to show through.
    table_->viewport()->setAutoFillBackground(false);
    table_->setAutoFillBackground(false);
    table_->setStyleSheet(u"QTableView { background: transparent; } QHeaderView::section { background: transparent;"
                          " border: none; color: white; font-weight: 600; padding: 4px; }"_s);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->setCursor(Qt::PointingHandCursor);
    connect(table_, &QTableView::clicked, this, [this](const QModelIndex& index) { openRow(index.row()); });
    rows->addWidget(table_);
    return frame(body, u"Weitere Rezepte"_s, u"Alle Rezepte dieses Patienten"_s, kHistoryCardSymbol, false);
}

void PatientPrescriptionHistorySection::refreshLive()
{
    // There is no table to fill before the first buildSection().
    if (!model_)
        return;
    const PrescriptionDetailViewModel& vm = viewModel();
    const std::vector<PrescriptionWithDetails> others = historyOthers(vm);
    // The status also depends on the current time, taken from the view model's clock, so the rows
    // are worked out anew on each call.
    std::vector<PrescriptionHistoryRow> rows =
        PrescriptionHistoryModel::rowsFor(others, vm.patientPrescriptions(), vm.invoices(), DateTime::now(vm.clock()));
    // Joins the id and the displayed texts of all rows into one string for comparison, so that a
    // refresh without visible changes does not reset the model. One more active appointment turns
    // "4 von 10" into "5 von 10" and makes the strings differ.
    QString shown;
    for (const PrescriptionHistoryRow& row : rows)
        shown += QString::number(row.prescription.prescription.id.value_or(0)) + row.date + row.therapyType
                 + row.appointments + (row.status ? label(*row.status) : QString()) + u'|';
    if (shown != shownRows_) {
        shownRows_ = shown;
        model_->setRows(std::move(rows));
    }
    // Stands outside the comparison above because the screen width can change while the rows stay
    // the same.
    table_->setColumnHidden(PrescriptionHistoryModel::typeColumn, !showsTypeColumn());
    // The status column is twice as wide as the others.
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionResizeMode(PrescriptionHistoryModel::statusColumn, QHeaderView::Stretch);
    // Counts `others` and not `rows`, which may already have been moved into the model.
    const int height = header->height() + int(others.size()) * PrescriptionHistoryDelegate::kRowHeight + 2;
    table_->setFixedHeight(height);
}

// The row number is looked up in the model's rows and not in a fresh list from the view model, so
// it refers to what the table shows. A number out of range is ignored.
void PatientPrescriptionHistorySection::openRow(int row)
{
    if (!model_ || row < 0 || row >= int(model_->rows().size()))
        return;
    const PrescriptionDetailViewModel& vm = viewModel();
    // The route gets its own shared copies of the patient and the prescription, so it does not
    // depend on rows that a later refresh replaces.
    PrescriptionDetailRoute route({.patient = std::make_shared<const PatientWithDetails>(vm.state().patient),
                                   .prescriptionWithDetails = std::make_shared<const PrescriptionWithDetails>(
                                       model_->rows()[std::size_t(row)].prescription)});
    if (context().navigate)
        context().navigate(this, std::move(route));
}
