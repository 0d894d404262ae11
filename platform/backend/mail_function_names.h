#pragma once

// The backend's functions that send a mail to a patient: where no mail can leave, each answers 503 with the
// reason.
inline constexpr const char* kMailFunctionNames[] = {
    "send_invoice_email", "send_partial_payment_notice", "send_new_appointments_email", "send_prescription_scan_email",
    "send_pending_email", "retry_failed_email", "send_selection_email", "send_appointment_change_emails",
    "run_mail_jobs"};

// The practice's mailing jobs: reminders, greetings and notices of the day, each prepared once.
inline constexpr const char* kRunMailJobsFunction = "run_mail_jobs";
