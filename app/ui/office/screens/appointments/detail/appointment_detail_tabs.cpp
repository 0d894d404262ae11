/*
 * Builds the tab widgets of the appointment page from the view model's current state and wires
 * their clicks back to the page. Each view built here sits in a RebuildingTab, which turns the
 * state it depends on into a text key and replaces its child when render() finds another key. The
 * callbacks work through pointers or references to the content and its view model, which therefore
 * have to outlive the tab. The last function adapts the camera dialog to the page's capture type.
 */
#include "app/ui/office/screens/appointments/detail/appointment_detail_tabs.h"

#include <QVBoxLayout>

#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_view_model.h"
#include "app/ui/office/screens/appointments/detail/other_appointments_tab.h"
#include "app/ui/office/screens/shared/capture/camera_capture_dialog.h"
#include "app/ui/office/screens/shared/body/complaints_body_map.h"
#include "app/ui/office/screens/shared/patient_images_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/appointments_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_reports_tab.h"
#include "app/data/services/prescriptions/prescription_reports.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;
using appointment_detail_page::TabKind;

namespace {

// Serves as a rebuild key. The fingerprints keep the list's order, and an empty list gives an
// empty text.
QString idsAndStarts(const std::vector<AppointmentWithDetails>& entries)
{
    QStringList parts;
    for (const AppointmentWithDetails& entry : entries)
        parts << appointment_detail_page::appointmentFingerprint(entry.appointment);
    return parts.join(u'|');
}

// The route gets its own shared copy, so it does not depend on how long the caller's entry lives.
AppointmentDetailRoute detailRouteFor(const AppointmentWithDetails& entry)
{
    return AppointmentDetailRoute(
        AppointmentDetailRouteArgs{.appointment = std::make_shared<const AppointmentWithDetails>(entry)});
}

// Until the prescription's own record can be embedded here, its appointments card stands in for it.
QWidget* prescriptionTab(AppointmentDetailContent& content)
{
    AppointmentDetailViewModel& vm = content.viewModel();
    std::vector<AppointmentWithDetails> active;
    std::vector<AppointmentWithDetails> cancelled;
    for (const AppointmentWithDetails& entry : vm.prescriptionAppointments()) {
        // Deleted appointments appear in neither list; the rest keep their order within the active
        // or the cancelled one. Of five with one deleted and one cancelled, three end up active
        // and one cancelled.
        if (entry.appointment.deleted)
            continue;
        (entry.appointment.wasCanceled() ? cancelled : active).push_back(entry);
    }
    const Prescription prescription = vm.state().prescription ? vm.state().prescription->prescription : Prescription{};
    const std::optional<qint64> shownId = vm.state().appointment.appointment.id;
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 80);
    layout->addWidget(new AppointmentsSection(prescription, std::move(active), std::move(cancelled), shownId,
                                              {.openAppointment =
                                                   [&content, shownId](const AppointmentWithDetails& entry) {
                                                       // The shown appointment is already open, so its
                                                       // entry leads to the first tab instead of a second
                                                       // page for the same appointment.
                                                       if (entry.appointment.id == shownId)
                                                           content.selectTab(0);
                                                       else
                                                           content.openRoute(detailRouteFor(entry));
                                                   },
                                               .openReport =
                                                   [&content](const AppointmentWithDetails& entry) {
                                                       content.openReportOf(entry.appointment);
                                                   }},
                                              content.clock()));
    layout->addStretch(1);
    return page;
}

// The embedded view needs a patient, a prescription and a maker for its view model; if one is
// missing, the appointments card takes its place. Clicks on an appointment follow the same rule as
// on the card.
QWidget* embeddedPrescriptionTab(AppointmentDetailContent& content, const PrescriptionViewModelMaker& makeViewModel)
{
    AppointmentDetailViewModel& vm = content.viewModel();
    const auto& patient = vm.state().patientWithDetails;
    const auto& prescription = vm.state().prescription;
    if (!patient || !prescription || !makeViewModel)
        return prescriptionTab(content);
    const std::optional<qint64> shownId = vm.state().appointment.appointment.id;
    AppointmentDetailContent* page = &content;
    PrescriptionDetailContent::Services services{
        .navigate = [page](QWidget*, PageRouteInfo route) { page->openRoute(std::move(route)); },
        .scheduler = &page->scheduler(),
    };
    return new EmbeddedPrescriptionTab(makeViewModel(*patient, *prescription), shownId,
                                       [page, shownId](const AppointmentWithDetails& entry) {
                                           if (entry.appointment.id == shownId)
                                               page->selectTab(0);
                                           else
                                               page->openRoute(detailRouteFor(entry));
                                       },
                                       std::move(services));
}

} // namespace

