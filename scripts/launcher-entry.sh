#!/usr/bin/env bash
# Lays out the desktop entry and the application icon of a bundle: Contents/Resources/kelm.desktop,
# starting the bundle's program where the bundle is now, and Contents/Resources/icons/hicolor/ (the SVG
# and a PNG at each usual size), which app-install.sh links into the desktop's application list.
# With --entry, writes only a desktop entry that starts the bundle's program where the bundle is now, to
# FILE (replacing it, or a link there, at once): app-install.sh installs the bundle's entry this way, so
# the installed launcher starts the bundle being installed, wherever the bundle was laid out.
# Usage: launcher-entry.sh BUNDLE_DIR
#        launcher-entry.sh --entry BUNDLE_DIR FILE
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
entry_only=
if [ "${1:-}" = --entry ]; then
  entry_only=$3
  shift
fi
bundle=$(cd "$1" && pwd)
resources="$bundle/Contents/Resources"
program="$bundle/Contents/MacOS/kelm"
name=app.corvanta.kelm

# Exec is a command line: an argument holding a space or another reserved character goes in double
# quotes, with ", `, $ and \ escaped inside them, and % doubled; then the value's own escaping doubles
# every backslash. TryExec is a plain value: only that last step.
case "$program" in
*$'\n'* | *$'\r'* | *$'\t'*)
  echo "launcher-entry.sh: a desktop entry cannot name a path with a line break or tab: $program" >&2
  exit 1
  ;;
esac
value() { printf '%s' "$1" | sed 's/\\/\\\\/g'; }
argument() {
  local text=$1
  if [[ $text == *[[:space:]\"\'\\\>\<~\|\&\;\$\*\?\#\(\)\`]* ]]; then
    text=$(printf '%s' "$text" | sed 's/[\\"`$]/\\&/g')
    text="\"$text\""
  fi
  printf '%s' "${text//%/%%}"
}
# GLib's launchers look for the program named by the Exec line before they expand its field codes, so a
# path holding "%" (written "%%") names no file for them and they drop the entry. Such a path is started
# through env, which they find, and which gets the path as written once "%%" is expanded.
if [[ $program == *%* ]]; then
  exec_line=$(value "/usr/bin/env $(argument "$program")")
else
  exec_line=$(value "$(argument "$program")")
fi
try_exec=$(value "$program")

# The entry of TEMPLATE (the source template, or an entry laid out before) with the main group's Exec and
# TryExec naming this bundle's program, to standard output. Written with awk so that nothing in the path
# is read as a pattern or a replacement.
entry_from() {
  EXEC_LINE=$exec_line TRY_EXEC=$try_exec awk '
    /^\[/ { main = ($0 == "[Desktop Entry]") }
    main && /^Exec=/ { print "Exec=" ENVIRON["EXEC_LINE"]; next }
    main && /^TryExec=/ { print "TryExec=" ENVIRON["TRY_EXEC"]; next }
    { print }
  ' "$1"
}

if [ -n "$entry_only" ]; then
  # The bundle's own entry is the template, so what is installed is what this bundle carries.
  template="$resources/kelm.desktop"
  [ -f "$template" ] || template="$root/resources/launcher/kelm.desktop.in"
  folder=$(dirname "$entry_only")
  mkdir -p "$folder"
  partial=$(mktemp "$folder/.kelm-entry.XXXXXX")
  trap 'rm -f "$partial"' EXIT
  entry_from "$template" > "$partial"
  chmod 644 "$partial"
  mv -f "$partial" "$entry_only"
  trap - EXIT
  exit 0
fi

mkdir -p "$resources"
entry_from "$root/resources/launcher/kelm.desktop.in" > "$resources/kelm.desktop"

icons="$resources/icons/hicolor"
rm -rf "$icons"
mkdir -p "$icons/scalable/apps"
install -m 644 "$root/resources/launcher/kelm.svg" "$icons/scalable/apps/$name.svg"
for size in 16 32 48 64 128 256; do
  mkdir -p "$icons/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$root/resources/launcher/kelm.svg" -o "$icons/${size}x${size}/apps/$name.png"
done
