#!/usr/bin/env bash
# Validates the LV2 bundle's Turtle files against the LV2 vocabularies that
# Debian installs (lv2_validate, which runs sord_validate). JUCE 7.0.5's Turtle
# generator writes a few statements the vocabularies' ranges and domains do
# not allow; those known ones are listed here and reported, every other error
# fails.
# Usage: validate_lv2.sh BUNDLE
set -euo pipefail
bundle=$1

output=$(lv2_validate "$bundle"/*.ttl 2>&1) && status=0 || status=$?
errors=$(printf '%s\n' "$output" | awk '/^error:/ { if (e) print e; e=$0; next } /^warning:|^Found / { if (e) print e; e=""; next } e { gsub(/^[ \t]+/, ""); e = e " | " $0 } END { if (e) print e }')

# Statements of JUCE's generator: extension data and features named in each
# other's place, port properties on patch parameters, the program number
# property of the generated preset, and a maintainer and release on a plug-in
# it does not declare a project (the plug-in must carry its absolute URI).
known='doap#Project> https://[^ ]* http://usefulinc.com/ns/doap#(maintainer|release) |lv2core#extensionData .*ui#noUserResize$|lv2core#optionalFeature .*options#interface$|lv2core#Port> .*lv2core#portProperty .*lv2core#enumeration$|Use of undefined property .*:Program |Property <[^>]*:Program> has no label'
flat=$(printf '%s\n' "$errors" | sed 's/ | / /g' | grep -v '^$' || true)
unknown=$(printf '%s\n' "$flat" | grep -Ev "$known" || true)

printf '%s\n' "$output" | tail -n 1
echo "of them known statements of JUCE's generator: $(printf '%s\n' "$flat" | grep -Ec "$known" || true)"
if [ -n "$unknown" ]; then
    echo "errors in the bundle's Turtle files:"
    printf '%s\n' "$unknown"
    exit 1
fi
if [ "$status" -ne 0 ] && [ -z "$errors" ]; then
    printf '%s\n' "$output"
    exit "$status"
fi
