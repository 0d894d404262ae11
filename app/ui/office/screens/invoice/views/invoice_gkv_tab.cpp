/*
 * Shows a spinner while the view model loads and otherwise a scrollable page built from its state.
 * Each changed signal runs render(), which builds a new page with the IK hint if needed, a section
 * per insurer group and the billing runs. The buttons hold a weak pointer to the view model and
 * copies of their group or run; a click starts a coroutine there, and its state changes lead back
 * to render(). The section titles are collected in titles_ as the sections are made.
 */
#include "app/ui/office/screens/invoice/views/invoice_gkv_tab.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/data/billing/price_list.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kGkvInsurerIcon{0xE84F};  // account balance
constexpr Symbol kGkvRunsIcon{0xE889};     // history
constexpr Symbol kGkvWarningIcon{0xE002};  // warning
constexpr Symbol kGkvRefreshIcon{0xE5D5};  // refresh
constexpr Symbol kGkvDownloadIcon{0xF090}; // download
constexpr Symbol kGkvSubmitIcon{0xE163};   // send
constexpr Symbol kGkvPaidIcon{0xE227};     // payments
constexpr Symbol kGkvRejectIcon{0xE14B};   // block
const QColor kGkvOrange(0xC3, 0x4A, 0x36);

QLabel* gkvText(const QString& value, double opacity = 1.0, bool small = false, bool header = false)
{
    auto* label = new QLabel(value);
    label->setWordWrap(true);
    TextStyle style = small ? ThemeHelpers::bodySmall() : ThemeHelpers::bodyMedium();
    if (header)
        style.font.setWeight(QFont::DemiBold);
    label->setFont(style.font);
    QColor color = ThemeHelpers::onPrimary();
    color.setAlphaF(opacity);
    // HexArgb keeps the alpha value in the colour string; the default form of name() would drop it
    // and the opacity would be lost. At opacity 1.0 the string begins with #ff.
    label->setStyleSheet(u"color: %1; background: transparent"_s.arg(color.name(QColor::HexArgb)));
    return label;
}

QString gkvCents(qint64 value)
{
    return formatCentsDecimal(value, u',') + u" €"_s;
}

// Appends the title to titles as a side effect, so sections must be created in the order in which
// they appear on the page. The title also becomes part of the object name.
Section* gkvSection(QStringList& titles, const QString& title, const QString& subtitle, Symbol icon, QWidget* child,
                 QWidget* trailing = nullptr)
{
    titles << title;
    Section::Options options;
    options.title = title;
    options.subtitle = subtitle;
    options.icon = icon;
    options.trailing = trailing;
    auto* s = new Section(child, options);
    s->setObjectName(u"gkvSection_"_s + title);
    return s;
}

// A table of plain cells: the header row, then one row per entry; column stretches are the flexes.
QWidget* gkvTable(const QStringList& headers, const QList<int>& flexes, const QList<QList<QWidget*>>& rows)
{
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(16, 8, 16, 16);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    for (int c = 0; c < headers.size(); ++c) {
        grid->addWidget(gkvText(headers[c], 0.7, true, true), 0, c);
        // A column without an entry in flexes gets stretch 1.
        grid->setColumnStretch(c, flexes.value(c, 1));
    }
    for (int r = 0; r < rows.size(); ++r) {
        // Grid row 0 holds the headers, so rows[0] lands in grid row 1. The layout makes the cells
        // children of box, which then owns them.
        for (int c = 0; c < rows[r].size(); ++c)
            grid->addWidget(rows[r][c], r + 1, c, Qt::AlignLeft | Qt::AlignVCenter);
    }
    return box;
}

} // namespace

