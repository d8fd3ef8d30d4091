#!/usr/bin/env bash
# Compares two builds of orvaldin-dump byte for byte: stdout, stderr and exit status,
# over every option set below and every file of the given folders, a batch run per
# option set and folder, and each file alone for the folders of small images (seeds,
# regressions), whose statuses a batch would fold into one.
#   scripts/compare-dumps.sh OLD NEW [-s] FOLDER...
# -s before a folder marks the folders after it as small: their files also run alone.
# Prints the count of runs and every difference; exits 1 when there is any.
set -uo pipefail
old=$1 new=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

option_sets=(
  ""
  "--headers" "--sections" "--imports" "--exports" "--file-header" "--optional-header"
  "--directories" "--delay-imports"
  "--sections --exports --file-header" "--imports --delay-imports"
  "--json" "--json --headers" "--json --sections" "--json --imports" "--json --exports"
  "--json --file-header" "--json --optional-header" "--json --directories"
  "--json --delay-imports"
  "--max-rows 0" "--max-rows 1" "--max-rows 7" "--max-rows 100" "--json --max-rows 3"
  "--json --max-rows 50" "--imports --max-rows 20"
  "--va 10001000" "--va 0x180001000" "--rva 1000" "--rva 0" "--rva FFFFFFFF"
  "--offset 400" "--offset 0x178" "--json --rva 2000" "--json --offset 600"
  "--json --va 6BC01050"
  # The later tables, by family, in text and JSON.
  "--fingerprint" "--json --fingerprint" "--file-hashes" "--imphash" "--checksum" "--overlay"
  "--entropy" "--rich-header" "--authenticode" "--anomalies" "--json --entropy --anomalies"
  "--checksum --overlay --authenticode" "--fingerprint --max-rows 5"
  "--resources --version-info --manifest --string-table --icon-groups"
  "--json --resources --version-info --manifest --string-table --icon-groups"
  "--debug --codeview --pogo --tls --relocation-blocks --relocations --exceptions"
  "--json --debug --codeview --pogo --tls --relocation-blocks --relocations --exceptions"
  "--bound-imports --load-config --safe-seh --cfg-functions --clr --certificates --signatures"
  "--json --bound-imports --load-config --safe-seh --cfg-functions --clr --certificates"
  "--json --signatures" "--checksum --max-rows 2"
  "--resources" "--version-info" "--manifest" "--string-table" "--icon-groups"
  "--resources --string-table --max-rows 40"
  # The overlay with the tables that read its start, and the descriptors at a limit.
  "--overlay --anomalies --imphash" "--json --imports --delay-imports --max-rows 2000"
  # The tables on request that read the whole file or its map.
  "--layout" "--json --layout" "--symbols" "--json --symbols" "--strings"
  "--json --strings --strings-unicode --min-length 8"
)

runs=0
differences=0
compare() {  # compare LABEL ARGS...
  local label=$1
  shift
  "$old" "$@" >"$work/o.out" 2>"$work/o.err"
  local old_status=$?
  "$new" "$@" >"$work/n.out" 2>"$work/n.err"
  local new_status=$?
  runs=$((runs + 1))
  if [ "$old_status" != "$new_status" ] || ! cmp -s "$work/o.out" "$work/n.out" ||
    ! cmp -s "$work/o.err" "$work/n.err"; then
    differences=$((differences + 1))
    echo "DIFFERENT: $label (status $old_status -> $new_status)"
    diff <(head -c 200000 "$work/o.out") <(head -c 200000 "$work/n.out") | head -8
    diff "$work/o.err" "$work/n.err" | head -4
  fi
}

small=0
for folder in "$@"; do
  if [ "$folder" = "-s" ]; then
    small=1
    continue
  fi
  mapfile -d '' files < <(find "$folder" -maxdepth 1 -type f -print0 | sort -z)
  [ ${#files[@]} -gt 0 ] || continue
  for set in "${option_sets[@]}"; do
    # shellcheck disable=SC2086
    compare "$folder: $set" -j 4 $set "${files[@]}"
    if [ "$small" = 1 ]; then
      for file in "${files[@]}"; do
        # shellcheck disable=SC2086
        compare "$file: $set" $set "$file"
      done
    fi
  done
done
compare "--stamp" --stamp 5F5E1000
compare "--json --stamp" --json --stamp 0
compare "--help" --help
compare "--version" --version
echo "$runs runs, $differences different"
[ "$differences" -eq 0 ]
