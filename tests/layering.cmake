# Checks the floors of the source tree: each subsystem folder includes only
# its own headers and those of the folders below it, and of another
# subsystem only its database side (server/), never its windows.
#
#   shell  <-  printlayout, platform  <-  verify (its windows drive the fingerprint reader), stock
#          <-  drugs  <-  partners
#          <-  purchasing, retail, wholesale, admin (side by side)
#          <-  reports (the query window every report window stands on)
#          <-  exchange (its branch report windows stand on reports)
#          <-  branch (its transfer confirmation refreshes base data through exchange/server)
#
# What several subsystems share (in-use lists, the master-data dialog frame,
# the drug editors' opener, the bill-window base) lives in shell/. Tests are
# the one place that puts subsystems together, as the program does, and are
# not checked.
#
# Run: cmake -DSOURCE_DIR=<tree> -P layering.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(floors
  shell 0
  printlayout 1 platform 1
  verify 2 stock 2
  drugs 3
  partners 4
  purchasing 5 retail 5 wholesale 5 admin 5
  reports 6
  exchange 7
  branch 8)
set(subsystems stock drugs partners purchasing retail wholesale admin exchange branch)

set(folders "")
list(LENGTH floors n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET floors ${i} folder)
  list(GET floors ${j} floor)
  set(floor_${folder} ${floor})
  if(IS_DIRECTORY ${SOURCE_DIR}/${folder})
    list(APPEND folders ${folder})
  endif()
endforeach()

# Where each header lives: "<folder>" or "<folder>/server" per header name.
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE headers RELATIVE ${SOURCE_DIR}/${folder} ${SOURCE_DIR}/${folder}/*.h)
  foreach(h IN LISTS headers)
    get_filename_component(name ${h} NAME)
    string(MAKE_C_IDENTIFIER "${name}" key)
    set(place "${folder}")
    if(h MATCHES "(^|/)server/")
      set(place "${folder}/server")
    endif()
    list(APPEND owners_${key} ${place})
  endforeach()
endforeach()

set(faults "")
set(checked 0)
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(src IN LISTS sources)
    if(src MATCHES "(^|/)tests/")
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${SOURCE_DIR}/${src} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" inc "${line}")
      get_filename_component(name ${inc} NAME)
      string(MAKE_C_IDENTIFIER "${name}" key)
      if(NOT DEFINED owners_${key})
        continue()
      endif()
      # A header of the folder itself is always fine; else the lowest folder
      # that holds a header of that name is the one meant.
      set(own FALSE)
      set(best "")
      set(best_floor 99)
      foreach(place IN LISTS owners_${key})
        string(REGEX REPLACE "/server$" "" owner ${place})
        if(owner STREQUAL folder)
          set(own TRUE)
        elseif(floor_${owner} LESS best_floor)
          set(best ${place})
          set(best_floor ${floor_${owner}})
        endif()
      endforeach()
      if(own OR best STREQUAL "")
        continue()
      endif()
      string(REGEX REPLACE "/server$" "" owner ${best})
      if(NOT floor_${owner} LESS floor_${folder})
        list(APPEND faults "${src} includes ${inc} of ${owner}/, which is not below ${folder}/")
      elseif(owner IN_LIST subsystems AND NOT best MATCHES "/server$")
        list(APPEND faults "${src} includes ${inc}, a window header of ${owner}/")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no source read under ${SOURCE_DIR}")
endif()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes across the floors:\n  ${text}")
endif()
message(STATUS "${checked} files keep to their floors")
