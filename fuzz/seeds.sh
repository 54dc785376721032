#!/usr/bin/env bash
# Collects the seed corpora into DIR (default build-fuzz/seeds next to the sources):
# DIR/run gets every bookmark file as it is, DIR/reader gets each of them behind the six
# bytes that the reader target reads first (length limit, seed of the read sizes), with a
# few different limits, and DIR/scanner gets each behind the four bytes that seed the
# scanner target's read sizes, with two seeds, and DIR/favicon gets every ICON value of
# them, behind the byte that makes the favicon target read an ICON value, and the bytes
# that its base64 stands for, behind the byte that makes it read a PNG. The sources are
# examples/, fuzz/fixtures/, fuzz/regressions/ and, when it is there, the shared corpus of
# real exports, which is copied only into DIR and never into the repository.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
project="$(dirname "$here")"
out="${1:-$project/build-fuzz/seeds}"
corpus="${BMTREE_CORPUS:-$project/../shared/corpus}"

rm -rf "$out"
mkdir -p "$out/run" "$out/reader" "$out/scanner" "$out/favicon" "$out/export"

files=()
while IFS= read -r -d '' f; do
	files+=("$f")
done < <(find "$project/examples" "$here/fixtures" "$here/regressions" "$corpus" \
	-type f ! -name '*.md' -print0 2>/dev/null | sort -z)

n=0
for f in "${files[@]}"; do
	n=$((n + 1))
	name="$(printf '%03d' "$n")-$(basename "$f")"
	# Regressions of the reader and scanner targets already carry their leading bytes.
	case "$f" in
	"$here"/regressions/reader-*)
		cp "$f" "$out/reader/$name"
		continue
		;;
	"$here"/regressions/scanner-*)
		cp "$f" "$out/scanner/$name"
		continue
		;;
	"$here"/regressions/run-*)
		cp "$f" "$out/run/$name"
		continue
		;;
	"$here"/regressions/favicon-*)
		cp "$f" "$out/favicon/$name"
		continue
		;;
	esac
	cp "$f" "$out/run/$name"
	# Limits 511, 32 and 4 (the stored value plus one), each with a seed of its own.
	printf '\x01\xfe\x12\x34\x56\x78' | cat - "$f" > "$out/reader/$name.l511"
	printf '\x00\x1f\x9a\xbc\xde\xf1' | cat - "$f" > "$out/reader/$name.l32"
	printf '\x00\x03\x00\x00\x00\x01' | cat - "$f" > "$out/reader/$name.l4"
	printf '\x12\x34\x56\x78' | cat - "$f" > "$out/scanner/$name.s1"
	printf '\x9a\xbc\xde\xf1' | cat - "$f" > "$out/scanner/$name.s2"
	# The favicons, each once however many links share it; named by their checksum.
	while IFS= read -r icon; do
		value=${icon#ICON=\"}
		value=${value%\"}
		sum=$(printf '%s' "$value" | md5sum | cut -c1-16)
		printf '\x01%s' "$value" > "$out/favicon/$sum.icon"
		if printf '%s' "${value#*,}" | base64 -d > "$out/favicon/$sum.bytes" 2>/dev/null; then
			printf '\x00' | cat - "$out/favicon/$sum.bytes" > "$out/favicon/$sum.png"
		fi
		rm -f "$out/favicon/$sum.bytes"
	done < <(grep -ao 'ICON="[^"]*"' "$f" || true)
done
# The export target: archives as they are (a leading 2), WebPositive's own made on Haiku
# when it is there, and a few described trees and archives (0 and 1): a folder holding a
# bookmark with a type, an address, a title and both icons, then a file of another type.
haiku_zip="${BMTREE_HAIKU:-$project/../shared/haiku}/WebPositiveBookmarks.zip"
[ -f "$haiku_zip" ] && printf '\x02' | cat - "$haiku_zip" > "$out/export/webpositive.zip"
described='\x00\x03Top\x01\x04link\x05\x00\x00\x00\x01\x01\x90http://a.example/x\x02\x01\x95Title\x05\x02\x41\x06\x03\x40\x01\x04text\x01\x00\x00\x90plain'
printf "$described" > "$out/export/tree"
printf '\x01' | cat - <(printf "$described" | tail -c +2) > "$out/export/archive"
echo "seeds: $(ls "$out/export" | wc -l) for fuzz_export,"
echo "seeds: $(ls "$out/run" | wc -l) for fuzz_run, $(ls "$out/reader" | wc -l) for fuzz_reader," \
	"$(ls "$out/scanner" | wc -l) for fuzz_scanner, $(ls "$out/favicon" | wc -l) for fuzz_favicon in $out"
