#!/usr/bin/env bash
# The profile plot as a person sees it: cgtool profile draws a shared native
# structure against a perturbed copy of it, headless Chromium renders the
# SVG to PNG at the drawing's own size, and the PNG must have that size,
# more than a blank page's content, and the shading of the stretch where
# the model is worse, in the model's colour. Exits 77 (ctest SKIP) when
# Chromium is not installed.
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
# The drawing's size, from its root element.
size=$(python3 -c 'import re, sys
svg = open(sys.argv[1]).read()
m = re.search(r"<svg [^>]*width=\"([0-9.]+)\" height=\"([0-9.]+)\"", svg)
print(f"{round(float(m.group(1)))},{round(float(m.group(2)))}")' profile.svg)
# Chromium writes its profile under HOME; keep it in the work folder.
HOME="$work" timeout 180 "$chromium" --headless --no-sandbox --disable-gpu --hide-scrollbars \
  --user-data-dir="$work/chromium-profile" --screenshot="$work/profile.png" --window-size="$size" \
  "file://$work/profile.svg" >chromium.log 2>&1 || { cat chromium.log >&2; exit 1; }

python3 - "$work/profile.png" "$size" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
width, height = struct.unpack(">II", data[16:24])
expected = tuple(int(v) for v in sys.argv[2].split(","))
assert (width, height) == expected, ((width, height), expected)
bit_depth, colour_type = data[24], data[25]
assert bit_depth == 8 and colour_type in (2, 6), (bit_depth, colour_type)
channels = 4 if colour_type == 6 else 3
idat = b""
at = 8
while at < len(data):
    length, kind = struct.unpack(">I4s", data[at:at + 8])
    if kind == b"IDAT":
        idat += data[at + 8:at + 8 + length]
    at += 12 + length
raw = zlib.decompress(idat)
# A blank page of this size packs into a few kilobytes; a plot with lines,
# bars and text into tens.
assert len(data) > 20000, f"PNG of {len(data)} bytes: nearly blank"
# The rows undone from their PNG filters.
stride = width * channels
rows, previous = [], bytearray(stride)
for r in range(height):
    kind = raw[r * (stride + 1)]
    line = bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - channels] if i >= channels else 0
        b = previous[i]
        c = previous[i - channels] if i >= channels else 0
        if kind == 1: line[i] = (line[i] + a) & 255
        elif kind == 2: line[i] = (line[i] + b) & 255
        elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(bytes(line))
    previous = line
pixels = lambda row: [tuple(row[i:i + 3]) for i in range(0, stride, channels)]
# Rows that are not all one colour: the drawing covers most of the height.
busy = sum(1 for row in rows if len(set(pixels(row))) > 2)
assert busy > height // 3, f"only {busy} of {height} rows hold anything"
# The shading of the model's worse stretch: its colour (D55E00) at 16 % on
# white, about (248, 229, 214), over a good part of some rows.
shade = (255 - 0.16 * (255 - 0xD5), 255 - 0.16 * (255 - 0x5E), 255 - 0.16 * 255)
near = lambda p: all(abs(p[k] - shade[k]) <= 4 for k in range(3))
shaded = max(sum(1 for p in pixels(row) if near(p)) for row in rows)
assert shaded > 10, f"no shaded stretch to be seen (at most {shaded} shaded pixels in a row)"
print(f"profile.png: {width}x{height}, {len(data)} bytes, {busy} rows drawn on, up to {shaded} shaded pixels in a row")
PY
