# Unity builds: each target compiles its sources in groups of a few files of one folder, one translation
# unit per group, so the headers and the inline and template code they share are compiled once per group
# instead of once per file. That is most of a cold build's time. LUMRIK_UNITY_BUILD=OFF compiles file by
# file again.
#
# Groups never span folders, so a file added to one folder only ever meets files of that folder. A group is
# one translation unit, so the file-local names (anonymous namespace, static) of its files meet. The files
# below repeat such a name of another file in their folder and are compiled on their own: the combined unit
# would not compile, or would pick another file's overload without a word. A new file whose local name
# collides with a neighbour's fails to compile in its group; rename the name or add the file here.
option(LUMRIK_UNITY_BUILD "Compile the sources of each target in groups of files (unity build)" ON)
set(LUMRIK_UNITY_BATCH_SIZE 8 CACHE STRING "Most source files of one folder per unity group")

set(LUMRIK_UNITY_SKIP
  app/data/billing/invoice_status_utils.cpp
  app/data/billing/small_business.cpp
  app/data/database/daos/appointment_dao.cpp
  app/data/database/daos/appointment_heilpraktiker_item_dao.cpp
  app/data/database/daos/appointment_treatment_dao.cpp
  app/data/database/daos/bank_transaction_dao.cpp
  app/data/database/daos/calendar_day_note_dao.cpp
  app/data/database/daos/complaint_dao.cpp
  app/data/database/daos/email_template_dao.cpp
  app/data/database/daos/heilpraktiker_service_block_item_dao.cpp
  app/data/database/daos/invoice_dao.cpp
  app/data/database/daos/invoice_item_dao.cpp
  app/data/database/daos/office_dao.cpp
  app/data/database/daos/office_invitation_dao.cpp
  app/data/database/daos/patient_dao.cpp
  app/data/database/daos/patient_image_dao.cpp
  app/data/database/daos/patient_signature_dao.cpp
  app/data/database/daos/prescription_dao.cpp
  app/data/database/daos/prescription_treatment_dao.cpp
  app/data/database/daos/sent_email_dao.cpp
  app/data/database/daos/sync_state_dao.cpp
  app/data/database/daos/therapist_absence_dao.cpp
  app/data/database/daos/therapist_dao.cpp
  app/data/database/daos/therapist_meeting_dao.cpp
  app/data/database/daos/therapist_shift_dao.cpp
  app/data/database/daos/therapist_treatment_dao.cpp
  app/data/database/daos/therapist_working_hours_dao.cpp
  app/data/database/daos/treatment_dao.cpp
  app/data/database/daos/user_profile_dao.cpp
  app/data/database/daos/waitlist_entry_dao.cpp
  app/data/entities/calendar_day_note.cpp
  app/data/entities/complaint.cpp
  app/data/entities/invoice.cpp
  app/data/entities/invoice_item.cpp
  app/data/entities/letter_dispatch.cpp
  app/data/entities/office.cpp
  app/data/entities/patient.cpp
  app/data/entities/patient_image.cpp
  app/data/entities/patient_referral.cpp
  app/data/entities/patient_signature.cpp
  app/data/entities/prescription.cpp
  app/data/entities/prescription_form_type.cpp
  app/data/entities/sent_email.cpp
  app/data/entities/therapist.cpp
  app/data/entities/therapist_absence.cpp
  app/data/entities/waitlist_entry.cpp
  app/data/services/patients/zip_geocoding.cpp
  app/data/services/universal/universal_entity_service.cpp
  app/data/services/universal/universal_one_to_many_service.cpp
  app/ui/office/main/onboarding_overlay.cpp
  app/ui/office/screens/patients/patients_screen.cpp
  app/ui/office/screens/patients/patients_view_model.cpp
  app/ui/office/screens/patients/portrait_list.cpp
  app/ui/office/screens/profile/profile_view_model.cpp
  app/ui/office/session/session_listener.cpp
  app/ui/shared/views/controls/choice_check_tile.cpp
  app/ui/shared/views/controls/filter_chips_bar.cpp
  app/ui/shared/views/controls/yes_no_segmented.cpp
  app/ui/shared/views/fields/field_drop_down_multi_select.cpp
  app/ui/shared/views/fields/field_select_dropdown.cpp
  app/ui/shared/views/fields/field_therapist.cpp
  app/ui/shared/views/wizard/wizard_choice_chip.cpp
  backend/account_functions.cpp
  backend/appointment_overlap.cpp
  backend/table_store.cpp
  tests/app/billing/invoice_status_test.cpp
  tests/app/billing/small_business_test.cpp
  tests/app/communication/practice_mail_program_test.cpp
  tests/app/database/database_open_test.cpp
  tests/app/database/migration_chain_test.cpp
  tests/app/database/migration_reconciliation_test.cpp
  tests/app/devices/egk_vsd_parser_test.cpp
  tests/app/devices/health_card_reading_test.cpp
  tests/app/entities/patient_test.cpp
  tests/app/entities/waitlist_entry_test.cpp
  tests/app/patients/import/patient_import_mapping_test.cpp
  tests/app/patients/import/patient_import_store_test.cpp
  tests/app/patients/screens/patients_view_model_test.cpp
  tests/app/patients/wizard/patient_wizard_view_model_test.cpp
  tests/app/prescriptions/prescription_scan_service_test.cpp
  tests/app/prescriptions/prescription_status_test.cpp
  tests/app/prescriptions/scan_image_utils_test.cpp
  tests/app/profile/profile_screen_test.cpp
  tests/app/shell/macos_splash_test.cpp
  tests/app/shell/main_scaffold_view_model_test.cpp
  tests/app/shell/version_gate_test.cpp
  tests/app/sync/practice_server_outage_program_test.cpp
  tests/app/sync/practice_server_sign_in_program_test.cpp
  tests/app/sync/universal_entity_service_test.cpp
  tests/app/sync/universal_load_test.cpp
  tests/app/sync/universal_writes_test.cpp
  tests/app/views/kit_sheet_test.cpp
  tests/runner/text_recognition_plugin_test.cpp
  tests/platform/channels/standard_method_codec_test.cpp
  bench/app_database_bench.cpp
  bench/app_entities_bench.cpp
  bench/app_patient_filter_bench.cpp
  bench/app_patient_import_bench.cpp
  bench/app_patients_screen_bench.cpp
  bench/app_postgres_bench.cpp
  bench/app_scheduling_bench.cpp
  bench/app_sync_bench.cpp
  bench/app_table_bench.cpp
  # Define a file-local column(), which meets the namespace column of the database helpers.
  app/ui/office/screens/patients/wizard/patient_wizard_steps.cpp
  app/ui/office/screens/profile/profile_screen.cpp
  app/ui/office/screens/style_guide/style_guide_screen.cpp
  app/ui/shared/views/text/text_composites.cpp
  # Include the embedded backend's SQLite header, whose global SqlValue differs from the application
  # database's, beside files of their folder that include the latter.
  app/ui/office/main/backend_client_init.cpp
  bench/app_backend_bench.cpp
  bench/app_initial_load_bench_backend.cpp
  tests/app/access/unlock_pin_service_test.cpp
  tests/app/billing/invoice_number_test.cpp
  tests/app/onboarding/onboarding_program_test.cpp
  tests/app/patients/patients_program_test.cpp
  tests/app/patients/media_program/patient_media_program_test.cpp
  tests/app/patients/record_program/patient_proposals_program_test.cpp
  tests/app/patients/record_program/patient_record_program_test.cpp
  tests/app/patients/complaints_program/complaints_program_test.cpp
  tests/app/patients/questionnaire_program/anamnesis_program_test.cpp
  tests/app/patients/questionnaire_program/questionnaire_documents_program_test.cpp
  tests/app/patients/questionnaire_program/questionnaire_program_test.cpp
  tests/app/onboarding/onboarding_screen_test.cpp
  # Share a world header whose helper names meet those of the other onboarding tests.
  tests/app/onboarding/onboarding_data_steps_test.cpp
  tests/app/onboarding/onboarding_data_pages_test.cpp
  tests/app/scheduling/appointment_overlap_refusal_test.cpp
  tests/app/shell/app_router_test.cpp
  tests/app/shell/app_start_test.cpp
  tests/app/shell/backend_client_init_test.cpp
  tests/app/shell/main_scaffold_screenshot_test.cpp
  tests/app/shell/help_program_test.cpp
  tests/app/leistungen/leistungen_program_test.cpp
  tests/app/calendar/calendar_demo_program_test.cpp
  tests/app/calendar/calendar_program_test.cpp
  tests/app/appointments/planner_program_test.cpp
  tests/app/appointments/appointment_detail_program_test.cpp
  tests/app/calendar/calendar_quick_view_program_test.cpp
  tests/app/therapists/therapists_program_test.cpp
  tests/app/therapists/therapist_plan_program_test.cpp
  tests/app/therapists/working_hours_editor_test.cpp
  tests/app/shell/open_by_id_program_test.cpp
  tests/app/shell/monkey_program_test.cpp
  tests/app/office/office_program_test.cpp
  tests/app/office/users_devices_program_test.cpp
  tests/app/office/office_history_program_test.cpp
  tests/app/office/office_links_program_test.cpp
  tests/app/office/office_rights_program_test.cpp
  tests/app/office/service_block_program_test.cpp
  tests/app/office/accident_insurers_test.cpp
  tests/app/communication/communication_program_test.cpp
  tests/app/communication/mail_delivery_program_test.cpp
  tests/app/communication/communication_screen_test.cpp
  tests/app/communication/communication_view_model_test.cpp
  tests/app/communication/email_footer_test.cpp
  tests/app/communication/email_template_editor_test.cpp
  tests/app/communication/pending_appointment_mail_test.cpp
  tests/app/communication/send_message_test.cpp
  tests/app/prescriptions/record_program/prescription_billing_program_test.cpp
  tests/app/prescriptions/record_program/prescription_record_program_test.cpp
  tests/app/prescriptions/record_program/prescription_scan_program_test.cpp
  tests/app/patients/aiscanner_program/ai_scanner_program_test.cpp
  tests/app/shell/service_locator_test.cpp
  tests/app/shell/session_listener_test.cpp
  tests/app/shell/usage_and_feedback_test.cpp
  tests/app/statistics/statistics_view_model_test.cpp
  tests/app/statistics/statistics_program_test.cpp
  tests/app/statistics/statistics_screen_test.cpp
  tests/app/sync/sync_backend.cpp
  # Defines a macro before it includes the QR code reader's headers.
  tests/app/billing/invoice_payment_test.cpp
)

