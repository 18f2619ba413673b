# Shared build settings for the Qt parts of Corvalis.

function(corvalis_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# A Qt Test executable registered with CTest. Each test gets a fresh program
# folder and per-user settings folder through TestEnv. Tests that touch a
# store database say DB: they run again on PostgreSQL (label "db").
function(corvalis_add_test name)
  cmake_parse_arguments(T "DB" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test corvalis_testsupport ${T_LIBS})
  corvalis_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false"
    TIMEOUT 600)
  if(T_DB)
    set_tests_properties(${name} PROPERTIES LABELS db)
  endif()
endfunction()
