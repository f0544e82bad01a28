#!/bin/sh
# Runs a program inside a D-Bus session of its own, with its own accessibility bus and registry (started on
# demand by the session) and its own unlocked keyring, all ending with it. The end-to-end programs run side
# by side so: a screen reader's listener one of them starts hears only its own application's keys.
# Usage: own_session.sh PROGRAM [ARGUMENT...]
set -eu
own=$(mktemp -d)
trap 'rm -rf "$own"' EXIT
mkdir -m 700 "$own/run" "$own/keyring"
# The accessibility bus keeps its socket in the runtime folder, so each session needs one of its own; the
# keyring daemon keeps its files where XDG_DATA_HOME points, and the program keeps the run's own.
XDG_RUNTIME_DIR="$own/run" dbus-run-session -- sh -c '
  echo -n test | XDG_DATA_HOME="$0" gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  exec "$@"' "$own/keyring" "$@"
