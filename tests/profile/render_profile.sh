#!/usr/bin/env bash
# The profile plot as a person sees it: cgtool profile draws a shared native
# structure against a perturbed copy of it, headless Chromium renders the
# SVG to PNG, and the PNG must exist with the drawing's size and more than a
# blank page's content. Exits 77 (ctest SKIP) when Chromium is not installed.
#
# Usage: tests/profile/render_profile.sh CGTOOL [WORKDIR]
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$here/../.."
shared="$source_dir/../shared"
cgtool="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
chromium=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$chromium" ]; then
  echo "chromium not installed: the rendering check is skipped"
  exit 77
fi
work="${2:-$(mktemp -d)}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
[ $# -ge 2 ] || trap 'rm -rf "$work"' EXIT
cd "$work"

"$cgtool" perturb "$shared/structures/4hhb.pdb" model.pdb --sigma 1.0 --first 150 --last 190
"$cgtool" profile "$shared/structures/4hhb.pdb" model.pdb --svg profile.svg \
  --data-dir "$source_dir/energydata" --label "4hhb native" --label "residues 150-190 moved" 2>/dev/null

rm -f profile.png
# Chromium writes its profile under HOME; keep it in the work folder.
HOME="$work" timeout 180 "$chromium" --headless --no-sandbox --disable-gpu --hide-scrollbars \
  --user-data-dir="$work/chromium-profile" --screenshot="$work/profile.png" --window-size=1100,600 \
  "file://$work/profile.svg" >chromium.log 2>&1 || { cat chromium.log >&2; exit 1; }

python3 - "$work/profile.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
width, height = struct.unpack(">II", data[16:24])
assert (width, height) == (1100, 600), (width, height)
# A blank page of this size packs into a few kilobytes; a plot with lines,
# bars and text into tens.
idat = b""
at = 8
while at < len(data):
    length, kind = struct.unpack(">I4s", data[at:at + 8])
    if kind == b"IDAT":
        idat += data[at + 8:at + 8 + length]
    at += 12 + length
pixels = zlib.decompress(idat)
assert len(data) > 20000, f"PNG of {len(data)} bytes: nearly blank"
# Rows that are not all one colour: the drawing covers most of the height.
stride = len(pixels) // height
busy = sum(1 for r in range(height) if len(set(pixels[r * stride + 1:(r + 1) * stride])) > 2)
assert busy > height // 3, f"only {busy} of {height} rows hold anything"
print(f"profile.png: {width}x{height}, {len(data)} bytes, {busy} rows drawn on")
PY
