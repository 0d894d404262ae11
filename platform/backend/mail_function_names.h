#pragma once

// The backend's functions that send a mail to a patient: where no mail can leave, each answers 503 with the
// reason.
inline constexpr const char* kMailFunctionNames[] = {
    "send_invoice_email", "send_partial_payment_notice", "send_new_appointments_email", "send_prescription_scan_email",
    "send_pending_email", "retry_failed_email", "send_selection_email", "send_appointment_change_emails",
    "run_mail_jobs"};

// The practice's mailing jobs: reminders, greetings and notices of the day, each prepared once.
inline constexpr const char* kRunMailJobsFunction = "run_mail_jobs";
// The one delivery step of the mails waiting "queued", on the side that holds the mail server's password.
inline constexpr const char* kSendQueuedEmailsFunction = "send_queued_emails";
// What a practice server's own account for the mailing jobs may run: the jobs, and the delivery of what
// they queued, so that a reminder leaves on its day while no device is signed in.
inline constexpr const char* kMailJobAccountFunctions[] = {kRunMailJobsFunction, kSendQueuedEmailsFunction};

// What the mailing jobs read and what they write: a practice server's own account for the jobs may do no
// more (its row policies are made from these lists).
inline constexpr const char* kMailJobReadTables[] = {
    "office", "office_mail_settings", "email_templates", "patient", "appointment", "prescription", "therapist",
    "invoice", "bank_transaction", "bank_sync_state", "sent_email", "mail_job_run"};
inline constexpr const char* kMailJobWriteTables[] = {"sent_email", "mail_job_run"};
