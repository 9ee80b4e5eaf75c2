# Run after a test program is built: lists its tests and writes the CTest
# file that runs it once per test suite. A process per suite instead of per
# test: starting a sanitizer-built program (and the shared libraries it
# loads) costs more than most tests, and a suite's tests share their fixture
# code anyway. CTest still runs the suites side by side.
# A suite may run as long as its tests each could on their own.
#   -D EXE=program -D NAME=prefix -D WORKDIR=folder -D OUT=file.cmake
#   -D PER_TEST=seconds
execute_process(COMMAND "${EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKDIR}" TIMEOUT 60
                OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${result}):\n${listing}")
endif()
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end in '.', perhaps followed by
  # a comment naming a type parameter; test lines are indented.
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( *#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT DEFINED count_${suite})
      list(APPEND suites "${suite}")
      set(count_${suite} 0)
    endif()
  elseif(line MATCHES "^  [A-Za-z0-9_/]" AND suite)
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()
# Suites named ...Session run whole programs in real time against each other
# over sockets, their clicks and keys on the clock: they take two
# processors, so that on a small machine nothing else starves them. Suites
# named ...Desktop drive a program in a real window with clicks on the
# clock and compare screenshots: they run with no other test beside them.
set(script "")
foreach(suite IN LISTS suites)
  set(test "${NAME}.${suite}")
  math(EXPR timeout "${PER_TEST} * ${count_${suite}}")
  set(processors 1)
  set(serial "")
  if(suite MATCHES "Session$")
    set(processors 2)
  elseif(suite MATCHES "Desktop$")
    set(serial " RUN_SERIAL TRUE")
  endif()
  string(APPEND script
    "add_test([==[${test}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
    " TIMEOUT ${timeout} PROCESSORS ${processors}${serial}"
    " ENVIRONMENT [==[HFKS_BACKEND=headless;SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy]==])\n")
endforeach()
file(WRITE "${OUT}" "${script}")
