#!/usr/bin/env bash
# Collects the seed corpora into DIR (default build-fuzz/seeds next to the sources). Every
# bookmark file longer than a seed may be is first cut, at line ends, into pieces of at most
# 65 000 bytes, so that no seed is over 64 KB and the fuzzers stay fast; a fuzzer runs small
# inputs hundreds of times as often as a whole export.
#
# DIR/run gets each piece behind the two option bytes that the run target reads first (once
# plain, once verbose with a length limit of its own) and each piece followed by the next
# one as a second input into the same destination; DIR/reader gets each behind the six
# bytes that the reader target reads first (length limit, seed of the read sizes), with a
# few different limits; DIR/scanner gets each behind the four bytes that seed the scanner
# target's read sizes, with two seeds; and DIR/favicon gets every ICON value of them, behind
# the byte that makes the favicon target read an ICON value, and the bytes that its base64
# stands for, behind the byte that makes it read a PNG. DIR/long-run and DIR/long-reader
# hold one input each with a tag longer than the scanner's bound of 1 MiB, for a campaign
# whose max_len is above it.
#
# DIR/run also gets inputs with the run target's other options and each of its steps
# between the two runs.
#
# The sources are examples/, fuzz/fixtures/, fuzz/regressions/ and, when it is there, the
# shared corpus of real exports, which is copied only into DIR and never into the
# repository.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
project="$(dirname "$here")"
out="${1:-$project/build-fuzz/seeds}"
corpus="${BMTREE_CORPUS:-$project/../shared/corpus}"
piece=65000

rm -rf "$out"
mkdir -p "$out/run" "$out/reader" "$out/scanner" "$out/favicon" "$out/export" "$out/pieces" \
	"$out/long-run" "$out/long-reader"

files=()
while IFS= read -r -d '' f; do
	files+=("$f")
done < <(find "$project/examples" "$here/fixtures" "$here/regressions" "$corpus" \
	-type f ! -name '*.md' -print0 2>/dev/null | sort -z)