// The view model must not be null. It also gets this tab as the parent for its dialogs and
// messages.
InvoiceGkvTab::InvoiceGkvTab(std::shared_ptr<InvoiceGkvViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel))
{
    setObjectName(u"invoiceGkvTab"_s);
    stack_ = new QStackedLayout(this);
    auto* progress = new QWidget;
    auto* progressLayout = new QVBoxLayout(progress);
    progressLayout->addWidget(new CircularProgressIndicator(ThemeHelpers::onPrimary(), 32), 0, Qt::AlignCenter);
    // Page 0 is the spinner and page 1, added below, the scroll area; render() uses these indexes.
    stack_->addWidget(progress);
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setStyleSheet(u"QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    stack_->addWidget(scroll_);
    viewModel_->setDialogParent(this);
    // Connected before load() starts, so that the change to the loading state and its result both
    // reach render().
    connect(viewModel_.get(), &ViewModelBase::changed, this, [this] { render(); });
    render();
    detach(viewModel_->load());
}

InvoiceGkvTab::~InvoiceGkvTab()
{
    // Disconnected first, so that a change signalled during dispose() cannot call render() on a
    // tab being destroyed. Disposal does not wait for other owners of the shared pointer, so a
    // view model should belong to one tab.
    viewModel_->disconnect(this);
    viewModel_->dispose();
}

void InvoiceGkvTab::render()
{
    const InvoiceGkvState& s = viewModel_->state();
    // The old page and titles_ stay as they are during loading; only the spinner is put in front.
    if (s.loading) {
        stack_->setCurrentIndex(0);
        return;
    }
    // gkvSection() fills the list again while the new page is built; without this the titles would
    // pile up with each change.
    titles_.clear();
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 80);
    layout->setSpacing(16);
    // The hint only informs. The billing buttons further down do not depend on the IK.
    if (viewModel_->ikMissing()) {
        auto* hint = new QWidget;
        auto* hintLayout = new QVBoxLayout(hint);
        hintLayout->setContentsMargins(16, 16, 16, 16);
        hintLayout->setSpacing(8);
        auto* pill = new StatusPill(u"IK fehlt"_s, kGkvOrange);
        pill->setObjectName(u"ikMissingPill"_s);
        hintLayout->addWidget(pill, 0, Qt::AlignLeft);
        hintLayout->addWidget(gkvText(u"Hinterlege das IK der Praxis im Praxis-Screen unter Rechnungsdaten. Die Exportdatei ist ohne IK für das Rechenzentrum nicht verwertbar."_s));
        layout->addWidget(gkvSection(titles_, u"Institutionskennzeichen fehlt"_s, u"Wird für die Abrechnung benötigt"_s, kGkvWarningIcon, hint));
    }
    const std::vector<GkvGroup> groups = viewModel_->groups();
    if (groups.empty()) {
        auto* empty = new QWidget;
        auto* emptyLayout = new QVBoxLayout(empty);
        emptyLayout->setContentsMargins(16, 16, 16, 16);
        emptyLayout->addWidget(gkvText(u"Sobald alle Termine eines GKV-Rezepts stattgefunden haben, erscheint es hier zur Abrechnung."_s));
        layout->addWidget(gkvSection(titles_, u"Keine abrechnungsbereiten Rezepte"_s,
                                  u"Alle GKV-Rezepte sind abgerechnet oder noch in Behandlung"_s, kGkvInsurerIcon, empty));
    }
    for (const GkvGroup& group : groups)
        layout->addWidget(insurerSection(group));
    layout->addWidget(runsSection());
    // Takes up the spare height, so that a few short sections stay at the top instead of spreading
    // out.
    layout->addStretch(1);
    // Read before the old page is taken out, as the swap can change the scroll bar's value.
    // Without restoring it, a status change far down would throw the user back to the top.
    const int scrolled = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
    // Later, not now: the change may come from a click on a button of the old page.
    if (QWidget* old = scroll_->takeWidget())
        old->deleteLater();
    scroll_->setWidget(page);
    if (scroll_->verticalScrollBar())
        scroll_->verticalScrollBar()->setValue(scrolled);
    stack_->setCurrentIndex(1);
}

// The group must hold at least one prescription, because title and subtitle come from its first
// entry. gkvGroups() ensures this by adding a prescription to each group it opens.
QWidget* InvoiceGkvTab::insurerSection(const GkvGroup& group)
{
    const std::vector<GkvBillablePrescription> ready = group.ready();
    QWidget* action = nullptr;
    // Without a ready prescription the section gets no button at all, though its table still lists
    // the incomplete ones.
    if (!ready.empty()) {
        // There is one creating flag for the whole tab, so during a run the button of each insurer
        // with ready prescriptions shows the waiting text and has no callback.
        const bool creating = viewModel_->state().creating;
        const QString label = creating ? u"Bitte warten…"_s
                                       : QString::number(ready.size()) + u" abrechnen ("_s
                                             + formatPriceListCents(group.readyTotalCents()) + u")"_s;
        // Weak, so that buttons of a page awaiting deletion do not keep the view model alive. The
        // group is captured by value because the list it comes from is local to render() and gone
        // by the time of a click.
        const std::weak_ptr<InvoiceGkvViewModel> weak = viewModel_;
        auto* button = new ButtonPrimary(label, {.onPressed = creating ? std::function<void()>()
                                                                       : [weak, group] {
                                                                             if (auto vm = weak.lock())
                                                                                 detach(vm->createRun(group));
                                                                         },
                                                 .small = true});
        button->setObjectName(u"gkvCreateRunButton"_s);
        action = button;
    }
    QList<QList<QWidget*>> rows;
    for (const GkvBillablePrescription& p : group.prescriptions) {
        // Sums the counts of the positions, not the positions themselves: two positions with
        // counts 6 and 4 show 10 treatments.
        qint64 treatments = 0;
        for (const GkvBillingPosition& position : p.positions)
            treatments += position.count();
        const GkvPill look = gkvPrescriptionPill(p);
        StatusPill::Options pillOptions;
        if (!look.tooltip.isEmpty())
            pillOptions.tooltip = look.tooltip;
        auto* pill = new StatusPill(look.label, look.color, pillOptions);
        pill->setObjectName(u"gkvPrescriptionPill"_s);
        // The six cells must keep the order of the headers and flexes passed to gkvTable() below.
        // All prescriptions of the group are listed, so there can be more rows than the number on
        // the button.
        rows << QList<QWidget*>{gkvText(p.patientName()),
                                gkvText(p.prescription.date ? DateTimeFormatting::formattedDate(*p.prescription.date) : u"—"_s),
                                gkvText(QString::number(treatments)), gkvText(gkvCents(p.coPaymentCents)), gkvText(gkvCents(p.totalCents())),
                                pill};
    }
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(gkvTable({u"Patient"_s, u"Rezept vom"_s, u"Behandlungen"_s, u"Zuzahlung"_s, u"Betrag"_s, u"Status"_s},
                                {2, 1, 1, 1, 1, 1}, rows));
    // The first prescription's insurer name stands for the group; entries joined by the same IK
    // may spell the name differently.
    return gkvSection(titles_, group.prescriptions.front().insurerName, gkvGroupSubtitle(group), kGkvInsurerIcon, body, action);
}

