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
  set(_first "${_dir}/package/files/${prefix}-latin-400-normal.woff")
  if(NOT EXISTS "${_first}")
    lumrik_npm_pack(fontsource ${name} ${version} ${sha512} "${_dir}")
    file(ARCHIVE_EXTRACT INPUT "${_dir}/fontsource-${name}-${version}.tgz" DESTINATION "${_dir}"
         PATTERNS "package/files/*-latin-*-normal.woff" "package/LICENSE")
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

# The faces the PDF documents embed, compiled into the program as Qt resources (":/pdf-fonts/<file>"):
# Roboto Regular, Bold and Italic and Noto Sans Regular and Bold from Debian (fonts-roboto-unhinted,
# fonts-noto-core), Montserrat Regular and Newsreader Medium as static TTFs from the npm registry's
# @expo-google-fonts packages, pinned by version and SHA-512 like the @fontsource ones above. The screens'
# Montserrat is another file of that family; the documents embed exactly these.
set(LUMRIK_PDF_FONTS_DIR "${CMAKE_BINARY_DIR}/generated/pdf_fonts")
set(LUMRIK_NOTO_SOURCE_DIR "/usr/share/fonts/truetype/noto"
    CACHE PATH "Folder with the Noto Sans TTF files of Debian's fonts-noto-core")
set(LUMRIK_PDF_FONT_FILES "")

# lumrik_expo_font(<package name> <version> <sha512> <file inside the package>)
function(lumrik_expo_font name version sha512 member)
  set(_dir "${CMAKE_BINARY_DIR}/_deps/expo-google-fonts-${name}-${version}")
  get_filename_component(_file "${member}" NAME)
  if(NOT EXISTS "${_dir}/package/${member}")
    lumrik_npm_pack(expo-google-fonts ${name} ${version} ${sha512} "${_dir}")
    file(ARCHIVE_EXTRACT INPUT "${_dir}/expo-google-fonts-${name}-${version}.tgz" DESTINATION "${_dir}"
         PATTERNS "package/${member}")
  endif()
  file(COPY "${_dir}/package/${member}" DESTINATION "${LUMRIK_PDF_FONTS_DIR}")
  set(LUMRIK_PDF_FONT_FILES ${LUMRIK_PDF_FONT_FILES} "${_file}" PARENT_SCOPE)
endfunction()

lumrik_expo_font(montserrat 0.4.2
  "5f2abbaca261859384d57938c0a49256851e3a4166404321b59de9745ae061c90664cb35d790299a5775008f09bbecab9791b30dd7d1082a91af7dddbc40d850"
  400Regular/Montserrat_400Regular.ttf)
lumrik_expo_font(newsreader 0.4.1
  "8fde96d75dbe9a3fd560fd3a0c2ab4d30fadc32c38db0d0c63b78707f5d78a834af3405c1b470893fce8823384359498eea7a3cc815b1c4fcf658aa587fe9529"
  500Medium/Newsreader_500Medium.ttf)
foreach(_file IN ITEMS "${LUMRIK_ROBOTO_SOURCE_DIR}/Roboto-Regular.ttf" "${LUMRIK_ROBOTO_SOURCE_DIR}/Roboto-Bold.ttf"
                       "${LUMRIK_ROBOTO_SOURCE_DIR}/Roboto-Italic.ttf" "${LUMRIK_NOTO_SOURCE_DIR}/NotoSans-Regular.ttf"
                       "${LUMRIK_NOTO_SOURCE_DIR}/NotoSans-Bold.ttf")
  if(NOT EXISTS "${_file}")
    message(FATAL_ERROR "${_file} is missing: install Debian's fonts-roboto and fonts-noto-core (scripts/setup.sh does)")
  endif()
  file(COPY "${_file}" DESTINATION "${LUMRIK_PDF_FONTS_DIR}")
  get_filename_component(_name "${_file}" NAME)
  list(APPEND LUMRIK_PDF_FONT_FILES "${_name}")
endforeach()
