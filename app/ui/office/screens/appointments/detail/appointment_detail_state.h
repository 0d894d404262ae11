#pragma once

// What the page of one appointment shows from its live queries: the appointment (as opened and as last
// observed), its prescription and patient, the patient's complaints, pictures and signatures, the
// practice's documents, treatments and rooms, the two practice switches, and the fee positions of a
// non-medical practitioner's appointment with the catalogue and the service blocks they come from.

#include <optional>
#include <vector>

#include <QList>

#include "app/data/billing/heilpraktiker/heilpraktiker_catalog_entry.h"
#include "app/data/entities/appointment.h"
#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/complaint.h"
#include "app/data/entities/heilpraktiker_service_block.h"
#include "app/data/entities/office_document.h"
#include "app/data/entities/pain_area.h"
#include "app/data/entities/patient_image.h"
#include "app/data/entities/patient_signature.h"
#include "app/data/entities/patient_with_details.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/entities/room.h"
#include "app/data/entities/treatment.h"
#include "app/ui/office/screens/shared/service_block_item_draft.h"

struct AppointmentDetailState {
    AppointmentWithDetails appointment;
    std::optional<Appointment> observedAppointment;
    std::optional<PrescriptionWithDetails> prescription;
    std::optional<PatientWithDetails> patientWithDetails;
    std::vector<PainArea> painAreas;
    std::vector<Complaint> complaints;
    std::vector<PatientImage> patientImages;
    std::vector<PatientSignature> signatures;
    std::vector<OfficeDocument> officeDocuments;
    std::vector<Treatment> availableTreatments;
    std::vector<Room> rooms;
    bool roomManagementEnabled = false;
    bool homeVisitsEnabled = false;
    bool isImagesLoading = false;
    std::vector<ServiceBlockItemDraft> heilpraktikerItems;
    QList<HeilpraktikerCatalogEntry> heilpraktikerCatalog;
    std::vector<HeilpraktikerServiceBlock> serviceBlocks;

    // The appointment used by every rule: the observed row once there is one, else the opened one.
    const Appointment& current() const { return observedAppointment ? *observedAppointment : appointment.appointment; }

    // The entities have no equality of their own: appointments compare field by field, the other rows by
    // id, which is what a re-render needs to know.
    bool operator==(const AppointmentDetailState& other) const;
};