QWidget* InvoiceGkvTab::runsSection()
{
    const InvoiceGkvState& s = viewModel_->state();
    const std::weak_ptr<InvoiceGkvViewModel> weak = viewModel_;
    auto* refresh = new ButtonIcon(kGkvRefreshIcon, s.loading ? std::function<void()>() : [weak] {
        if (auto vm = weak.lock())
            detach(vm->load());
    }, ThemeHelpers::onPrimary());
    refresh->setObjectName(u"gkvRefreshButton"_s);
    refresh->setToolTip(u"Aktualisieren"_s);
    QWidget* body = nullptr;
    if (s.runs.empty()) {
        body = new QWidget;
        auto* layout = new QVBoxLayout(body);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addWidget(gkvText(u"Erstellte Sammelabrechnungen erscheinen hier mit Status und Exportdatei."_s, 0.88));
    } else {
        QList<QList<QWidget*>> rows;
        for (const GkvBillingRun& run : s.runs) {
            const GkvPill look = gkvRunPill(run.status);
            auto* pill = new StatusPill(look.label, look.color);
            pill->setObjectName(u"gkvRunPill"_s);
            auto* actions = new QWidget;
            actions->setObjectName(u"gkvRunActions"_s);
            auto* actionRow = new QHBoxLayout(actions);
            actionRow->setContentsMargins(0, 0, 0, 0);
            actionRow->setSpacing(0);
            // The buttons show only an icon, so the tooltip text doubles as the accessible name.
            // The lambda captures by reference and is called only within this loop pass, while
            // actionRow exists.
            auto addAction = [&](Symbol icon, const QString& tooltip, std::function<void()> onPressed) {
                auto* button = new ButtonIcon(icon, std::move(onPressed), ThemeHelpers::onPrimary());
                button->setToolTip(tooltip);
                button->setAccessibleName(tooltip);
                actionRow->addWidget(button);
            };
            // Captures a copy of the run, since a reload replaces the list that the loop variable
            // refers to.
            addAction(kGkvDownloadIcon, u"Exportdatei speichern"_s, [weak, run] {
                if (auto vm = weak.lock())
                    detach(vm->downloadRun(run));
            });
            // The buttons follow from the status: a created run has download and submit, a
            // submitted one download, paid and rejected, and other statuses leave just the
            // download.
            for (const GkvStatusAction& status : gkvStatusActions(run.status)) {
                // A status other than submitted or paid falls through to the reject icon, so a new
                // action needs its own case here.
                const Symbol icon = status.status == u"submitted" ? kGkvSubmitIcon : status.status == u"paid" ? kGkvPaidIcon : kGkvRejectIcon;
                addAction(icon, status.label, [weak, run, status] {
                    if (auto vm = weak.lock())
                        detach(vm->setRunStatus(run, status.status, status.question));
                });
            }
            // createdAt is turned into local time before formatting, as the calendar day can
            // differ: 23:30 UTC is already the next day at UTC+1. The insurer's share is the total
            // less the co-payment, so 12000 cents with 1200 co-payment gives 10800.
            rows << QList<QWidget*>{gkvText(run.runNumber()), gkvText(DateTimeFormatting::formattedDate(run.createdAt.toLocal())),
                                    gkvText(run.insurerName), gkvText(QString::number(run.prescriptionIds.size())),
                                    gkvText(formatPriceListCents(run.totalCents - run.coPaymentCents)), pill, actions};
        }
        // The seventh header is empty because that column holds the action buttons; headers,
        // flexes and cells must all stay at seven.
        body = gkvTable({u"Lauf"_s, u"Datum"_s, u"Kostenträger"_s, u"Rezepte"_s, u"Kassenanteil"_s, u"Status"_s, QString()},
                     {1, 1, 2, 1, 1, 1, 1}, rows);
    }
    const QString subtitle = s.runs.empty() ? u"Noch keine Abrechnung erstellt"_s : QString::number(s.runs.size()) + u" Läufe"_s;
    return gkvSection(titles_, u"Abrechnungsläufe"_s, subtitle, kGkvRunsIcon, body, refresh);
}
