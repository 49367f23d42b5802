#!/usr/bin/env bash
# The code editor's gallery scene in a virtual X display, typed by the
# desktop: "i", "hello", Escape and "." through real key events, then the
# scene's PNG (the Normal-mode block cursor over the text) in OUT_DIR.
#
#   gallery_check.sh GALLERY_PROGRAM OUT_DIR
#
# Exits 77 (skipped) without xvfb-run or xdotool.
set -uo pipefail
program=${1:?usage: gallery_check.sh GALLERY_PROGRAM OUT_DIR}
out=${2:?usage: gallery_check.sh GALLERY_PROGRAM OUT_DIR}
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "gallery_check: $tool not found, skipping"; exit 77; }
done
if [ "${GALLERY_CHECK_INNER:-}" != 1 ]; then
  GALLERY_CHECK_INNER=1 exec env -u QT_QPA_PLATFORM xvfb-run -a -n 180 -s "-screen 0 1024x768x24" "$0" "$@"
fi
mkdir -p "$out"
"$program" "$out" --wait 20 > "$out/gallery.log" 2>&1 &
pid=$!
wid=$(timeout 10 xdotool search --sync --name '^Vantorix code editor gallery$' 2>/dev/null | head -1)
[ -n "$wid" ] || { echo "FAIL: no gallery window"; kill "$pid" 2>/dev/null; exit 1; }
for _ in $(seq 100); do grep -q ready "$out/gallery.log" && break; sleep 0.1; done
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
sleep 0.3
xdotool type --delay 40 'ihello'
xdotool key Escape
xdotool type --delay 40 '.'
wait "$pid"
status=$?
cat "$out/gallery.log"
[ "$status" -eq 0 ] || { echo "FAIL: the scene did not read hellhelloo in Normal mode"; exit 1; }
echo "ok: $out/code_editor.png"
