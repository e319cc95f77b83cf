# The flag pictures of the language menu: the 16x11 PNGs of Debian's
# famfamfam-flag-png, copied next to the executables into Languages/Flags (not
# kept in the repository); the install takes the folder from there. Without the
# package the menu shows no flags.
set(VANTREL_FLAGS_SOURCE_DIR /usr/share/flags/countries/16x11 CACHE PATH "Folder of the 16x11 country flags")
file(GLOB VANTREL_FLAG_FILES CONFIGURE_DEPENDS ${VANTREL_FLAGS_SOURCE_DIR}/*.png)
if(VANTREL_FLAG_FILES)
  set(flags_stamp ${CMAKE_BINARY_DIR}/generated/language-flags.stamp)
  add_custom_command(OUTPUT ${flags_stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VANTREL_RUNTIME_DIR}/Languages/Flags
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VANTREL_FLAG_FILES} ${VANTREL_RUNTIME_DIR}/Languages/Flags/
    COMMAND ${CMAKE_COMMAND} -E touch ${flags_stamp}
    DEPENDS ${VANTREL_FLAG_FILES} VERBATIM)
  add_custom_target(vantrel_language_flags ALL DEPENDS ${flags_stamp})
else()
  message(STATUS "No country flags in ${VANTREL_FLAGS_SOURCE_DIR} (famfamfam-flag-png): the language menu shows none")
endif()
