# The files the program looks for beside itself (data/ in the source tree) are
# copied next to the executables, so the build tree is laid out like an install.
file(GLOB_RECURSE VANTREL_DATA_FILES CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/data ${PROJECT_SOURCE_DIR}/data/*)
set(VANTREL_DATA_OUTPUTS "")
foreach(file IN LISTS VANTREL_DATA_FILES)
  set(output ${VANTREL_RUNTIME_DIR}/${file})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/data/${file} ${output}
    DEPENDS ${PROJECT_SOURCE_DIR}/data/${file} VERBATIM)
  list(APPEND VANTREL_DATA_OUTPUTS ${output})
endforeach()
add_custom_target(vantrel_runtime_data ALL DEPENDS ${VANTREL_DATA_OUTPUTS})
