# Run after a test program is built: lists its tests and writes one CTest test per test suite,
# so that what a suite sets up once (sample databases, loaded drivers) serves all its tests,
# while suites still run in parallel. Inputs: TEST_EXECUTABLE, CTEST_FILE, TEST_ENVIRONMENT,
# TEST_COSTS (optional: the table of what the long suites take, tests/cmake/test_costs.txt).
#
# A clean tree has no timings of its own, so CTest would start the suites in the order they are
# listed and a long one met late would finish alone. The table's seconds become each suite's COST
# (the longest start first), and a suite longer than split_above is cut into parts of its tests,
# each a test of its own, "<suite>/part<i>of<n>", that run beside one another.
set(split_above 20)
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${rc}):\n${listing}")
endif()
set(costs "")
if(TEST_COSTS AND EXISTS "${TEST_COSTS}")
  file(STRINGS "${TEST_COSTS}" cost_lines REGEX "^[^#]")
  foreach(l IN LISTS cost_lines)
    if(l MATCHES "^([^ ]+) +([0-9]+)$")
      string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_1}" key)
      set(cost_${key} "${CMAKE_MATCH_2}")
    endif()
  endforeach()
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
# Commits are synced only at checkpoints (II_ENGINE_COMMIT_SYNC): the suites test what a commit
# does, not the disk's speed; the suite that tests the sync sets its own level.
set(env "${TEST_ENVIRONMENT};II_ENGINE_COMMIT_SYNC=normal")
set(script "")
set(suites "")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with "." (a comment may follow); their tests
  # follow, indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(MAKE_C_IDENTIFIER "${suite}" key)
    list(APPEND suites "${suite}")
    set(tests_${key} "")
  elseif(line MATCHES "^  ([^ ]+)" AND suite)
    list(APPEND tests_${key} "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()
foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" key)
  set(cost 0)
  if(DEFINED cost_${key})
    set(cost "${cost_${key}}")
  endif()
  list(LENGTH tests_${key} count)
  math(EXPR parts "(${cost} + ${split_above} - 1) / ${split_above}" OUTPUT_FORMAT DECIMAL)
  if(parts GREATER count)
    set(parts ${count})
  endif()
  if(parts LESS 2)
    string(APPEND script
      "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES COST ${cost} ENVIRONMENT [==[${env}]==])\n")
    continue()
  endif()
  # The tests dealt round in their listed order: a test run for each build of the driver lands
  # in each part alike.
  math(EXPR last "${parts} - 1")
  foreach(p RANGE ${last})
    set(filter_${p} "")
  endforeach()
  set(i 0)
  foreach(t IN LISTS tests_${key})
    math(EXPR p "${i} % ${parts}")
    string(APPEND filter_${p} ":${t}")
    math(EXPR i "${i} + 1")
  endforeach()
  math(EXPR part_cost "(${cost} + ${parts} - 1) / ${parts}" OUTPUT_FORMAT DECIMAL)
  foreach(p RANGE ${last})
    math(EXPR n "${p} + 1")
    string(SUBSTRING "${filter_${p}}" 1 -1 filter)
    set(name "${suite}/part${n}of${parts}")
    string(APPEND script
      "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES COST ${part_cost} ENVIRONMENT [==[${env}]==])\n")
  endforeach()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
