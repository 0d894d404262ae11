/*
 * Hosts prescription content inside a scroll area and ties its life to a view model held by shared
 * pointer. The constructor gives the view model this widget as dialog parent, builds the content
 * over it and turns each change signal into a deferred render. The destructor runs the other way
 * round: content first, then dispose.
 */
#include "app/ui/office/screens/patients/detail/prescriptiondetail/embedded_prescription_tab.h"

#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

EmbeddedPrescriptionTab::EmbeddedPrescriptionTab(std::shared_ptr<PrescriptionDetailViewModel> viewModel,
                                                 std::optional<qint64> shownAppointmentId,
                                                 std::function<void(const AppointmentWithDetails& entry)> openAppointment,
                                                 PrescriptionDetailContent::Services services, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel))
{
    setObjectName(u"EmbeddedPrescriptionTab"_s);
    viewModel_->setDialogParent(this);
    content_ = new PrescriptionDetailContent(*viewModel_,
                                             {.highlightedAppointmentId = shownAppointmentId,
                                              .openAppointment = std::move(openAppointment)},
                                             std::move(services));
    PrescriptionDetailContent* content = content_;
    // The render waits for the next event loop turn, so a change raised from a card's own handler
    // does not rebuild cards while that handler is running. Using the content as context for both
    // connection and timer drops a pending render once the content is deleted.
    connect(viewModel_.get(), &ViewModelBase::changed, content_, [content] {
        QTimer::singleShot(0, content, [content] { content->render(); });
    });
    auto* inner = new QWidget;
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(16, 16, 16, 80);
    innerLayout->addWidget(content_);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(inner);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

EmbeddedPrescriptionTab::~EmbeddedPrescriptionTab()
{
    // The cards reach into the view model: they go first.
    delete content_;
    content_ = nullptr;
    // Shared ownership means other holders may remain, so the tab disposes explicitly instead of
    // relying on the last release.
    viewModel_->dispose();
}
