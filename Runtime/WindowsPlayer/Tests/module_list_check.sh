#!/usr/bin/env bash
# The check that the module manager's list (ZELVA_MODULE_REGISTRATION_LIST) and the CMake list
# of the modules a program keeps agree: cmake/ModuleRegistrationList.cmake run as a script over
# the fixture headers in ModuleList/, each row with the run's expected end and message, then
# over the real header and the real list.
#   module_list_check.sh <cmake> <ModuleRegistrationList.cmake> <ModuleManager.h> <name:target,...>
set -u
cmake=$1
check=$2
real_header=$3
real_modules=$4
fixtures=$(dirname "$0")/ModuleList
failed=0

# expect <row name> <pass|fail> <message part> <header> <modules>
expect() {
  local name=$1 want=$2 text=$3 header=$4 modules=$5 out rc
  out=$("$cmake" -DHEADER="$header" "-DMODULES=$modules" -P "$check" 2>&1)
  rc=$?
  # CMake wraps a long message over lines.
  out=$(tr -s ' \n' '  ' <<<"$out")
  if [ "$want" = pass ] && [ $rc -ne 0 ]; then
    echo "FAIL $name: the check failed: $out"
    failed=1
  elif [ "$want" = fail ] && [ $rc -eq 0 ]; then
    echo "FAIL $name: the check passed: $out"
    failed=1
  elif [[ "$out" != *"$text"* ]]; then
    echo "FAIL $name: no \"$text\" in: $out"
    failed=1
  else
    echo "ok   $name"
  fi
}

three=$fixtures/ThreeModules.h
expect "same names" pass "module lists agree: 3 modules" "$three" "First:a;Second:b;Third:c"
expect "same names in another order" pass "module lists agree: 3 modules" "$three" "Third:c;First:a;Second:b"
expect "one left out of the CMake list" fail "Third is in the header's list but not in the CMake list" \
  "$three" "First:a;Second:b"
expect "one more in the CMake list" fail "Fourth is in the CMake list but not in the header's list" \
  "$three" "First:a;Second:b;Third:c;Fourth:d"
expect "an entry outside the list's definition" fail "NotAModule is in the CMake list but not in the header's list" \
  "$three" "First:a;Second:b;Third:c;NotAModule:e"
expect "twice in the CMake list" fail "Second is listed twice in the cmake list" \
  "$three" "First:a;Second:b;Third:c;Second:b"
expect "twice in the header's list" fail "First is listed twice in the macro list" \
  "$fixtures/TwiceListed.h" "First:a;Second:b"
expect "an entry without its target" fail "\"Third\" is not name:target" "$three" "First:a;Second:b;Third"
expect "a header without the list" fail "no ZELVA_MODULE_REGISTRATION_LIST entries found" \
  "$fixtures/NoList.h" "First:a"
expect "the player's own lists" pass "module lists agree" "$real_header" "${real_modules//,/;}"
exit $failed
