# One static library per source folder. Sources are every .cpp in the folder, so
# adding a file needs no edit here.
function(vantrel_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A folder whose code is still to come: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
  set_target_properties(${name} PROPERTIES VANTREL_SOURCES "${sources}"
    VANTREL_DEPENDS "${ARG_DEPENDS}" VANTREL_PRIVATE_DEPENDS "${ARG_PRIVATE_DEPENDS}")
endfunction()

# A copy of a library built with extra compile and link options, named
# <name><suffix>. Project libraries it depends on are replaced by their own
# copies with the same suffix when those exist, so make the copies in the order
# of the dependencies. Header-only folders give an interface copy.
function(vantrel_instrumented_copy name suffix)
  cmake_parse_arguments(ARG "" "" "COMPILE_OPTIONS;LINK_OPTIONS" ${ARGN})
  get_target_property(type ${name} TYPE)
  set(mapped "")
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(deps ${name} INTERFACE_LINK_LIBRARIES)
    set(private_deps "")
  else()
    get_target_property(sources ${name} VANTREL_SOURCES)
    get_target_property(deps ${name} VANTREL_DEPENDS)
    get_target_property(private_deps ${name} VANTREL_PRIVATE_DEPENDS)
  endif()
  foreach(dep IN LISTS deps private_deps)
    if(dep AND TARGET ${dep}${suffix})
      list(APPEND mapped ${dep}${suffix})
    elseif(dep)
      list(APPEND mapped ${dep})
    endif()
  endforeach()
  if(type STREQUAL "INTERFACE_LIBRARY")
    add_library(${name}${suffix} INTERFACE)
    target_include_directories(${name}${suffix} INTERFACE ${PROJECT_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name}${suffix} INTERFACE ${mapped})
    return()
  endif()
  add_library(${name}${suffix} STATIC ${sources})
  target_include_directories(${name}${suffix} PUBLIC ${PROJECT_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(${name}${suffix} PUBLIC ${ARG_COMPILE_OPTIONS})
  target_link_options(${name}${suffix} PUBLIC ${ARG_LINK_OPTIONS})
  target_link_libraries(${name}${suffix} PUBLIC ${mapped})
endfunction()

# A copy of a library built with AddressSanitizer and UndefinedBehaviorSanitizer.
set(VANTREL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1)
function(vantrel_sanitized_copy name)
  vantrel_instrumented_copy(${name} _san COMPILE_OPTIONS ${VANTREL_SANITIZER_FLAGS}
    LINK_OPTIONS -fsanitize=address,undefined)
endfunction()
