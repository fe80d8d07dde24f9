# Helpers every folder uses, so a folder's CMakeLists.txt stays a few lines long.

# project_library(NAME DIR [QT] [RECURSE] [DEPS ...]): a static library of every .cpp in DIR (not
# recursive; with RECURSE, its subfolders' too, for a folder split by concern that is still one
# library). A folder with no sources yet becomes an interface library, so dependants still link.
function(project_library name dir)
  cmake_parse_arguments(ARG "QT;RECURSE" "" "DEPS;EXCLUDE" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  endif()
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    if(ARG_QT)
      set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# project_tests(LABEL DIR DEPS ...): one test program per *_test.cpp in DIR, each test case a
# ctest test carrying LABEL. Separate programs keep one half-built file from stopping the rest.
# With WITHOUT_QT, the test files that need Qt are left out (for builds without Qt).
# Every test runs headless (QT_QPA_PLATFORM=offscreen) and silent (SDL_AUDIODRIVER=dummy).
# TEST_ENVIRONMENT entries "Stem:NAME=VALUE" add NAME=VALUE to the environment of the test
# program built from Stem.cpp only (the web engine's sandbox switch, for the tests that need it).
function(project_tests label dir)
  cmake_parse_arguments(ARG "WITHOUT_QT;RECURSE" "" "DEPS;TEST_ENVIRONMENT" ${ARGN})
  # With RECURSE, the test files of DIR's subfolders count too, for a test folder that follows a
  # library split into subfolders: they all carry LABEL and share DIR's support files.
  if(ARG_RECURSE)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
    list(FILTER tests EXCLUDE REGEX "/support/[^/]*$")
  else()
    file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  endif()
  if(ARG_WITHOUT_QT)
    split_by_qt(qt_tests tests ${tests})
  endif()
  # The folder's support files build once, as <label>_support, which other folders' tests may link.
  file(GLOB support CONFIGURE_DEPENDS ${dir}/support/*.cpp)
  set(support_lib "")
  if(support)
    set(support_lib ${label}_support)
    add_library(${support_lib} STATIC ${support})
    target_link_libraries(${support_lib} PUBLIC ${ARG_DEPS} test_support GTest::gtest GTest::gmock)
    target_compile_definitions(${support_lib} PRIVATE TEST_SOURCE_DIR="${dir}" PROJECT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                      PROJECT_BINARY_DIR="${PROJECT_BINARY_DIR}")
    target_include_directories(${support_lib} PUBLIC ${dir})
  endif()
  foreach(test_source IN LISTS tests)
    get_filename_component(stem ${test_source} NAME_WE)
    set(target ${label}_${stem})
    add_executable(${target} ${test_source})
    target_link_libraries(${target} PRIVATE ${support_lib} ${ARG_DEPS} test_support GTest::gtest GTest::gmock
                                            GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE TEST_SOURCE_DIR="${dir}" PROJECT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                 PROJECT_BINARY_DIR="${PROJECT_BINARY_DIR}")
    set(environment "QT_QPA_PLATFORM=offscreen" "SDL_AUDIODRIVER=dummy")
    foreach(entry IN LISTS ARG_TEST_ENVIRONMENT)
      if(entry MATCHES "^${stem}:(.+=.*)$")
        list(APPEND environment "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS ${label} TIMEOUT 120)
    # The discovery script hands PROPERTIES on as one flat list, so a list value such as the
    # environment would reach the tests as its first entry only. ctest reads this file after
    # the one that defines the program's tests and gives them the whole list.
    set(environment_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
    file(CONFIGURE OUTPUT ${environment_file} @ONLY CONTENT
"if(${target}_TESTS)
  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT \"${environment}\")
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_file})
  endforeach()
endfunction()

# uses_qt(OUT FILE): true when FILE, its header, or a project header either of them includes
# pulls in Qt. Lets one folder hold both the Qt-free core and the Qt side without a file list.
function(uses_qt out file)
  get_filename_component(dir ${file} DIRECTORY)
  get_filename_component(stem ${file} NAME_WE)
  set(candidates ${file})
  if(EXISTS ${dir}/${stem}.h)
    list(APPEND candidates ${dir}/${stem}.h)
  endif()
  set(seen "")
  set(result FALSE)
  while(candidates AND NOT result)
    list(POP_FRONT candidates current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    file(STRINGS ${current} includes REGEX "^[ \t]*#[ \t]*include[ \t]+[<\"]")
    foreach(line IN LISTS includes)
      if(line MATCHES "#[ \t]*include[ \t]+<Q")
        set(result TRUE)
        break()
      endif()
      if(line MATCHES "#[ \t]*include[ \t]+\"([^\"]+)\"")
        set(included ${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_1})
        if(NOT EXISTS ${included})
          set(included ${dir}/${CMAKE_MATCH_1})
        endif()
        if(EXISTS ${included})
          list(APPEND candidates ${included})
        endif()
      endif()
    endforeach()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# split_by_qt(QT_OUT PLAIN_OUT FILES...): the files that need Qt and those that do not.
function(split_by_qt qt_out plain_out)
  set(qt_files "")
  set(plain_files "")
  foreach(file IN LISTS ARGN)
    uses_qt(needs_qt ${file})
    if(needs_qt)
      list(APPEND qt_files ${file})
    else()
      list(APPEND plain_files ${file})
    endif()
  endforeach()
  set(${qt_out} ${qt_files} PARENT_SCOPE)
  set(${plain_out} ${plain_files} PARENT_SCOPE)
endfunction()
