#!/usr/bin/env bash
# Builds and runs every test: the C++ tests under CTest (inside a private
# D-Bus session with an unlocked keyring), then the stand-in core's tests.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
started=$(date +%s)

scripts/setup.sh || exit 1
# Assertions stay on: Q_ASSERT and Qt's own container checks are worth most where the sanitizers run.
# -Og: GCC runs its flow analysis (the "may be used uninitialized" warnings) only when optimising,
# and -Og costs about what -O0 does to compile while keeping the tests debuggable. Every warning
# fails this build.
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-Og -g1" -DKELM_SANITIZE=ON -DKELM_SHARED_LAYERS=ON -DKELM_BUILD_BENCHMARKS=OFF -DKELM_WARNINGS_AS_ERRORS=ON)
# build.sh configures a new folder only; one configured earlier takes these options here. One configured
# without its tests is refused first: the test programs it kept from before would run, old, and pass.
if [ -f build/CMakeCache.txt ]; then
  node scripts/check-test-build.cjs build || exit 1
  cmake -S . -B build "${options[@]}" >/dev/null || exit 1
fi
scripts/build.sh build "${options[@]}" || exit 1
scripts/bundle.sh build "build/bundle/Corvanta Kelm.app" || exit 1
built=$(date +%s)

# Each test program's shards write their reports here; an old one would stand in for a shard that crashed.
reports=build/Testing/gtest
rm -rf "$reports"
mkdir -p "$reports"
logs=$(mktemp -d)
home=$(mktemp -d)
node_pid=
trap '[ -n "$node_pid" ] && kill "$node_pid" 2>/dev/null; rm -rf "$logs" "$home"' EXIT

# The stand-in core's tests run beside CTest's: they spend much of their time waiting on the processes
# they start, and the C++ tests leave processors idle for about a third of their run. A per-test limit backs
# up the harness, so no test of the stand-in core can hang the run.
node --test --test-timeout=300000 localcore/test/ >"$logs/node.txt" 2>&1 &
node_pid=$!

# The keyring and everything else the tests write stay in a throwaway home.
# Leak checking is on, in the test programs and in the application the end-to-end
# tests start; lsan.supp names only what third-party libraries keep on purpose.
HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
XDG_RUNTIME_DIR="$home/run" KELM_JUNIT="$logs/ctest.xml" KELM_BUNDLE="$root/build/bundle/Corvanta Kelm.app" \
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions='$root/scripts/lsan.supp':print_suppressions=0" \
  dbus-run-session -- sh -c '
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    echo -n test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
    exec ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 300 \
      --output-junit "$KELM_JUNIT" --test-output-size-passed 65536
  ' 2>&1 | tee "$logs/ctest.txt"
ctest_status=${PIPESTATUS[0]}
if grep -q '^No tests were found' "$logs/ctest.txt"; then
  echo "No tests ran: build/ was configured without them (KELM_BUILD_TESTS=OFF). Configure it with -DKELM_BUILD_TESTS=ON, or delete it."
fi

