# Our own targets compile warning-clean with -Wall -Wextra; third-party code (SQLCipher) does not get these.
function(lumrik_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
endfunction()
