# Run after a test program is built (cmake -P): lists its tests and writes a
# CTest file with one test per GoogleTest suite, so CTest starts the program
# once per suite rather than once per test. The tests on the sound list
# (SOUND: a regular expression over Suite.Test names) get a test of their own
# per suite, labelled "sound", and are left out of the suite's.
#   PROGRAM  the test program    OUT  the CTest file to write
#   TIMEOUT  seconds a suite may take
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed: ${result}")
endif()

string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #]+)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set("others_${suite}" 0)
    set("sound_${suite}")
  elseif(line MATCHES "^  ([^ #]+)" AND NOT suite STREQUAL "")
    set(test "${suite}.${CMAKE_MATCH_1}")
    if(NOT SOUND STREQUAL "" AND test MATCHES "^(${SOUND})$")
      list(APPEND "sound_${suite}" "${test}")
    else()
      math(EXPR "others_${suite}" "${others_${suite}} + 1")
    endif()
  endif()
endforeach()

set(script "")
foreach(suite IN LISTS suites)
  set(sound "${sound_${suite}}")
  set(others "${others_${suite}}")
  if(others GREATER 0)
    set(filter "${suite}.*")
    if(sound)
      list(JOIN sound ":" excluded)
      string(APPEND filter "-${excluded}")
    endif()
    # COST: the larger suites start first, so two at a time end together.
    string(APPEND script
      "add_test([==[${suite}]==] \"${PROGRAM}\" [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES TIMEOUT ${TIMEOUT} COST ${others}"
      " FAIL_REGULAR_EXPRESSION \"Leaked.objects.detected\")\n")
  endif()
  if(sound)
    list(JOIN sound ":" wanted)
    list(LENGTH sound count)
    string(APPEND script
      "add_test([==[${suite} (sound)]==] \"${PROGRAM}\" [==[--gtest_filter=${wanted}]==])\n"
      "set_tests_properties([==[${suite} (sound)]==] PROPERTIES TIMEOUT ${TIMEOUT} COST ${count} LABELS sound"
      " FAIL_REGULAR_EXPRESSION \"Leaked.objects.detected\")\n")
  endif()
endforeach()
file(WRITE "${OUT}" "${script}")
