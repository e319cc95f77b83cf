# One static library per source folder. Sources are every .cpp in the folder, so
# adding a file needs no edit here.
#
# Includes are written "folder/Header.h". Each library's include path is a folder of its
# own in the build tree holding one link, <folder> -> src/<folder>; the paths of the
# libraries it links come with them. So a library sees the headers of its own folder and
# of what it links, and an include that goes the wrong way (resampling reaching into core)
# fails to compile.
function(vantrel_include_stage folder out)
  set(stage ${CMAKE_BINARY_DIR}/include/${folder})
  set(link ${stage}/${folder})
  set(current "")
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} current)
  endif()
  if(NOT current STREQUAL "${PROJECT_SOURCE_DIR}/src/${folder}")
    file(MAKE_DIRECTORY ${stage})
    file(REMOVE ${link})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${link} SYMBOLIC)
  endif()
  set(${out} ${stage} PARENT_SCOPE)
endfunction()

# The include path of a target built from the current source folder by other means than
# vantrel_library (an executable, the Qt library): its own folder's headers, PRIVATE unless
# a scope is given.
function(vantrel_own_includes target)
  set(scope PRIVATE)
  if(ARGC GREATER 1)
    set(scope ${ARGV1})
  endif()
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  vantrel_include_stage(${folder} stage)
  target_include_directories(${target} ${scope} ${stage})
endfunction()

function(vantrel_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  vantrel_include_stage(${folder} stage)
  set(includes ${stage} ${CMAKE_BINARY_DIR}/generated)  # generated: Version.h, for all
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A folder whose code is still to come: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${includes})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${includes})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
  set_target_properties(${name} PROPERTIES VANTREL_SOURCES "${sources}" VANTREL_INCLUDES "${includes}"
    VANTREL_DEPENDS "${ARG_DEPENDS}" VANTREL_PRIVATE_DEPENDS "${ARG_PRIVATE_DEPENDS}")
endfunction()

# A copy of a library built with the flags of a sanitizer, named <name>_<suffix>. Project
# libraries it depends on are replaced by their own copies of that suffix when those exist,
# so make the copies in the order of the dependencies. Header-only folders give an
# interface copy.
function(vantrel_instrumented_copy name suffix)
  cmake_parse_arguments(ARG "" "" "COMPILE_OPTIONS;LINK_OPTIONS" ${ARGN})
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(deps ${name} INTERFACE_LINK_LIBRARIES)
    get_target_property(includes ${name} INTERFACE_INCLUDE_DIRECTORIES)
    set(private_deps "")
  else()
    get_target_property(sources ${name} VANTREL_SOURCES)
    get_target_property(includes ${name} VANTREL_INCLUDES)
    get_target_property(deps ${name} VANTREL_DEPENDS)
    get_target_property(private_deps ${name} VANTREL_PRIVATE_DEPENDS)
  endif()
  set(mapped "")
  foreach(dep IN LISTS deps)
    if(dep AND TARGET ${dep}_${suffix})
      list(APPEND mapped ${dep}_${suffix})
    elseif(dep)
      list(APPEND mapped ${dep})
    endif()
  endforeach()
  set(mapped_private "")
  foreach(dep IN LISTS private_deps)
    if(dep AND TARGET ${dep}_${suffix})
      list(APPEND mapped_private ${dep}_${suffix})
    elseif(dep)
      list(APPEND mapped_private ${dep})
    endif()
  endforeach()
  if(type STREQUAL "INTERFACE_LIBRARY")
    add_library(${name}_${suffix} INTERFACE)
    target_include_directories(${name}_${suffix} INTERFACE ${includes})
    target_link_libraries(${name}_${suffix} INTERFACE ${mapped})
    return()
  endif()
  add_library(${name}_${suffix} STATIC ${sources})
  target_include_directories(${name}_${suffix} PUBLIC ${includes})
  target_compile_options(${name}_${suffix} PUBLIC ${ARG_COMPILE_OPTIONS})
  target_link_options(${name}_${suffix} PUBLIC ${ARG_LINK_OPTIONS})
  target_link_libraries(${name}_${suffix} PUBLIC ${mapped} PRIVATE ${mapped_private})
endfunction()

# A copy of a library built with AddressSanitizer and UndefinedBehaviorSanitizer.
set(VANTREL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1)
function(vantrel_sanitized_copy name)
  vantrel_instrumented_copy(${name} san COMPILE_OPTIONS ${VANTREL_SANITIZER_FLAGS}
    LINK_OPTIONS -fsanitize=address,undefined)
endfunction()

# A copy of a library built with ThreadSanitizer.
set(VANTREL_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer -g -O1)
function(vantrel_tsan_copy name)
  vantrel_instrumented_copy(${name} tsan COMPILE_OPTIONS ${VANTREL_TSAN_FLAGS} LINK_OPTIONS -fsanitize=thread)
endfunction()
