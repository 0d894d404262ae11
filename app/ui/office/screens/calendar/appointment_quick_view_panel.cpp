/*
 * Assembles the quick view card once and then refreshes it in place through setValues. Header,
 * list, open and status buttons live as long as the panel, while the hints and the print button
 * are replaced when what they show changes. Most handlers work on copies of the callbacks taken at
 * construction, and the two fixed footer buttons read values_ at click time, so they act on the
 * latest appointment. The list gets its own subset of the values and reports taps through the same
 * callbacks.
 */
#include "app/ui/office/screens/calendar/appointment_quick_view_panel.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/ui/office/screens/calendar/appointment_quick_view_dialog.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/layout/wrap_layout.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kPrescriptionSymbol{0xE8B0, SymbolStyle::rounded};
constexpr Symbol kOpenSymbol{0xE89E}; // open in new
constexpr Symbol kStatusSymbol{0xE86C}; // check circle
constexpr Symbol kPrintSymbol{0xE8AD};

// Leaves out the printing flag and the viewer, which the list does not use.
AppointmentQuickViewList::Values listValuesOf(const AppointmentQuickViewPanel::Values& values)
{
    return {values.quickView, values.prescription, values.therapists};
}

} // namespace

// The body layout, the gap, the list and the footer must exist before the closing setValues call,
// which fills them and creates the hints and the print button. The clock is kept by reference and
// must outlive the panel.
AppointmentQuickViewPanel::AppointmentQuickViewPanel(Values values, Callbacks callbacks, const Clock& clock,
                                                     QWidget* parent)
    : QWidget(parent), values_(std::move(values)), callbacks_(std::move(callbacks)), clock_(clock)
{
    auto* card = new QWidget;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 8, 8, 0);
    header->setSpacing(8);
    header->addWidget(new PracticeIcon(kPrescriptionSymbol, 24, ThemeHelpers::onPrimary()), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    name_ = new TextTitleLarge(QString(), {.maxLines = 1, .color = ThemeHelpers::onPrimary()});
    summary_ = new TextBodySmall(QString(), {.color = ThemeHelpers::onPrimary()});
    titles->addWidget(name_);
    titles->addWidget(summary_);
    header->addLayout(titles, 1);
    const auto close = callbacks_.close;
    close_ = new ButtonIcon(Symbols::close, [close] {
        if (close)
            close();
    }, ThemeHelpers::onPrimary());
    close_->setToolTip(QString::fromUtf8(kCloseTooltip));
    close_->button()->setToolTip(QString::fromUtf8(kCloseTooltip));
    header->addWidget(close_, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* scroll = new QScrollArea;
    // The content follows the viewport's width, and with the horizontal bar off the list wraps its
    // rows instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    body_ = new QVBoxLayout(content);
    body_->setContentsMargins(16, 16, 16, 16);
    body_->setSpacing(0);
    // A widget of its own rather than layout spacing, so that it can be hidden when there are no
    // hints.
    hintsGap_ = new QWidget;
    hintsGap_->setFixedHeight(16);
    body_->addWidget(hintsGap_);
    // In the panel a row's opening closes the panel first.
    list_ = new AppointmentQuickViewList(listValuesOf(values_),
                                         {.open = callbacks_.open, .status = callbacks_.status, .beforeOpen = close},
                                         clock_);
    body_->addWidget(list_);
    // Takes up the spare height, so a short list stays at the top.
    body_->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    auto* footerBox = new QWidget;
    footer_ = new WrapLayout(footerBox, 8, 8);
    const auto open = callbacks_.open;
    // The shown appointment is copied before close runs, because closing may change values_; open
    // then still gets the one that was on display at the click.
    open_ = new ButtonPrimary(u"Termin öffnen"_s, {.onPressed = [this, close, open] {
                                                       const AppointmentWithDetails shown = values_.quickView;
                                                       if (close)
                                                           close();
                                                       if (open)
                                                           open(shown);
                                                   },
                                                   // Stands out on the card, which has the primary colour.
                                                   .backgroundColor = ThemeHelpers::primaryContainer(),
                                                   .foregroundColor = ThemeHelpers::onPrimaryContainer(),
                                                   .icon = kOpenSymbol});
    const auto status = callbacks_.status;
    // Unlike opening, changing the status does not close the panel first.
    status_ = new ButtonSecondary(u"Status ändern"_s, {.onPressed = [this, status] {
                                                           if (status)
                                                               status(values_.quickView);
                                                       },
                                                       .icon = kStatusSymbol});
    footer_->addWidget(open_);
    footer_->addWidget(status_);
    // The wrapping layout places its buttons edge to edge; the padding lies around it.
    auto* footerPad = new QVBoxLayout;
    footerPad->setContentsMargins(16, 16, 16, 16);
    footerPad->addWidget(footerBox);
    column->addLayout(footerPad);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    // Opaque: nothing blurs the calendar under it, and the list must stay readable over tiles.
    layout->addWidget(new Section(card, {.padding = QMargins(), .frosted = false}));

    // The parameter is taken by value, so handing in the member itself works on a copy that is
    // then moved back. With hints_ and print_ still null, this first call creates both.
    setValues(values_);
}

QString AppointmentQuickViewPanel::shownName() const
{
    return name_->text();
}

QString AppointmentQuickViewPanel::shownSummary() const
{
    return summary_->text();
}

// values_ is replaced first because both rebuild methods read from it. Texts and list are
// refreshed on each call; the hints and the print button are rebuilt just when their content
// differs, so an unrelated change leaves those widgets alone.
void AppointmentQuickViewPanel::setValues(Values values)
{
    values_ = std::move(values);
    name_->setText(AppointmentQuickViewDialog::patientName(values_.quickView.patient));
    summary_->setText(AppointmentQuickViewList::summaryLine(values_.prescription));
    list_->setValues(listValuesOf(values_));
    // The hints change with the shown appointment and with what it still lacks.
    if (!hints_ || hintsFor_ != values_.quickView.appointment.id ||
        hints_->hints() != AppointmentQuickViewHints::hintsFor(values_.quickView, IndicatorMoment(clock_)))
        rebuildHints();
    // printShownAsBusy_ records the state the present button was built for. When printing goes
    // from false to true the button is replaced once, and further calls during the same print keep
    // it.
    if (!print_ || printShownAsBusy_ != values_.printing)
        rebuildPrintButton();
}

// Swaps the hints widget for a new one and records the appointment it belongs to, which setValues
// compares on the next call.
void AppointmentQuickViewPanel::rebuildHints()
{
    if (hints_) {
        body_->removeWidget(hints_);
        // Deletion waits for the event loop, so if the old widget's own event led here, its
        // handler can still finish.
        hints_->deleteLater();
    }
    hintsFor_ = values_.quickView.appointment.id;
    hints_ = new AppointmentQuickViewHints(values_.quickView, values_.viewer, {.releaseMail = callbacks_.releaseMail},
                                           clock_);
    // Index 0 keeps the hints above the gap and the list, where the old widget was.
    body_->insertWidget(0, hints_);
    hintsGap_->setVisible(!hints_->hints().isEmpty());
}

// Label and action are fixed by building a new button for the current printing state. It is
// appended to the footer, and since the other two buttons stay in place it remains the last one.
void AppointmentQuickViewPanel::rebuildPrintButton()
{
    if (print_) {
        footer_->removeWidget(print_);
        print_->deleteLater();
    }
    printShownAsBusy_ = values_.printing;
    // While a print runs the button has no action, so a second one cannot start.
    ButtonOutlined::Options options{.icon = kPrintSymbol};
    // Outside a print the callback is handed over as it is, so an empty print callback leaves the
    // button without an action too.
    if (!values_.printing)
        options.onPressed = callbacks_.print;
    print_ = new ButtonOutlined(values_.printing ? u"Druckt..."_s : u"Termine drucken"_s, options);
    footer_->addWidget(print_);
}
