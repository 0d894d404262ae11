# The three font families of the design, bundled with the program and registered at start; nothing is
# fetched at run time. Montserrat and Advent Pro come from the npm registry's @fontsource packages, pinned
# by version and SHA-512 and unpacked into the build tree at configure time (never committed); Roboto comes
# from Debian's fonts-roboto (scripts/setup.sh installs it). Only the upright Latin faces are taken (they
# cover German), as WOFF 1.0, which FreeType reads without further libraries.
#
# Everything lands in <build>/share/lumrik/fonts/<family>/, beside bin/ and tests/: the program finds its
# fonts at <folder of the executable>/../share/lumrik/fonts, in the build tree as after an installation.

set(LUMRIK_FONTS_OUTPUT_DIR "${CMAKE_BINARY_DIR}/share/lumrik/fonts")
set(LUMRIK_FONT_WEIGHTS 100 200 300 400 500 600 700 800 900)

set(LUMRIK_ROBOTO_SOURCE_DIR "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF"
    CACHE PATH "Folder with the Roboto TTF files of Debian's fonts-roboto")

# lumrik_fontsource(<package name> <version> <sha512> <file prefix> <output folder name>)
function(lumrik_fontsource name version sha512 prefix folder)
  set(_dir "${CMAKE_BINARY_DIR}/_deps/fontsource-${name}-${version}")
  set(_tarball "${_dir}/fontsource-${name}-${version}.tgz")
  set(_first "${_dir}/package/files/${prefix}-latin-400-normal.woff")
  if(NOT EXISTS "${_first}")
    find_program(NPM_PROGRAM npm REQUIRED)
    file(MAKE_DIRECTORY "${_dir}")
    if(NOT EXISTS "${_tarball}")
      message(STATUS "Fetching @fontsource/${name}@${version} from the npm registry")
      execute_process(
        COMMAND ${NPM_PROGRAM} pack --silent "@fontsource/${name}@${version}"
        WORKING_DIRECTORY "${_dir}"
        RESULT_VARIABLE _npm_result)
      if(NOT _npm_result EQUAL 0 OR NOT EXISTS "${_tarball}")
        message(FATAL_ERROR "Could not fetch @fontsource/${name}@${version} with npm")
      endif()
    endif()
    file(SHA512 "${_tarball}" _actual)
    if(NOT _actual STREQUAL sha512)
      file(REMOVE "${_tarball}")
      message(FATAL_ERROR "@fontsource/${name} tarball has the wrong SHA-512 (${_actual}); removed it")
    endif()
    file(ARCHIVE_EXTRACT INPUT "${_tarball}" DESTINATION "${_dir}" PATTERNS "package/files/*-latin-*-normal.woff"
         "package/LICENSE")
  endif()
  foreach(_weight IN LISTS LUMRIK_FONT_WEIGHTS)
    file(COPY "${_dir}/package/files/${prefix}-latin-${_weight}-normal.woff"
         DESTINATION "${LUMRIK_FONTS_OUTPUT_DIR}/${folder}")
  endforeach()
  file(COPY "${_dir}/package/LICENSE" DESTINATION "${LUMRIK_FONTS_OUTPUT_DIR}/${folder}")
endfunction()

lumrik_fontsource(montserrat 5.3.0
  "8903c3b593a798ce6287824119a3125e2b116a9d22c5bf5b014c36843b58ec48d57daaa288d94ab55b8997d5dc971530b7030c1cd7165df411eb323dc74e7e4e"
  montserrat montserrat)
lumrik_fontsource(advent-pro 5.3.0
  "a2b753b4489abe5085e69eb09d6f131584953eef3b4654d8ee7827b1106da8a761c8fb8e4a741a6b9e27bc39678b9cba4907e6d7a20514ceeba9594104fba3ac"
  advent-pro advent-pro)

set(_roboto_faces Thin Light Regular Medium Bold Black)
foreach(_face IN LISTS _roboto_faces)
  set(_file "${LUMRIK_ROBOTO_SOURCE_DIR}/Roboto-${_face}.ttf")
  if(NOT EXISTS "${_file}")
    message(FATAL_ERROR "${_file} is missing: install Debian's fonts-roboto (scripts/setup.sh does)")
  endif()
  file(COPY "${_file}" DESTINATION "${LUMRIK_FONTS_OUTPUT_DIR}/roboto")
endforeach()
set(_roboto_copyright "/usr/share/doc/fonts-roboto-unhinted/copyright")
if(EXISTS "${_roboto_copyright}")
  file(COPY "${_roboto_copyright}" DESTINATION "${LUMRIK_FONTS_OUTPUT_DIR}/roboto")
endif()
