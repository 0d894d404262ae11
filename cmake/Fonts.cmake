# The three font families of the design and the two symbol fonts of the widget kit, bundled with the
# program and registered at start; nothing is fetched at run time. Montserrat, Advent Pro and the outlined
# and rounded symbol fonts come from the npm registry's @fontsource packages, pinned by version and SHA-512
# and unpacked into the build tree at configure time (never committed); Roboto comes from Debian's
# fonts-roboto (scripts/setup.sh installs it). Only the upright Latin faces are taken (they cover German;
# the symbol packages put their private-use glyphs into the same file), as WOFF 1.0, which FreeType reads
# without further libraries. Of the symbol fonts only the regular weight is taken: icons use no other.
#
# Everything lands in <build>/share/lumrik/fonts/<family>/, beside bin/ and tests/: the program finds its
# fonts at <folder of the executable>/../share/lumrik/fonts, in the build tree as after an installation.

set(LUMRIK_FONTS_OUTPUT_DIR "${CMAKE_BINARY_DIR}/share/lumrik/fonts")
set(LUMRIK_FONT_WEIGHTS 100 200 300 400 500 600 700 800 900)

set(LUMRIK_ROBOTO_SOURCE_DIR "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF"
    CACHE PATH "Folder with the Roboto TTF files of Debian's fonts-roboto")

# lumrik_fontsource(<package name> <version> <sha512> <file prefix> <output folder name> [WEIGHTS <w>...])
# Without WEIGHTS every weight of LUMRIK_FONT_WEIGHTS is taken.
function(lumrik_fontsource name version sha512 prefix folder)
  cmake_parse_arguments(ARG "" "" "WEIGHTS" ${ARGN})
  set(_weights ${LUMRIK_FONT_WEIGHTS})
  if(ARG_WEIGHTS)
    set(_weights ${ARG_WEIGHTS})
  endif()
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
  foreach(_weight IN LISTS _weights)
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
lumrik_fontsource(material-symbols-outlined 5.3.8
  "1e96195f9077cdfcbbd0f5f8c5861a188f420834428c970cba672c8490d96c6defb500503eb062ed022a69db828c3af2a3d67c8cd4058e3e37efc30c0160a45b"
  material-symbols-outlined material-symbols-outlined WEIGHTS 400)
lumrik_fontsource(material-symbols-rounded 5.3.8
  "4b9d86f2e7f48f90f30883662fda52c6ecb3fdd901a3f5aa382c3473a7edab84a7e7a8d6b3dcb9a6eff2ac074cacb20bc403876e7769971d128750999ac10ffb"
  material-symbols-rounded material-symbols-rounded WEIGHTS 400)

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
