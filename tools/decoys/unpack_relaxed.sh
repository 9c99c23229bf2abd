# Sourced by the quality scripts: unpack_relaxed PART DIR decompresses every
# decoys/relaxed/PART/*.tsv.xz into DIR and leaves `--relaxed FILE` for each
# in the array relaxed (empty when there are none).
unpack_relaxed() {
  local part=$1 dir=$2 f plain
  relaxed=()
  for f in decoys/relaxed/"$part"/*.tsv.xz; do
    [ -e "$f" ] || continue
    plain="$dir/$(basename "$f" .xz)"
    xz -dc "$f" > "$plain"
    relaxed+=(--relaxed "$plain")
  done
}