// Handles the prescription tab itself and leaves the other kinds to the overload without a maker,
// where the prescription kind builds the plain card.
QWidget* appointmentDetailTabView(TabKind kind, AppointmentDetailContent& content,
                                  const PrescriptionViewModelMaker& makeViewModel)
{
    if (kind != TabKind::prescription)
        return appointmentDetailTabView(kind, content);
    AppointmentDetailViewModel* vm = &content.viewModel();
    AppointmentDetailContent* page = &content;
    // Only the prescription's id is in the key, so new data for the same prescription keeps the
    // embedded view and its view model. A prescription without an id gives "0", none gives an
    // empty key. The maker is captured by copy because the tab may build again after this function
    // has returned.
    return new RebuildingTab(
        [vm] {
            const auto& prescription = vm->state().prescription;
            return prescription ? QString::number(prescription->prescription.id.value_or(0)) : QString();
        },
        [page, makeViewModel] { return embeddedPrescriptionTab(*page, makeViewModel); });
}

// Renders once on construction; later changes show only when render() is called again.
RebuildingTab::RebuildingTab(std::function<QString()> key, std::function<QWidget*()> build, QWidget* parent)
    : QWidget(parent), key_(std::move(key)), build_(std::move(build)), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    render();
}

void RebuildingTab::render()
{
    const QString key = key_();
    if (shownKey_ == key)
        return;
    // Stored before building, so a nested render() with the same key returns early. The old child
    // is deleted before the new one is built, which also takes it out of the layout.
    shownKey_ = key;
    delete child_;
    child_ = build_();
    layout_->addWidget(child_);
}

