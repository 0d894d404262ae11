# Packages the build takes from the npm registry (the SQLCipher amalgamation, fonts), fetched at configure
# time into the build tree, never committed.

# lumrik_npm_pack(<scope> <name> <version> <sha512> <folder>): the package's tarball in <folder>, fetched with
# npm when missing and checked against its SHA-512 (a wrong one is removed and stops the configuration).
function(lumrik_npm_pack scope name version sha512 dir)
  set(_tarball "${dir}/${scope}-${name}-${version}.tgz")
  find_program(NPM_PROGRAM npm REQUIRED)
  file(MAKE_DIRECTORY "${dir}")
  if(NOT EXISTS "${_tarball}")
    message(STATUS "Fetching @${scope}/${name}@${version} from the npm registry")
    execute_process(
      COMMAND ${NPM_PROGRAM} pack --silent "@${scope}/${name}@${version}"
      WORKING_DIRECTORY "${dir}"
      RESULT_VARIABLE _npm_result)
    if(NOT _npm_result EQUAL 0 OR NOT EXISTS "${_tarball}")
      message(FATAL_ERROR "Could not fetch @${scope}/${name}@${version} with npm")
    endif()
  endif()
  file(SHA512 "${_tarball}" _actual)
  if(NOT _actual STREQUAL sha512)
    file(REMOVE "${_tarball}")
    message(FATAL_ERROR "@${scope}/${name} tarball has the wrong SHA-512 (${_actual}); removed it")
  endif()
endfunction()
