#!/usr/bin/env bash
# Validates the LV2 bundle's Turtle files, as the build corrects them, against
# the LV2 vocabularies that Debian installs (lv2_validate, which runs
# sord_validate). One kind of statement is known and reported, every other
# error fails: the choice parameters carry lv2:enumeration as a port property,
# which the vocabulary defines for ports only, but which is how hosts (jalv,
# Ardour) learn to offer a parameter's labelled values as a menu.
# Usage: validate_lv2.sh BUNDLE
set -euo pipefail
bundle=$1

output=$(lv2_validate "$bundle"/*.ttl 2>&1) && status=0 || status=$?
errors=$(printf '%s\n' "$output" | awk '/^error:/ { if (e) print e; e=$0; next } /^warning:|^Found / { if (e) print e; e=""; next } e { gsub(/^[ \t]+/, ""); e = e " | " $0 } END { if (e) print e }')

known='lv2core#Port> .*lv2core#portProperty .*lv2core#enumeration$'
flat=$(printf '%s\n' "$errors" | sed 's/ | / /g' | grep -v '^$' || true)
unknown=$(printf '%s\n' "$flat" | grep -Ev "$known" || true)

printf '%s\n' "$output" | tail -n 1
echo "of them enumerations on parameters: $(printf '%s\n' "$flat" | grep -Ec "$known" || true)"
if [ -n "$unknown" ]; then
    echo "errors in the bundle's Turtle files:"
    printf '%s\n' "$unknown"
    exit 1
fi
if [ "$status" -ne 0 ] && [ -z "$errors" ]; then
    printf '%s\n' "$output"
    exit "$status"
fi
