# Shared build helpers.

# Our own code is built with -Wall -Wextra. Warnings are errors only where the project's own
# checks build it (scripts/test, scripts/fuzz, scripts/package turn PLIVOTA_WERROR on): a warning
# that another compiler or another optimisation level finds must stop our builds, never a
# user's or a distribution's.
option(PLIVOTA_WERROR "Treat compiler warnings in our own code as errors" OFF)

# The test script's sanitizer tree links the program's own libraries as shared objects: linked in
# statically, every one of its test programs would carry its own instrumented copy of them, some
# 300 MB each. The program, the packages and every other tree link them statically.
option(PLIVOTA_SHARED_LIBS "Link the program's own libraries as shared objects" OFF)
if(PLIVOTA_SHARED_LIBS)
  set(PLIVOTA_LIBRARY_TYPE SHARED)
else()
  set(PLIVOTA_LIBRARY_TYPE STATIC)
endif()

function(plivota_warnings target)
  if(PLIVOTA_WERROR)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra)
  endif()
  # GCC 12 reports false -Wrestrict overlaps inside std::string at -O3.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

# plivota_folder_library(<name> [SUBDIR <dir>] [ROOMS <dirs...>] [QT_WIDGETS] DEPS <targets...>)
# Builds every .cpp of the current folder (or SUBDIR), and of its subfolders named in ROOMS, into
# the library plivota_<name>. New files are picked up without editing this list.
function(plivota_folder_library name)
  cmake_parse_arguments(ARG "QT_WIDGETS" "SUBDIR" "DEPS;ROOMS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_SUBDIR)
    set(dir ${dir}/${ARG_SUBDIR})
  endif()
  set(globs ${dir})
  foreach(room ${ARG_ROOMS})
    list(APPEND globs ${dir}/${room})
  endforeach()
  set(sources)
  set(headers)
  foreach(folder ${globs})
    file(GLOB found_sources CONFIGURE_DEPENDS ${folder}/*.cpp)
    file(GLOB found_headers CONFIGURE_DEPENDS ${folder}/*.h)
    list(APPEND sources ${found_sources})
    list(APPEND headers ${found_headers})
  endforeach()
  set(target plivota_${name})
  if(sources)
    add_library(${target} ${PLIVOTA_LIBRARY_TYPE} ${sources} ${headers})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    plivota_warnings(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Puts the name tables (PLIVOTA_NAME_TABLES, made in importers/) beside the programs of the current
# folder, where the programs look for them; the programs named (ARGN) wait for the copy.
function(plivota_copy_name_tables)
  get_filename_component(folder ${CMAKE_CURRENT_BINARY_DIR} NAME)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/plivota6_names.dat)
  add_custom_command(OUTPUT ${copy}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PLIVOTA_NAME_TABLES} ${copy}
    DEPENDS ${PLIVOTA_NAME_TABLES} plivota_name_tables)
  add_custom_target(plivota_name_tables_${folder} ALL DEPENDS ${copy})
  foreach(target ${ARGN})
    add_dependencies(${target} plivota_name_tables_${folder})
  endforeach()
endfunction()
