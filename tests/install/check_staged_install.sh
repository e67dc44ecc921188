#!/usr/bin/env bash
# Installs the build into a staging folder (DESTDIR, prefix /usr) and checks
# what a Linux desktop and a plug-in host find there: the program and tools on
# PATH, each with its version; the program finding the reference PROM set
# beside itself when started through PATH; both bundles where hosts search;
# a valid desktop entry and AppStream metainfo; the icon at every size; man
# pages that render without warnings; the factory presets where LV2 and VST3
# hosts look for them.
# Usage: check_staged_install.sh BUILD_FOLDER VERSION
set -euo pipefail
build=$1 version=$2

work=$(mktemp -d /tmp/quorvanel-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
usr=$stage/usr
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 \
    || { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }

for file in \
    bin/Quorvanel share/man/man1/Quorvanel.1.gz bin/quorvanel-render bin/quorvanel-inspect bin/quorvanel-assemble \
    "lib/quorvanel/Quorvanel Reference PROMs/IC72.bin" "lib/quorvanel/Quorvanel Reference PROMs/IC101.bin" \
    lib/lv2/Quorvanel.lv2/manifest.ttl lib/lv2/Quorvanel.lv2/dsp.ttl lib/lv2/Quorvanel.lv2/libQuorvanel.so \
    "lib/lv2/Quorvanel.lv2/Quorvanel Reference PROMs/IC3.bin" \
    lib/lv2/Quorvanel-Presets.lv2/manifest.ttl lib/lv2/Quorvanel-Presets.lv2/hall.ttl \
    "share/vst3/presets/Quorvanel/Quorvanel/Hall.vstpreset" \
    lib/vst3/Quorvanel.vst3/Contents/x86_64-linux/Quorvanel.so \
    "lib/vst3/Quorvanel.vst3/Quorvanel Reference PROMs/IC4.bin" \
    share/applications/org.quorvanel.Quorvanel.desktop \
    share/metainfo/org.quorvanel.Quorvanel.metainfo.xml \
    share/icons/hicolor/scalable/apps/org.quorvanel.Quorvanel.svg \
    share/doc/quorvanel/LICENSE; do
    [ -e "$usr/$file" ] || fail "not installed: /usr/$file"
done

# The links in bin are relative, so the staged tree works wherever it lies.
for program in Quorvanel quorvanel-render; do
    [ "$(readlink "$usr/bin/$program")" = "../lib/quorvanel/$program" ] \
        || fail "/usr/bin/$program links to '$(readlink "$usr/bin/$program")', not ../lib/quorvanel/$program"
done

for tool in quorvanel-render quorvanel-inspect quorvanel-assemble; do
    printed=$(PATH=$usr/bin:$PATH "$tool" --version 2>&1) || fail "$tool --version failed: $printed"
    [ "$printed" = "$tool $version" ] || fail "$tool --version printed '$printed', expected '$tool $version'"
    man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$usr/share/man/man1/$tool.1.gz" 2>&1 >/dev/null) \
        || fail "the man page of $tool does not render"
    [ -z "$man_warnings" ] || fail "the man page of $tool warns: $man_warnings"
    manual=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$usr/share/man/man1/$tool.1.gz" 2>/dev/null)
    [[ $manual == *--version* ]] || fail "the man page of $tool does not name --version"
done

# Started through PATH from elsewhere, with no stored set, the renderer finds
# the reference set beside the program: the first echo comes out.
export HOME=$work/home
mkdir -p "$HOME"
/usr/bin/python3 - "$work/click.wav" <<'PY'
import struct, sys, wave
with wave.open(sys.argv[1], "wb") as out:
    out.setnchannels(1); out.setsampwidth(2); out.setframerate(48000)
    samples = [0] * 48000
    for n in range(96):
        samples[n] = 16000 if n % 2 == 0 else -16000
    out.writeframes(struct.pack("<%dh" % len(samples), *samples))
PY
(cd "$work" && PATH=$usr/bin:$PATH quorvanel-render click.wav echo.wav) >"$work/render.log" 2>&1 \
    || fail "the installed renderer failed: $(cat "$work/render.log")"
grep -q "missing PROM" "$work/render.log" && fail "the installed renderer did not find the reference set: $(cat "$work/render.log")"

# An LV2 host finds the factory presets of the installed plug-in, one for each VST3 preset file.
# (awk reads lv2info to the end: stopping early would end lv2info with SIGPIPE.)
lv2_presets=$(LV2_PATH=$usr/lib/lv2 lv2info https://quorvanel.org/plugins/quorvanel 2>/dev/null \
    | awk '/Presets:/ && ! done { listing = 1; next } listing && NF == 0 { listing = 0; done = 1 } listing { n++ } END { print n + 0 }')
vst3_presets=$(find "$usr/share/vst3/presets/Quorvanel/Quorvanel" -name '*.vstpreset' | wc -l)
[ "$lv2_presets" -gt 0 ] && [ "$lv2_presets" -eq "$vst3_presets" ] \
    || fail "lv2info lists $lv2_presets presets of the installed plug-in, with $vst3_presets VST3 preset files"

desktop-file-validate "$usr/share/applications/org.quorvanel.Quorvanel.desktop" || fail "desktop-file-validate"
grep -q '^Exec=Quorvanel$' "$usr/share/applications/org.quorvanel.Quorvanel.desktop" || fail "the desktop entry does not start Quorvanel"
appstreamcli validate --no-net "$usr/share/metainfo/org.quorvanel.Quorvanel.metainfo.xml" || fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$usr/share/metainfo/org.quorvanel.Quorvanel.metainfo.xml" \
    || fail "the metainfo does not name release $version"

for size in 16 24 32 48 64 128 256; do
    png=$usr/share/icons/hicolor/${size}x${size}/apps/org.quorvanel.Quorvanel.png
    kind=$(file "$png" 2>/dev/null)
    [[ $kind == *"PNG image data, $size x $size"* ]] || fail "no ${size}x${size} PNG icon: $kind"
done

[ "$failures" -eq 0 ] || exit 1
echo "PASS: staged install in $(find "$stage" -type f | wc -l) files"
