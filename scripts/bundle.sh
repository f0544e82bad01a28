#!/usr/bin/env bash
# Lays out the application bundle from a build folder.
# Usage: bundle.sh BUILD_DIR BUNDLE_DIR   (BUNDLE_DIR ends in "Corvanta Kelm.app")
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
bundle=$2
contents="$bundle/Contents"
resources="$contents/Resources"
own="$resources/CorvantaKelm_CorvantaKelm.bundle"

mkdir -p "$contents/MacOS" "$contents/Helpers" "$resources" "$own/DiagramResources"
install -m 755 "$build/kelm" "$contents/MacOS/kelm"
ln -sfn "$(command -v node)" "$contents/Helpers/node"

# The stand-in core: its entry and everything it requires beside it.
rm -rf "$resources/lib"
install -m 644 "$root/localcore/core.cjs" "$resources/core.cjs"
[ -d "$root/localcore/lib" ] && cp -R "$root/localcore/lib" "$resources/lib"

install -m 644 "$root/node_modules/mermaid/dist/mermaid.min.js" "$own/DiagramResources/mermaid.js"
if [ -d "$root/resources/bundle" ]; then
  cp -R "$root/resources/bundle/." "$own/"
fi

# Info.json from the build's cache options.
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
node -e '
const [id, label, feed, key] = process.argv.slice(1);
const info = {};
if (id) info.KelmDevelopmentWorkspaceID = id;
if (label) info.KelmDevelopmentLabel = label;
if (feed) info.KelmUpdateFeedURL = feed;
if (key) info.KelmUpdatePublicKey = key;
process.stdout.write(JSON.stringify(info, null, 2) + "\n");
' "$(cache KELM_DEVELOPMENT_WORKSPACE_ID)" "$(cache KELM_DEVELOPMENT_LABEL)" \
  "$(cache KELM_UPDATE_FEED_URL)" "$(cache KELM_UPDATE_PUBLIC_KEY)" > "$contents/Info.json"
