# BLZ_SANITIZE=ON: every target built with AddressSanitizer and
# UndefinedBehaviorSanitizer; any finding ends the process with an error,
# so a test that meets one fails.
#
# The shared objects we build then need the sanitizer runtime loaded first
# in their process. A host that is not built with it (a cobc-built COBOL
# program, a C caller built by a test with plain cc) gets it through
# LD_PRELOAD: the tests find the runtime in $BLZ_FOREIGN_HOST_PRELOAD.
option(BLZ_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
set(BLZ_SANITIZER_PRELOAD "")
if(BLZ_SANITIZE)
  set(_flags -fsanitize=address,undefined -fno-sanitize-recover=all
             -fno-omit-frame-pointer)
  add_compile_options(${_flags})
  add_link_options(-fsanitize=address,undefined)
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
    OUTPUT_VARIABLE BLZ_SANITIZER_PRELOAD OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${BLZ_SANITIZER_PRELOAD}")
    message(FATAL_ERROR "BLZ_SANITIZE: the compiler does not name libasan.so")
  endif()
  # ctest reads this before the tests and passes the settings on to every
  # test process.
  set(BLZ_LSAN_SUPPRESSIONS ${CMAKE_CURRENT_LIST_DIR}/lsan_suppressions.txt)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/sanitizer_test_env.cmake.in
                 ${CMAKE_BINARY_DIR}/sanitizer_test_env.cmake @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
               ${CMAKE_BINARY_DIR}/sanitizer_test_env.cmake)
endif()
