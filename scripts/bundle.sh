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
# The tool server over stdio that a generated agent configuration starts, beside the core it reaches.
install -m 644 "$root/localcore/mcp.cjs" "$resources/mcp.cjs"

install -m 644 "$root/node_modules/mermaid/dist/mermaid.min.js" "$own/DiagramResources/mermaid.js"
if [ -d "$root/resources/bundle" ]; then
  cp -R "$root/resources/bundle/." "$own/"
fi

# Info.json from the build's cache options. The version is the project's; the build number comes from
# KELM_BUILD_NUMBER when set (a release sets it), else 1.
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
node -e '
const [id, label, feed, key, endpoint, version, build] = process.argv.slice(1);
const info = {};
if (id) info.KelmDevelopmentWorkspaceID = id;
if (label) info.KelmDevelopmentLabel = label;
if (feed) info.KelmUpdateFeedURL = feed;
if (key) info.KelmUpdatePublicKey = key;
if (endpoint) info.KelmFeedbackEndpoint = endpoint;
info.CFBundleShortVersionString = version;
info.CFBundleVersion = build;
process.stdout.write(JSON.stringify(info, null, 2) + "\n");
' "$(cache KELM_DEVELOPMENT_WORKSPACE_ID)" "$(cache KELM_DEVELOPMENT_LABEL)" \
  "$(cache KELM_UPDATE_FEED_URL)" "$(cache KELM_UPDATE_PUBLIC_KEY)" "$(cache KELM_FEEDBACK_ENDPOINT)" \
  "${KELM_BUNDLE_VERSION:-$(cache CMAKE_PROJECT_VERSION)}" "${KELM_BUILD_NUMBER:-1}" > "$contents/Info.json"

# The desktop entry and icons app-install.sh installs into the desktop's application list.
"$root/scripts/launcher-entry.sh" "$bundle"

# Licence notices: the Debian copyright file of every package whose library the program loads, and of
# the node runtime; the LICENSE of mermaid and of each npm package its script bundles.
licenses="$own/Licenses"
rm -rf "$licenses"
mkdir -p "$licenses/debian" "$licenses/npm"
# dpkg reads its whole database on each call, so every file is asked after in one call: one call a library
# took half a minute. A library's own path is asked after where dpkg does not know the one it resolves to.
mapfile -t libraries < <(ldd "$build/kelm" | awk '/=>/ && $3 ~ /^\// {print $3} /^[[:space:]]*\// {print $1}')
resolved=()
for lib in "${libraries[@]}"; do resolved+=("$(readlink -f "$lib")"); done
resolved+=("$(readlink -f "$(command -v node)")")
owners=$(dpkg -S "${resolved[@]}" 2>/dev/null || true)
known=$(sed -n 's/^[^:]*\(:[a-z0-9]*\)\{0,1\}: //p' <<<"$owners")
unknown=()
for i in "${!libraries[@]}"; do
  grep -qxF -- "${resolved[$i]}" <<<"$known" || unknown+=("${libraries[$i]}")
done
[ ${#unknown[@]} -gt 0 ] && owners+=$'\n'$(dpkg -S "${unknown[@]}" 2>/dev/null || true)
packages=$(sed -n 's/^\([^:,]*\)\(:[a-z0-9]*\)\{0,1\}: .*/\1/p' <<<"$owners" | sort -u)
for package in $packages; do
  copyright="/usr/share/doc/$package/copyright"
  if [ -r "$copyright" ]; then
    mkdir -p "$licenses/debian/$package"
    cp -L "$copyright" "$licenses/debian/$package/copyright"
  else
    echo "bundle.sh: no copyright file for $package" >&2
  fi
done
node - "$root/node_modules" "$licenses" <<'SCRIPT'
const fs = require("fs");
const path = require("path");
const [modules, out] = process.argv.slice(2);
const notices = [];

// Debian packages, as copied above.
for (const name of fs.readdirSync(path.join(out, "debian")).sort()) {
  notices.push({ id: "debian:" + name, title: name + " (Debian)",
                 files: [{ name: "copyright", path: "debian/" + name + "/copyright" }] });
}

// mermaid and the packages its script bundles: its runtime dependencies, walked to the end. Type
// declarations are not part of the script.
const licenseNames = /^(licen[cs]e|copying|notice)(\.(md|txt|markdown))?$/i;
const seen = new Set();
const queue = [path.join(modules, "mermaid")];
while (queue.length) {
  const dir = queue.shift();
  const manifestPath = path.join(dir, "package.json");
  if (!fs.existsSync(manifestPath)) continue;
  const manifest = JSON.parse(fs.readFileSync(manifestPath, "utf8"));
  if (seen.has(manifest.name)) continue;
  seen.add(manifest.name);
  const target = path.join(out, "npm", manifest.name);
  fs.mkdirSync(target, { recursive: true });
  const files = [];
  for (const file of fs.readdirSync(dir).filter((f) => licenseNames.test(f)).sort()) {
    fs.copyFileSync(path.join(dir, file), path.join(target, file));
    files.push({ name: file, path: "npm/" + manifest.name + "/" + file });
  }
  if (!files.length) {
    // A few packages state their licence only in their manifest.
    const text = "License: " + JSON.stringify(manifest.license || manifest.licenses || "unstated") + "\n" +
      (manifest.author ? "Author: " + JSON.stringify(manifest.author) + "\n" : "");
    fs.writeFileSync(path.join(target, "LICENSE"), text);
    files.push({ name: "LICENSE (from package.json)", path: "npm/" + manifest.name + "/LICENSE" });
  }
  notices.push({ id: "npm:" + manifest.name, title: manifest.name + " " + manifest.version + " (npm)", files });
  for (const dependency of Object.keys(manifest.dependencies || {})) {
    if (dependency.startsWith("@types/")) continue;
    // Node's own lookup: the package's nested node_modules first, then each folder above.
    let base = dir;
    for (;;) {
      const candidate = path.join(base, "node_modules", dependency);
      if (fs.existsSync(path.join(candidate, "package.json"))) { queue.push(candidate); break; }
      const parent = path.dirname(base);
      if (parent === base) break;
      base = parent;
    }
  }
}
notices.sort((a, b) => a.title.localeCompare(b.title, "en", { sensitivity: "base" }));
fs.writeFileSync(path.join(out, "index.json"), JSON.stringify(notices, null, 2) + "\n");
SCRIPT