# What each test program lists, to check its shards' reports against: every folder of tests/ with a
# *_test.cpp is a program (tests/CMakeLists.txt), and -1 stands for one that was not built.
shards=$(sed -n 's/^KELM_TEST_SHARDS:[A-Z]*=//p' build/CMakeCache.txt)
for dir in tests/*/; do
  name=$(basename "$dir")
  [ "$name" = support ] && continue
  [ -n "$(find "$dir" -name '*_test.cpp' -print -quit)" ] || continue
  listed=-1
  if [ -x "build/tests/tests_$name" ]; then
    listed=$(QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "build/tests/tests_$name" --gtest_list_tests | grep -c '^  ')
  fi
  echo "tests_$name ${shards:-1} $listed"
done > "$logs/programs.txt"

wait "$node_pid"
node_status=$?
node_pid=
cat "$logs/node.txt"

# A skipped test fails the run unless its reason is one CI cannot meet; each reason here starts the
# message of such a skip.
allowed_skips=("needs a GPU")
allow=()
for reason in "${allowed_skips[@]}"; do allow+=(--allow "$reason"); done
junit=()
[ -f "$logs/ctest.xml" ] && junit=(--junit "$logs/ctest.xml")
gtest=()
for report in "$reports"/*.xml; do [ -f "$report" ] && gtest+=(--gtest "$report"); done
echo
# The node suites CTest runs write their TAP beside the reports; one that wrote none fails the check.
tap=(--tap "$logs/node.txt")
for suite in lint.check scripts.check; do tap+=(--tap "$reports/$suite.tap"); done
node scripts/skipped-tests.cjs "${gtest[@]}" "${junit[@]}" "${tap[@]}" --programs "$logs/programs.txt" "${allow[@]}" \
  | tee "$logs/skips.txt"
skips_status=${PIPESTATUS[0]}
[ ${#junit[@]} -eq 0 ] && { echo "CTest wrote no report of its tests"; skips_status=1; }

count() { sed -n "$2" "$1" | tail -n 1; }
# CTest runs each test program as a few processes; the programs' reports count their tests.
ct_total=$(count "$logs/ctest.txt" 's/.*tests failed out of \([0-9]*\).*/\1/p')
ct_failed=$(count "$logs/ctest.txt" 's/.*, \([0-9]*\) tests failed out of.*/\1/p')
gt_total=$(count "$logs/skips.txt" 's/^GoogleTest: \([0-9]*\) tests, .*/\1/p')
gt_failed=$(count "$logs/skips.txt" 's/^GoogleTest: [0-9]* tests, \([0-9]*\) failed, .*/\1/p')
gt_skipped=$(count "$logs/skips.txt" 's/^GoogleTest: .* failed, \([0-9]*\) skipped, .*/\1/p')
nd_pass=$(count "$logs/node.txt" 's/^# pass \([0-9]*\)$/\1/p')
nd_fail=$(count "$logs/node.txt" 's/^# fail \([0-9]*\)$/\1/p')
skipped=$(count "$logs/skips.txt" 's/^Skipped: \([0-9]*\) .*/\1/p')
ct_total=${ct_total:-0}; ct_failed=${ct_failed:-0}; gt_total=${gt_total:-0}; gt_failed=${gt_failed:-0}
gt_skipped=${gt_skipped:-0}; nd_pass=${nd_pass:-0}; nd_fail=${nd_fail:-0}; skipped=${skipped:-0}
gt_passed=$((gt_total - gt_failed - gt_skipped))
passed=$((gt_passed + nd_pass))
failed=$((gt_failed + nd_fail))
# A process that crashed or leaked, or a check CTest runs itself, fails without a failed test to count.
[ "$ctest_status" -ne 0 ] && [ "$gt_failed" -eq 0 ] && failed=$((failed + (ct_failed > 0 ? ct_failed : 1)))
[ "$node_status" -ne 0 ] && [ "$nd_fail" -eq 0 ] && failed=$((failed + 1))
# Each skip without an allowed reason counts as a failure.
refused=$(grep -c '^  skipped without an allowed reason:' "$logs/skips.txt")
failed=$((failed + refused))
[ "$skips_status" -ne 0 ] && [ "$refused" -eq 0 ] && failed=$((failed + 1))

echo
echo "C++: $gt_passed of $gt_total passed, $gt_skipped skipped ($((ct_total - ct_failed)) of $ct_total CTest runs passed); stand-in core: $nd_pass passed, $nd_fail failed"
[ "$refused" -gt 0 ] && echo "A test skipped without an allowed reason fails the run (see above)."
grep -q '^  not counted:' "$logs/skips.txt" && echo "Tests that did not run or were not counted fail the run (see above)."
echo "Total: $passed passed, $failed failed, $skipped skipped"
finished=$(date +%s)
minutes() { printf '%dm %02ds' $(($1 / 60)) $(($1 % 60)); }
echo "Finished in $(minutes $((finished - started))): set-up and build $(minutes $((built - started))), tests $(minutes $((finished - built)))"
[ "$ctest_status" -eq 0 ] && [ "$node_status" -eq 0 ] && [ "$skips_status" -eq 0 ]
