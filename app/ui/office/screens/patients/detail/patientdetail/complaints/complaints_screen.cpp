/*
 * Lays out a patient's complaints page with two tabs and redraws it whenever the view model
 * reports a change. The constructor builds the lists, the tab pages and the detail frame once;
 * after that render() passes the title and the filtered complaints on and replaces the patient
 * headers when their data differ. Presses on the cards go to the view model, whose streams later
 * bring the result back into render(). Taps that leave the page go through the Navigation
 * functions, each of which may be empty.
 */
#include "app/ui/office/screens/patients/detail/patientdetail/complaints/complaints_screen.h"

#include <QVBoxLayout>

#include "app/ui/office/screens/patients/detail/patientdetail/complaints/complaint_card.h"
#include "app/ui/office/screens/shared/patient_header.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kCurrentSymbol{0xE3F3};   // healing
constexpr Symbol kCompletedSymbol{0xE86C}; // check_circle

} // namespace

QString ComplaintsScreen::titleFor(const std::optional<PatientWithDetails>& patient)
{
    if (!patient)
        return u"Beschwerden"_s;
    // Trimming removes the joining space when one name is empty: "" and "Muster" give "Muster",
    // not " Muster".
    return possessiveName((patient->patient.firstName + u' ' + patient->patient.lastName).trimmed()) + u" Beschwerden"_s;
}

ComplaintsScreen::ComplaintsScreen(std::shared_ptr<ComplaintsViewModel> viewModel, Navigation navigation, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), navigation_(std::move(navigation))
{
    setObjectName(u"ComplaintsScreen"_s);
    const qint64 patientId = viewModel_->state().patientId;
    // Callbacks check this token before they touch this. The delete callback in particular is
    // copied into a dialog task that can still be waiting after the screen is gone.
    const LifeGuard::Token alive = life_.token();
    ComplaintCardCallbacks callbacks{
        .toggleCompleted =
            [this, alive](const Complaint& complaint) {
                if (alive)
                    detach(viewModel_->toggleCompleted(complaint));
            },
        .deleteComplaint =
            [this, alive](const Complaint& complaint) {
                if (alive)
                    detach(viewModel_->deleteComplaint(complaint));
            },
    };
    // Both lists share the same callbacks. The flag only picks the object name and the empty text;
    // which complaints a list shows is decided in render().
    current_ = new ComplaintsList(false, callbacks);
    completed_ = new ComplaintsList(true, callbacks);

    DetailScreen::Options options;
    // Each list brings its own scroll area, so the frame around it must not scroll as well.
    options.scrollable = false;
    options.noContentPadding = true;
    options.registrationId = u"complaints_"_s + QString::number(patientId);
    options.breadcrumbLabel = u"Beschwerden"_s;
    options.tabs = {DetailTabItem{kCurrentSymbol, u"Aktuell"_s}, DetailTabItem{kCompletedSymbol, u"Abgeschlossen"_s}};
    // tabPage also sets currentHeader_ and completedHeader_, so this has to run before the first
    // render(), which uses both without a null check.
    options.tabViews = {tabPage(current_, currentHeader_), tabPage(completed_, completedHeader_)};
    options.primary = BarButton{u"Erstellen"_s,
                                [this, alive, patientId] {
                                    if (alive && navigation_.createComplaint)
                                        navigation_.createComplaint(patientId);
                                },
                                Symbols::add};
    detail_ = new DetailScreen(u"complaints-"_s + QString::number(patientId), titleFor(std::nullopt), new QWidget,
                               std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(detail_);

    viewModel_->setDialogParent(this);
    connect(viewModel_.get(), &ViewModelBase::changed, this, &ComplaintsScreen::render);
    // Shows the state the view model already holds, without waiting for its next change.
    render();
}

ComplaintsScreen::~ComplaintsScreen()
{
    // The view model is shared, so dropping this pointer need not end it; it is therefore disposed
    // explicitly.
    viewModel_->dispose();
}

// Puts an empty header layout above the list and returns it through headerHolder. The list has the
// stretch factor and takes the remaining height.
QWidget* ComplaintsScreen::tabPage(ComplaintsList* list, QVBoxLayout*& headerHolder)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);
    headerHolder = new QVBoxLayout;
    headerHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(headerHolder);
    column->addWidget(list, 1);
    return page;
}

// The patient must be loaded: the optional is read unchecked, and render() calls this only when it
// has a value.
PatientHeader* ComplaintsScreen::makeHeader()
{
    const PatientWithDetails& patient = *viewModel_->state().patient;
    PatientHeader::Options options;
    options.title = titleFor(patient);
    options.hideTherapist = viewModel_->isSingleTherapistPractice();
    const LifeGuard::Token alive = life_.token();
    // Reads the patient at the time of the tap, so the target page gets the current data even if
    // the header was built from an earlier value.
    options.onAvatarTap = [this, alive] {
        if (alive && navigation_.openPatient && viewModel_->state().patient)
            navigation_.openPatient(*viewModel_->state().patient);
    };
    // Without a therapist id there is nothing to open, and the header gets no therapist handler.
    if (patient.therapist && patient.therapist->id) {
        const qint64 therapistId = *patient.therapist->id;
        options.onTherapistTap = [this, alive, therapistId] {
            if (alive && navigation_.openTherapist)
                navigation_.openTherapist(therapistId);
        };
    }
    return new PatientHeader(patient, std::move(options));
}

void ComplaintsScreen::render()
{
    const ComplaintsState& s = viewModel_->state();
    detail_->setTitle(titleFor(s.patient));
    current_->setComplaints(viewModel_->complaintsWhere(false));
    completed_->setComplaints(viewModel_->complaintsWhere(true));

    // Rebuilding the headers only on a new key spares them when just the complaints changed. No
    // therapist counts as -1 and a therapist without an id as 0, so the two differ. Without a
    // patient the key is empty, like the initial headerKey_, and nothing is built.
    QString key;
    if (s.patient)
        key = QString::fromStdString(s.patient->patient.toJson().dump())
              + QString::number(s.patient->therapist ? s.patient->therapist->id.value_or(0) : -1)
              + QString::number(viewModel_->isSingleTherapistPractice());
    if (key == headerKey_)
        return;
    headerKey_ = key;
    header_ = nullptr;
    for (QVBoxLayout* holder : {currentHeader_, completedHeader_}) {
        // takeAt passes on the layout item but not its widget, so the two are freed separately:
        // the item at once, the widget from the event loop.
        while (QLayoutItem* item = holder->takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
        if (s.patient) {
            // A widget can sit in only one place, so each tab gets a header of its own. header_
            // keeps the one in the "Aktuell" tab, which comes first in the loop.
            PatientHeader* header = makeHeader();
            holder->addWidget(header);
            if (!header_)
                header_ = header;
        }
    }
}
