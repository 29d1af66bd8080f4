# The manual page cvn-console(1), written from the console's own help records, and the Debian
# package (target `deb`, which `make package` builds).

# The generator registers the same commands as the console and prints their help in roff.
add_executable(cvn-man-page ${CMAKE_SOURCE_DIR}/packaging/man_page_main.cpp)
target_link_libraries(cvn-man-page PRIVATE cvn_commands)
# Run once per build and never debugged: its debug information would only slow the link.
target_link_options(cvn-man-page PRIVATE -Wl,--strip-debug)

# The page is dated by the newest release in the changelog, not by the day of the build.
string(REGEX MATCH "## \\[[^]]*\\] - ([0-9]+-[0-9]+-[0-9]+)" _release "${CVN_CHANGELOG_TEXT}")
set(CVN_RELEASE_DATE "${CMAKE_MATCH_1}")
set(CVN_MAN_PAGE ${CMAKE_BINARY_DIR}/cvn-console.1)
add_custom_command(OUTPUT ${CVN_MAN_PAGE}
  COMMAND cvn-man-page ${CVN_MAN_PAGE} "${CVN_RELEASE_DATE}"
  DEPENDS cvn-man-page
  COMMENT "Writing the manual page cvn-console.1"
  VERBATIM)
add_custom_target(man-page ALL DEPENDS ${CVN_MAN_PAGE})

# A Debian version starts with a digit: an unversioned build is 0~development.
if(CVN_VERSION MATCHES "^[0-9]")
  set(CVN_DEB_VERSION "${CVN_VERSION}")
else()
  string(TOLOWER "0~${CVN_VERSION}" CVN_DEB_VERSION)
endif()
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE CVN_DEB_ARCH
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _arch_status)
if(NOT _arch_status EQUAL 0 OR NOT CVN_DEB_ARCH)
  set(CVN_DEB_ARCH unknown)
endif()
set(CVN_DEB_FILE ${CMAKE_BINARY_DIR}/cvn-console_${CVN_DEB_VERSION}_${CVN_DEB_ARCH}.deb)
file(GLOB packaged_inputs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/*
     ${CMAKE_SOURCE_DIR}/completion/cvn-console.*)
# Their list, rewritten only when it changes: a file taken away builds the package again too.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/deb-inputs.txt CONTENT "${packaged_inputs}\n")
add_custom_command(OUTPUT ${CVN_DEB_FILE}
  COMMAND bash ${CMAKE_SOURCE_DIR}/packaging/build-deb ${CMAKE_SOURCE_DIR}
          $<TARGET_FILE:cvn-console> ${CVN_MAN_PAGE} ${CVN_DEB_VERSION} ${CVN_DEB_ARCH}
          ${CVN_DEB_FILE} ${CMAKE_BINARY_DIR}/deb
  DEPENDS cvn-console ${CVN_MAN_PAGE} ${packaged_inputs} ${CMAKE_BINARY_DIR}/deb-inputs.txt
          ${CMAKE_SOURCE_DIR}/README.md
          ${CMAKE_SOURCE_DIR}/CHANGELOG.md
  COMMENT "Building ${CVN_DEB_FILE}"
  VERBATIM)
add_custom_target(deb DEPENDS ${CVN_DEB_FILE})

# The package's test finds the package and the page here; it skips when the package is not built.
if(TARGET e2e_tests)
  target_compile_definitions(e2e_tests PRIVATE CVN_DEB_FILE="${CVN_DEB_FILE}"
                             CVN_MAN_PAGE="${CVN_MAN_PAGE}")
  add_dependencies(e2e_tests man-page)
endif()
