#pragma once

// Every key the program keeps in the device's preferences (preferences.ini, section [General]), and the one key
// it reads from the user's configuration file lumrik.ini. A name ending in "_" is a prefix to which the program
// appends an id. The README's configuration table names each of them: tests/tools/readme_configuration_test.py
// checks the table against this list and this list against the keys the code reads and writes, so that a new
// preference cannot stay out of the README.

namespace preference_keys {

// Set by the practice (or, for the fingerprint, by the user's "Stimmt überein").
inline constexpr const char* kSetByPractice[] = {
    "backend_address", "practice_server_fingerprint", "mail_server", "mail_from", "mail_password_file", "mail_ca_file",
};

// Kept by the program itself.
inline constexpr const char* kKeptByProgram[] = {
    "office_device_key",
    "last_authenticated_user_id",
    "privacy_accepted_version",
    "calendar_main_view_mode",
    "calendar_main_weekend_filter",
    "calendar_main_selected_therapist_ids",
    "capture_tabs_last_source",
    "add_appt_frequency_",
    "report_draft_",
    "demo_seeding_running_",
    "one_time_hint_",
    "ki_help_hint_seen",
    "questionnaire_pin_asked",
    "whats_new_last_seen_version",
    "update_notice_last_shown",
};

// In lumrik.ini beside the preferences' folder (DatabaseKeyService).
inline constexpr const char* kConfiguration[] = {"encryption/master_key"};

} // namespace preference_keys
