# The hardening a Debian package is built with (dpkg-buildflags with
# hardening=+all): fortified libc calls, stack protector and stack clash
# protection, read-only relocations bound at load time, and
# position-independent executables. On by default; a sanitizer or fuzz
# build leaves _FORTIFY_SOURCE out, since AddressSanitizer replaces those
# functions itself.
option(BLZ_HARDENING "Build with the Debian hardening flags" ON)
if(BLZ_HARDENING)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection
                      -Wformat -Werror=format-security)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
    add_compile_options(-fcf-protection)
  endif()
  if(NOT BLZ_SANITIZE AND NOT BLZ_FUZZ)
    # Fortified calls need the optimiser; a build without it (Debug) would
    # only get the compiler's warning.
    add_compile_options(
      "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
