#!/usr/bin/env bash
# Lays out the desktop entry and the application icon of a bundle, for app-install.sh to link into the
# desktop's application list: Contents/Resources/kelm.desktop, starting the bundle's program where the
# bundle is now, and Contents/Resources/icons/hicolor/ (the SVG and a PNG at each usual size).
# Usage: launcher-entry.sh BUNDLE_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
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
exec_line=$(value "$(argument "$program")")
try_exec=$(value "$program")

mkdir -p "$resources"
# Written with awk so that nothing in the path is read as a pattern or a replacement.
EXEC_LINE=$exec_line TRY_EXEC=$try_exec awk '
  /^Exec=@EXEC@$/ { print "Exec=" ENVIRON["EXEC_LINE"]; next }
  /^TryExec=@TRYEXEC@$/ { print "TryExec=" ENVIRON["TRY_EXEC"]; next }
  { print }
' "$root/resources/launcher/kelm.desktop.in" > "$resources/kelm.desktop"

icons="$resources/icons/hicolor"
rm -rf "$icons"
mkdir -p "$icons/scalable/apps"
install -m 644 "$root/resources/launcher/kelm.svg" "$icons/scalable/apps/$name.svg"
for size in 16 32 48 64 128 256; do
  mkdir -p "$icons/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$root/resources/launcher/kelm.svg" -o "$icons/${size}x${size}/apps/$name.png"
done