QWidget* appointmentDetailTabView(TabKind kind, AppointmentDetailContent& content)
{
    AppointmentDetailViewModel* vm = &content.viewModel();
    AppointmentDetailContent* page = &content;
    switch (kind) {
    case TabKind::prescription:
        return new RebuildingTab([vm] { return idsAndStarts(vm->prescriptionAppointments()); },
                                 [page] { return prescriptionTab(*page); });
    case TabKind::otherAppointments:
        // The key joins the number of the prescription's appointments with the shown one's
        // fingerprint: five appointments give "5" followed by that fingerprint. Without a
        // prescription the key is empty and the build returns a blank widget, since there is
        // nothing to dereference.
        return new RebuildingTab(
            [vm] {
                return vm->state().prescription ? QString::number(vm->state().prescription->appointments.size())
                                                      + idsAndStarts({vm->state().appointment})
                                                : QString();
            },
            [vm, page]() -> QWidget* {
                if (!vm->state().prescription)
                    return new QWidget;
                return new OtherAppointmentsTab(
                    vm->state().appointment, *vm->state().prescription,
                    {.showOverview = [page] { page->selectTab(0); },
                     .openAppointment = [page](const AppointmentWithDetails& entry) { page->openRoute(detailRouteFor(entry)); }},
                    page->clock());
            });
    case TabKind::reports:
        // The report text is part of the key, so an edited report rebuilds the list just as a
        // changed fingerprint does.
        return new RebuildingTab(
            [vm] { return idsAndStarts(vm->prescriptionAppointments()) + vm->reportText(); },
            [vm, page]() -> QWidget* {
                std::vector<AppointmentWithDetails> appointments = vm->prescriptionAppointments();
                if (appointments.empty()) {
                    // Without appointments from a prescription, the shown one stands alone in the
                    // list. It is a copy, so putting in the view model's report text leaves the
                    // state untouched.
                    AppointmentWithDetails single = vm->state().appointment;
                    single.appointment.report = vm->reportText();
                    appointments.push_back(single);
                }
                return new PrescriptionReportsTab(
                    std::move(appointments), vm->state().appointment.appointment.id,
                    {.openAppointment =
                         [page, shownId = vm->state().appointment.appointment.id](const AppointmentWithDetails& entry) {
                             if (entry.appointment.id == shownId)
                                 page->selectTab(0);
                             else
                                 page->openRoute(detailRouteFor(entry));
                         },
                     .writeReport = [page] { page->openReport(); },
                     .contextLabel =
                         [vm](const AppointmentWithDetails& entry) {
                             std::vector<PrescriptionWithDetails> prescriptions;
                             if (vm->state().prescription)
                                 prescriptions.push_back(*vm->state().prescription);
                             return reportContextLabelFor(entry, prescriptions);
                         }},
                    page->clock());
            });
    case TabKind::complaints:
        return new RebuildingTab(
            [vm] {
                // The key spells out the content as well as the id, so an edit under the same id
                // redraws the body map. Complaint 7 with "Knie" and "2 Wochen", neither completed
                // nor deleted, gives "7Knie2 Wochen00" and then its data as JSON.
                QStringList parts;
                for (const Complaint& complaint : vm->state().complaints)
                    parts << QString::number(complaint.id.value_or(0)) + complaint.description + complaint.complaintDuration
                                 + QString::number(complaint.isCompleted) + QString::number(complaint.deleted)
                                 + QString::fromStdString(complaint.data.dump());
                return parts.join(u'|');
            },
            [vm, page]() -> QWidget* {
                return new ComplaintsBodyMap(vm->state().complaints, vm->state().painAreas,
                                             vm->state().appointment.patient.id, [page](qint64 patientId) {
                                                 page->openRoute(ComplaintsRoute(ComplaintsRouteArgs{.patientId = patientId}));
                                             },
                                             page->scheduler());
            });
    case TabKind::images:
        return new RebuildingTab(
            [vm] {
                // Both progress flags lead the key, so the section is rebuilt when loading or an
                // upload starts or ends. While loading without an upload, image 4 titled "Knie"
                // gives "1|0|4Knie".
                QStringList parts{QString::number(vm->state().isImagesLoading), QString::number(vm->isUploading())};
                for (const PatientImage& image : vm->state().patientImages)
                    parts << QString::number(image.id.value_or(0)) + image.title.value_or(QString());
                return parts.join(u'|');
            },
            [vm, page]() -> QWidget* {
                auto* holder = new QWidget;
                auto* layout = new QVBoxLayout(holder);
                layout->setContentsMargins(16, 16, 16, 80);
                // The click handler keeps a copy of this list, so its range check and document
                // lookup use the images the section was built with even when the state has moved
                // on.
                const std::vector<PatientImage> images = vm->state().patientImages;
                layout->addWidget(new PatientImagesSection(
                    vm->state().appointment.patient.id, images, vm->state().isImagesLoading, vm->isUploading(),
                    [page, images](int index) {
                        if (index < 0 || index >= int(images.size()))
                            return;
                        const PatientImage& image = images[size_t(index)];
                        if (image.isDocument()) {
                            // A title of only spaces is trimmed to nothing and then replaced like
                            // a missing one.
                            const QString title = image.title.value_or(QString()).trimmed();
                            page->openRoute(PdfViewerRoute(PdfViewerRouteArgs{
                                .url = image.imageUrl.value_or(QString()),
                                .title = title.isEmpty() ? u"Dokument"_s : title}));
                        } else {
                            openImageViewer(page->page(), index);
                        }
                    }));
                layout->addStretch(1);
                return holder;
            });
    // These two kinds get no view here, so the caller has to expect null for them.
    case TabKind::overview:
    case TabKind::heilpraktiker:
        break;
    }
    return nullptr;
}

namespace {

// Suspends until the dialog is done. A dialog that ends without a capture gives an empty result;
// otherwise the bytes and the video extension move over into the page's own type.
QCoro::Task<std::optional<AppointmentDetailPage::Capture>> captureWithCamera(QWidget* context, bool video,
                                                                            CameraViewFactory makeView)
{
    const std::optional<CameraCapture> taken = co_await showCameraCaptureDialog(context, video, std::move(makeView));
    if (!taken)
        co_return std::nullopt;
    co_return AppointmentDetailPage::Capture{.bytes = taken->bytes, .videoExtension = taken->videoExtension};
}

} // namespace

std::function<QCoro::Task<std::optional<AppointmentDetailPage::Capture>>(QWidget* context, bool video)>
appointmentCameraCapture(CameraViewFactory makeView)
{
    return [makeView = std::move(makeView)](QWidget* context, bool video) {
        // The lambda only starts the coroutine and passes the factory by value. The coroutine thus
        // owns its copy and does not read the lambda's capture after a suspension, and the
        // returned function can be called again for the next capture.
        return captureWithCamera(context, video, makeView);
    };
}