# Turns unity builds on for the given targets: their C++ sources in the source tree, by folder, in groups
# of at most LUMRIK_UNITY_BATCH_SIZE files; the files above, generated sources and headers stay on their own.
# The group files include their sources by paths relative to the source tree (which is on the include
# path), so a group compiles to the same input in every clone and the compiler cache serves other clones.
# Files that include their own moc output stay on their own too, so AUTOMOC still sees them, and so do
# files with compile settings of their own.
function(lumrik_unity)
  if(NOT LUMRIK_UNITY_BUILD)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    # A group includes its .cpp files, and GCC then takes the anonymous-namespace types they use in
    # templates for types of a header (-Wsubobject-linkage), which they are not.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    get_target_property(_dir ${target} SOURCE_DIR)
    get_target_property(_sources ${target} SOURCES)
    set(_folders "")
    set(_groups "")
    foreach(_source IN LISTS _sources)
      cmake_path(ABSOLUTE_PATH _source BASE_DIRECTORY "${_dir}" NORMALIZE OUTPUT_VARIABLE _absolute)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${_absolute}" NORMALIZE _in_tree)
      cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${_absolute}" NORMALIZE _in_build)
      if(NOT _in_tree OR _in_build OR NOT _absolute MATCHES "\\.cpp$")
        continue()
      endif()
      cmake_path(RELATIVE_PATH _absolute BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE _relative)
      if(_relative IN_LIST LUMRIK_UNITY_SKIP)
        continue()
      endif()
      file(STRINGS "${_absolute}" _moc_include REGEX "^#include \".*\\.moc\"")
      if(_moc_include)
        continue()
      endif()
      # A file with compile settings of its own keeps them only in a translation unit of its own.
      set(_own_settings FALSE)
      foreach(_property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS)
        get_source_file_property(_value "${_absolute}" TARGET_DIRECTORY ${target} ${_property})
        if(_value)
          set(_own_settings TRUE)
        endif()
      endforeach()
      if(_own_settings)
        continue()
      endif()
      cmake_path(GET _relative PARENT_PATH _folder)
      string(MAKE_C_IDENTIFIER "${_folder}" _folder_id)
      if(NOT _folder_id IN_LIST _folders)
        list(APPEND _folders ${_folder_id})
        set(_count_${_folder_id} 0)
      endif()
      math(EXPR _chunk "${_count_${_folder_id}} / ${LUMRIK_UNITY_BATCH_SIZE}")
      math(EXPR _count_${_folder_id} "${_count_${_folder_id}} + 1")
      set(_group "${_folder_id}_${_chunk}")
      if(NOT _group IN_LIST _groups)
        list(APPEND _groups ${_group})
        set(_content_${_group} "/* generated: one translation unit for a group of sources */\n")
      endif()
      string(APPEND _content_${_group} "#include \"${_relative}\"\n")
      set_source_files_properties(${_absolute} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    endforeach()
    set(_files "")
    foreach(_group IN LISTS _groups)
      set(_file "${PROJECT_BINARY_DIR}/unity/${target}/${_group}.cpp")
      # Written only when its text changes, so a reconfigure rebuilds no group that stayed the same.
      file(CONFIGURE OUTPUT "${_file}" CONTENT "${_content_${_group}}" @ONLY)
      target_sources(${target} PRIVATE "${_file}")
      list(APPEND _files "${_file}")
    endforeach()
    # Groups that no longer exist would only mislead whoever looks into the build folder.
    file(GLOB _old_files "${PROJECT_BINARY_DIR}/unity/${target}/*.cpp")
    if(_files)
      list(REMOVE_ITEM _old_files ${_files})
    endif()
    if(_old_files)
      file(REMOVE ${_old_files})
    endif()
  endforeach()
endfunction()
