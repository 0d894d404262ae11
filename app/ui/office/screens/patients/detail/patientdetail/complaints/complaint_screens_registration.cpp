/*
 * Builds the two complaint pages from a route: it reads the patient id, collects services from the
 * locator into a view model's dependencies and gives that view model to a new screen. The services
 * reach the view models as shared pointers or as small functions that hold one. The complaints
 * page also gets its navigation actions here, so its screen needs no knowledge of routes.
 */
#include "app/ui/office/screens/patients/detail/patientdetail/complaints/complaint_screens_registration.h"

#include <memory>

#include "app/data/di/service_locator.h"
#include "app/data/services/complaints/complaint_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/patients/patient_service.h"
#include "app/data/services/therapists/therapist_service.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/patients/detail/patientdetail/complaints/complaints_screen.h"
#include "app/ui/office/screens/patients/detail/patientdetail/complaints/create_complaint_screen.h"
#include "platform/async/detach.h"

QWidget* createComplaintsScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    const ComplaintsRouteArgs* args = route.argsAs<ComplaintsRouteArgs>();
    // Missing arguments and a missing id both become 0, so the page is still built.
    const qint64 patientId = args ? args->patientId.value_or(0) : 0;
    ComplaintsViewModel::Dependencies d{.complaints = locator.getShared<ComplaintService>(),
                                        .toasts = locator.getShared<ToastService>()};
    // The patient and therapist services are optional. When one is not registered its function
    // stays empty, and the view model then skips that stream. The lambda holds the shared pointer,
    // so the service lives as long as the function does.
    if (auto patients = locator.getSharedIfRegistered<PatientService>())
        d.observePatient = [patients](qint64 id) { return patients->observePatientWithDetailsById(id); };
    if (auto therapists = locator.getSharedIfRegistered<TherapistService>())
        d.observeIsSingleTherapistPractice = [therapists] { return therapists->observeIsSingleTherapistPractice(); };
    auto viewModel = std::make_shared<ComplaintsViewModel>(std::move(d), patientId);
    // The screen is created without navigation first, because the actions below capture its
    // pointer. They are stored in the screen itself.
    auto* screen = new ComplaintsScreen(std::move(viewModel));
    // Each action navigates from the screen itself, so the router is found through its window.
    ComplaintsScreen::Navigation navigation{
        .openPatient =
            [screen](const PatientWithDetails& patient) {
                // The route gets its own copy: the reference points into the view model's state,
                // which the next stream value may replace.
                navigate(screen, PatientDetailRoute({.patientWithDetails = std::make_shared<const PatientWithDetails>(patient)}));
            },
        .openTherapist = [screen](qint64 therapistId) { detach(openTherapistDetailById(screen, therapistId)); },
        .createComplaint = [screen](qint64 id) { navigate(screen, CreateComplaintRoute({.patientId = id})); },
    };
    screen->setNavigation(std::move(navigation));
    return screen;
}

QWidget* createCreateComplaintScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    const CreateComplaintRouteArgs* args = route.argsAs<CreateComplaintRouteArgs>();
    const qint64 patientId = args ? args->patientId.value_or(0) : 0;
    const std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
    CreateComplaintViewModel::Dependencies d{.complaints = locator.getShared<ComplaintService>(),
                                             .getOfficeId = [office] { return office->getOfficeId(); },
                                             .toasts = locator.getShared<ToastService>()};
    // No close function is passed, so after a save the screen closes through the router.
    return new CreateComplaintScreen(std::make_shared<CreateComplaintViewModel>(std::move(d), patientId));
}