# The bookmark files, cut where they are longer than a piece.
pieces=()
n=0
for f in "${files[@]}"; do
	n=$((n + 1))
	name="$(printf '%03d' "$n")-$(basename "$f")"
	# Regressions carry their targets' leading bytes already and stay whole.
	case "$f" in
	"$here"/regressions/*)
		target="$(basename "$f")"
		target="${target%%-*}"
		cp "$f" "$out/$target/$name"
		continue
		;;
	esac
	if [ "$(stat -c %s "$f")" -le "$piece" ]; then
		cp "$f" "$out/pieces/$name"
		pieces+=("$out/pieces/$name")
	else
		split -C "$piece" -d -a 3 "$f" "$out/pieces/$name."
		for p in "$out/pieces/$name".[0-9][0-9][0-9]; do
			pieces+=("$p")
		done
	fi
done

count=${#pieces[@]}
for ((i = 0; i < count; i++)); do
	f="${pieces[$i]}"
	name="$(basename "$f")"
	# Plain, and verbose with -l 32 (bit 1 gives -l, 1 + 31).
	printf '\x00\x00' | cat - "$f" > "$out/run/$name"
	printf '\x03\x1f' | cat - "$f" > "$out/run/$name.v-l32"
	# The next piece as a second input into the same destination, each half cut to
	# 32 000 bytes so that the pair stays a seed's size; the first runs verbose, both
	# with the same length limit, so that the second finds the names of the first.
	next="${pieces[$(((i + 1) % count))]}"
	{
		printf '\x01\x00'
		head -c 32000 "$f"
		printf '\x00second\x00\x00\x00'
		head -c 32000 "$next"
	} > "$out/run/$name.then"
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
rm -rf "$out/pieces"

# The run target's other options and the steps between its runs, on small fixtures: -b
# on the toolbar, one processor on the favicons, -l0, a -l out of range and -h, and each
# kind of step (the low three bits), plain and in its variant (bit 3), on the first and
# on the second of the bookmarks or folders (the high four bits).
printf '\x08\x00' | cat - "$here/fixtures/toolbar.html" > "$out/run/option-b"
printf '\x10\x00' | cat - "$here/fixtures/favicons.html" > "$out/run/option-one-processor"
printf '\x11\x00' | cat - "$here/fixtures/favicons.html" > "$out/run/option-one-processor-v"
printf '\x20\x00' | cat - "$here/fixtures/links.html" > "$out/run/option-l0"
printf '\x40\x05' | cat - "$here/fixtures/links.html" > "$out/run/option-bad-l"
printf '\x60\x00' | cat - "$here/fixtures/links.html" > "$out/run/option-h"
for step in 01 09 02 03 0b 04 0c 05 0d 06 07 0f 11 13 14 1c; do
	printf "\\x81\\x00\\x$step" | cat - "$here/fixtures/deep.html" > "$out/run/step-$step"
done

# A link whose tag runs past the bound (1 MiB of its title's attribute), with a link
# before and after it.
long="$out/long.html"
{
	printf '<DL><p>\n<DT><A HREF="http://a/">a</A>\n<DT><A HREF="http://long/" LONG="'
	head -c 1049000 /dev/zero | tr '\0' 'x'
	printf '">long</A>\n<DT><A HREF="http://b/">b</A>\n</DL>\n'
} > "$long"
# The scanner's long mode makes such a tag, or text, from a small input: a run of 1 MiB
# and a few bytes of 'x' put into a tag and into a text.
printf '\xc1\x23\x45\x67\x09x\x90<DL><A HREF="http://a/">a</A></DL>' > "$out/scanner/long-tag"
printf '\xd3\x9a\xbc\xdf\x18x\x90<DL><A HREF="http://a/">a</A></DL>' > "$out/scanner/long-text"
printf '\x03\x1f' | cat - "$long" > "$out/long-run/long.html"
printf '\x01\xfe\x12\x34\x56\x78' | cat - "$long" > "$out/long-reader/long.html"
rm -f "$long"

# The export target: archives as they are (a leading 2), WebPositive's own made on Haiku
# when it is there, and a few described trees and archives (0 and 1): a folder holding a
# bookmark with a type, an address, a title and both icons, then a file of another type.
# The first byte divided by 3 says more: 1 is -v, 2 standard output, 4 over a file of the
# user's, 6 over an archive, 8 over or into the source, 16 an archive's blocks shaped.
haiku_zip="${BMTREE_HAIKU:-$project/../shared/haiku}/WebPositiveBookmarks.zip"
[ -f "$haiku_zip" ] && printf '\x02' | cat - "$haiku_zip" > "$out/export/webpositive.zip"
described='\x00\x03Top\x01\x04link\x05\x00\x00\x00\x01\x01\x62http://a.example/x\x02\x01\x55Title\x05\x02\x41\xaa\x06\x03\x40\x55\x01\x04text\x01\x00\x00\x55plain'
for how in 0 1 2 4 6 8; do
	printf "\\x$(printf %02x $((how * 3)))$described" > "$out/export/tree.$how"
done
for how in 0 1 4 8; do
	printf "\\x$(printf %02x $((how * 3 + 1)))$described" > "$out/export/archive.$how"
done
# An archive of shaped blocks: a bookmark's block cut short, one followed by bytes of
# its own, and sixteen grown by 64 000 bytes each, so that the archive comes to 1 MiB.
bookmark='\x02\x00\x00\x00\x01\x01\x62http://a.example/x'
{
	printf '\x31\x00\x03Top'
	printf "\\x01\\x03cut$bookmark\\xc8"
	printf "\\x01\\x04tail$bookmark\\xe0\\x05\\x00\\x01\\x02\\x03\\x04"
	for i in 0 1 2 3 4 5 6 7 8 9 a b c d e f; do
		printf "\\x01\\x05grow$i$bookmark\\xff"
	done
} > "$out/export/archive.shaped"
echo "seeds: $(ls "$out/export" | wc -l) for fuzz_export,"
echo "seeds: $(ls "$out/run" | wc -l) for fuzz_run, $(ls "$out/reader" | wc -l) for fuzz_reader," \
	"$(ls "$out/scanner" | wc -l) for fuzz_scanner, $(ls "$out/favicon" | wc -l) for fuzz_favicon in $out"
