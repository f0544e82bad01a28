#!/usr/bin/env bash
# Puts the bundle's desktop entry and icons into the desktop's application list of the person running it.
# The entry is written for the bundle being installed, starting its program where it is now (the entry the
# bundle carries names the folder it was laid out in, which a copied or moved bundle has left); the icons
# are links into the bundle, so a rebuilt bundle needs no new install. No root: only their data folder.
# Usage: app-install.sh [BUNDLE_DIR]   (default: release/Corvanta Kelm.app, as npm run app:build lays it)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bundle=${1:-$root/release/Corvanta Kelm.app}
name=app.corvanta.kelm
if [ ! -f "$bundle/Contents/Resources/kelm.desktop" ]; then
  echo "app-install: no laid-out bundle at $bundle; run npm run app:build first" >&2
  exit 1
fi
bundle=$(cd "$bundle" && pwd)
resources="$bundle/Contents/Resources"
data=${XDG_DATA_HOME:-$HOME/.local/share}

"$root/scripts/launcher-entry.sh" --entry "$bundle" "$data/applications/$name.desktop"
echo "Desktop entry: $data/applications/$name.desktop (starts $bundle/Contents/MacOS/kelm)"
echo "Icons:"
for icon in "$resources"/icons/hicolor/*/apps/"$name".*; do
  folder="$data/icons/hicolor/$(basename "$(dirname "$(dirname "$icon")")")/apps"
  mkdir -p "$folder"
  ln -sfn "$icon" "$folder/$(basename "$icon")"
  echo "  $folder/$(basename "$icon")"
done

# Desktops read these caches where they exist; without the tools they read the folders.
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$data/applications" || true
fi
if command -v gtk-update-icon-cache >/dev/null 2>&1; then
  gtk-update-icon-cache -q -t -f "$data/icons/hicolor" || true
fi
