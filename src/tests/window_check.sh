#!/usr/bin/env bash
# The real program in a virtual X display, checked as a user would see it:
# the window's size and title, its colours at fixed points, a new sheet tab
# from "+", the Format menu's panel, the close button's hover and its prompt, tabs dragged, renamed and closed down to the empty state, the quit prompt (Escape keeps the program, "Don't Save" ends it
# with status 0), the dark theme of a dark desktop and a plain close, a
# query from the SQL bar, a data file opened with Ctrl+O, a recent project
# opened from the project drop-down, edited and saved with Ctrl+S, a new
# user's first save and File > Open Recent after a restart, Ctrl+F's find
# card, the
# headless server (its banner, "/healthz", a clean stop on SIGTERM), a new
# user signing in to it from File > Connect to Server… and creating a
# folder and a file and deleting the file from the server section's menu,
# two users opening one server file in two programs (each one's cursor on
# the other's sheet in the colour the server gave it, the values each types),
# and 100,000- and 5,000,000-row CSVs made at
# test time (the status Sum, SQL over their tabs, row 5,000,001's header),
# the find card over a sheet and a new Paper's preview, an assistant's
# stat_run_sql over a CSV opening "Temp 1", an assistant's plot_create
# placing a plot card at A1, an assistant's fill on a
# CSV's cells, an Inspect pill's JSON in the cell inspector, a CSV's
# chart made a two-panel figure, picked into and exported as a PNG, and the
# Paper and macro editors' completion lists and New Macro's stub, and the
# plot source's completion with its documentation, and sharing a folder from
# the sharing card with the hosted server answering on its port.
#
#   window_check.sh PROGRAM [K/N]
#
# With K/N (0 <= K < N) only every N-th block runs, from the K-th: CTest runs
# the check as N such parts at once, each in its own virtual display.
#
# Exits 77 (skipped) without xvfb-run, xdotool or ImageMagick's import.
set -uo pipefail

program=${1:?usage: window_check.sh PROGRAM [K/N]}
part=${2:-0/1}
part_k=${part%/*} part_n=${part#*/}
block=-1
for tool in xvfb-run xdotool import convert; do
  command -v "$tool" >/dev/null 2>&1 || { echo "window_check: $tool not found, skipping"; exit 77; }
done

if [ "${WINDOW_CHECK_INNER:-}" != 1 ]; then
  # Each part looks for a free display from its own number up, so parts that
  # start together do not race for the same one.
  WINDOW_CHECK_INNER=1 exec xvfb-run -a -n $((100 + 20 * part_k)) -s "-screen 0 1280x800x24" "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vx-window-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pid=

# A fake desktop: gsettings answers the colour scheme $1 for every key.
fake_desktop() {
  mkdir -p "$work/bin"
  printf '#!/bin/sh\necho "%s"\n' "'$1'" > "$work/bin/gsettings"
  chmod +x "$work/bin/gsettings"
}

# Starts the program with a fresh HOME and probe file; sets pid and wid.
# With "keep" as $2 the HOME prepared beforehand stays. With "again" it is
# the same block's program started once more on its HOME: no block of its
# own, so that every part counts the blocks alike (a restart counted only
# where its block ran would shift the later blocks from part to part, some
# run twice and some never).
start() {
  local name=$1
  if [ "${2:-}" != again ]; then
    block=$((block + 1))
    [ $((block % part_n)) -eq "$part_k" ] || return 1
  fi
  home="$work/home-$name"; probe="$work/probe-$name.txt"; log="$work/stderr-$name.txt"
  [ "${2:-}" = keep ] || [ "${2:-}" = again ] || rm -rf "$home"
  rm -f "$probe"; mkdir -p "$home" "$work/runtime"; chmod 700 "$work/runtime"
  HOME="$home" PATH="$work/bin:$PATH" VANTORIX_UI_PROBE="$probe" XDG_RUNTIME_DIR="$work/runtime" \
    "$program" 2>"$log" &
  pid=$!
  # A loaded machine may take a while to map the first window.
  wid=$(timeout 30 xdotool search --sync --name '^Vantorix$' 2>/dev/null | head -1)
  [ -n "$wid" ] || { fail "$name: no window named Vantorix within 30 s"; return 1; }
  wait_probe '^app-root ' || { fail "$name: no frame presented"; return 1; }
  return 0
}

# The lines of the probe's last frame.
# Only a record that reached its "frame-end" line counts: the program may be
# appending the next one while it is read. A reader that stops early
# (grep -q, an awk that exits at its line) ends awk with SIGPIPE on a large
# frame; under pipefail that would fail a pipeline whose match was found, so
# the status is dropped here.
last_frame() { awk '/^frame /{buf=""} {buf=buf $0 "\n"} /^frame-end /{whole=buf} END{printf "%s", whole}' "$probe" 2>/dev/null || true; }
# Waits up to $2 s (5 by default) until the last frame has a line matching $1.
wait_probe() {
  for _ in $(seq $((${2:-5} * 10))); do last_frame | grep -qE "$1" && return 0; sleep 0.1; done
  return 1
}
# Waits up to 5 s for a look to settle: re-runs the command $3 until what it
# prints equals ($1 = same) or differs from ($1 = differs) $2. A loaded
# machine may take several frames to repaint.
until_look() {
  local want=$1 value=$2 now
  for _ in $(seq 25); do
    now=$($3)
    if [ "$want" = same ]; then [ "$now" = "$value" ] && return 0; else [ "$now" != "$value" ] && return 0; fi
    sleep 0.2
  done
  return 1
}
# "x y w h" of an element in the last frame.
bounds() { last_frame | awk -v id="$1" '$1==id {print $2, $3, $4, $5; exit}'; }
centre() { bounds "$1" | awk '{printf "%d %d", $1 + $3 / 2, $2 + $4 / 2}'; }
# Waits up to 10 s until an element stands still: the same bounds in frames
# 0.3 s apart (a panel that slides open moves what it holds for a while, and
# longer on a loaded machine).
wait_still() {
  local before now
  before=$(bounds "$1")
  for _ in $(seq 33); do
    sleep 0.3
    now=$(bounds "$1")
    [ -n "$now" ] && [ "$now" = "$before" ] && return 0
    before=$now
  done
  return 1
}
click() {
  local c; c=$(centre "$1")
  [ -n "$c" ] || { fail "no element $1 to click"; return 1; }
  xdotool mousemove --sync $c click 1
}

# A click on an element whose id holds blanks ("menu-sub-[0, 2]").
click_spaced() {
  local c
  c=$(last_frame | awk -v id="$1" 'index($0, id " ") == 1 { split(substr($0, length(id) + 2), a, " "); printf "%d %d", a[1] + a[3] / 2, a[2] + a[4] / 2; exit }')
  [ -n "$c" ] || { fail "no element $1 to click"; return 1; }
  xdotool mousemove --sync $c click 1
}

shot() { import -window root "$work/shot.png"; }
pixel() { convert "$work/shot.png" -format "%[hex:u.p{$1,$2}]" info: | cut -c1-6 | tr 'A-F' 'a-f'; }
expect_pixel() {
  local got; got=$(pixel "$1" "$2")
  [ "$got" = "$3" ] || fail "pixel ($1, $2) is #$got, expected #$3"
}
near_black() {  # every channel within 40/255 of #000000
  local hex; hex=$(pixel "$1" "$2")
  for i in 0 2 4; do
    [ $((16#${hex:$i:2})) -le 40 ] || { fail "pixel ($1, $2) is #$hex, not within 40/255 of #000000"; return; }
  done
}

# Waits up to $1 s for the program to end; checks its status and its stderr.
expect_exit() {
  local name=$1 limit=$2
  for _ in $(seq $((limit * 10))); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$name: still running after ${limit} s"; kill -9 "$pid"; wait "$pid" 2>/dev/null; return
  fi
  wait "$pid"; local status=$?
  [ "$status" -eq 0 ] || fail "$name: exit status $status"
  if grep -qE 'AddressSanitizer|LeakSanitizer|runtime error:' "$log"; then
    fail "$name: sanitizer report"; cat "$log"
  fi
}

stop() { kill -0 "$pid" 2>/dev/null && { kill -9 "$pid"; wait "$pid" 2>/dev/null; }; }

# ---- light desktop: look, new tab, quit prompt
fake_desktop default
if start light; then
  geometry=$(xdotool getwindowgeometry --shell "$wid")
  grep -q '^WIDTH=1280$' <<<"$geometry" && grep -q '^HEIGHT=800$' <<<"$geometry" \
    || fail "window geometry is not 1280 x 800: $(tr '\n' ' ' <<<"$geometry")"
  shot
  expect_pixel 640 4 fafafa     # title row on the app background
  expect_pixel 640 40 f1f1f1    # tab bar
  expect_pixel 640 776 d0d0d0   # status row's top border
  expect_pixel 640 790 f1f1f1   # status row
  read -r tx ty tw th <<<"$(bounds ptab-0-0)"
  if [ -n "${th:-}" ]; then
    bottom=$(awk -v y="$ty" -v h="$th" 'BEGIN{printf "%d", y + h}')
    x=$(awk -v x="$tx" -v w="$tw" 'BEGIN{printf "%d", x + w / 2}')
    expect_pixel "$x" $((bottom - 1)) 1f6db5
    expect_pixel "$x" $((bottom - 2)) 1f6db5
  else
    fail "no ptab-0-0 in the probe"
  fi
  read -r cx cy <<<"$(centre win-close)"
  [ -n "${cy:-}" ] && near_black "$cx" "$cy" || true

  click pane-new-tab-0
  wait_probe '^ptab-0-1 .* Sheet 2$' || fail "no tab ptab-0-1 \"Sheet 2\" after a click on pane-new-tab-0"

  # The menu bar: Format's panel hangs below its title, over the pane area,
  # on the panel colour in a 1 px frame of the subtle border.
  click titlebar-menu-2
  if wait_probe '^menu-panel-\[2\] '; then
    read -r mx my mw mh <<<"$(bounds 'menu-panel-[2]')"
    read -r _ ty _ th <<<"$(bounds titlebar-menu-2)"
    [ "${my%.*}" -ge $(( ${ty%.*} + ${th%.*} )) ] || fail "menu-panel-[2] starts at y $my, above its title's bottom"
    shot
    expect_pixel $(( ${mx%.*} + ${mw%.*} / 2 )) $(( ${my%.*} + ${mh%.*} - 3 )) f1f1f1
    expect_pixel $(( ${mx%.*} + ${mw%.*} / 2 )) $(( ${my%.*} + ${mh%.*} - 1 )) d0d0d0
  else
    fail "no menu-panel-[2] after a click on titlebar-menu-2"
  fi
  click titlebar-menu-2
  wait_probe '^app-root ' && ! last_frame | grep -q '^menu-panel-\[2\] ' || fail "a second click on the title kept the panel"

  # The close button turns red under the pointer; with unsaved work it asks.
  read -r cx cy <<<"$(centre win-close)"
  xdotool mousemove --sync "$cx" "$cy"
  sleep 0.3
  shot
  expect_pixel 1277 3 e81123
  click win-close
  wait_probe '^prompt-button-1 ' || fail "win-close with unsaved changes shows no prompt"
  xdotool key Escape
  sleep 0.5
  kill -0 "$pid" 2>/dev/null || fail "Escape on the close prompt closed the window"
  xdotool mousemove --sync 640 400

  xdotool windowfocus --sync "$wid"
  xdotool key ctrl+q
  wait_probe '^prompt-button-1 ' || fail "Ctrl+Q with unsaved changes shows no prompt"
  xdotool key Escape
  sleep 0.5
  kill -0 "$pid" 2>/dev/null || fail "Escape on the quit prompt ended the program"
  wait_probe '^app-root ' && ! last_frame | grep -q '^prompt-button-1 ' || fail "the prompt stayed after Escape"
  xdotool key ctrl+q
  wait_probe '^prompt-button-1 ' || fail "a second Ctrl+Q shows no prompt"
  click prompt-button-1
  expect_exit light 5
fi
stop

# ---- dark desktop: dark title row; win-close ends an unchanged window
fake_desktop prefer-dark
if start dark; then
  shot
  expect_pixel 640 4 0d0d0d
  click win-close
  expect_exit dark 5
fi
stop

# ---- the SQL bar: a typed query opens its result as "Temp 1", Ctrl+Enter
# runs it again as "Temp 2"
fake_desktop default
if start sql; then
  click footer-db-btn
  wait_probe '^sql-editor ' || fail "no sql-editor after a click on footer-db-btn"
  click sql-editor
  xdotool type --delay 20 'SELECT 42 AS answer'
  click sql-run-btn
  if wait_probe '^ptab-0-1 .* Temp 1$'; then
    shot
    read -r tx ty tw th <<<"$(bounds ptab-0-1)"
    bottom=$(awk -v y="$ty" -v h="$th" 'BEGIN{printf "%d", y + h}')
    x=$(awk -v x="$tx" -v w="$tw" 'BEGIN{printf "%d", x + w / 2}')
    expect_pixel "$x" $((bottom - 1)) 1f6db5  # the active tab's accent edge
  else
    fail "no tab ptab-0-1 \"Temp 1\" after a click on sql-run-btn"
  fi
  click sql-editor
  xdotool key ctrl+Return
  wait_probe '^ptab-0-2 .* Temp 2$' || fail "no tab ptab-0-2 \"Temp 2\" after Ctrl+Enter"
  # A second query tab, the routing badge and the open warehouse picker.
  click sql-qtab-add
  wait_probe '^sql-qtab-1 ' || fail "sql: no second query tab after a click on sql-qtab-add"
  click sql-routing-badge
  if wait_probe '^warehouse-picker-panel '; then
    sleep 0.3
    shot
    [ -n "${WINDOW_CHECK_SHOTS:-}" ] && mkdir -p "$WINDOW_CHECK_SHOTS" && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/sql-bar-picker.png"
    read -r ax ay aw ah <<<"$(bounds sql-qtab-add)"
    read -r bx by bw bh <<<"$(bounds sql-routing-badge)"
    read -r px py pw ph <<<"$(bounds warehouse-picker-panel)"
    read -r q0x _ q0w _ <<<"$(bounds sql-qtab-0)"
    read -r q1x _ _ _ <<<"$(bounds sql-qtab-1)"
    awk -v a="$aw" -v b="$bw" -v p="$pw" -v h="$ph" 'BEGIN {exit !(a > 0 && b > 0 && p >= 200 && h >= 80)}' ||
      fail "sql: the add button, badge or picker has no size ($aw, $bw, ${pw}x$ph)"
    awk -v q0="$q0x" -v w="$q0w" -v q1="$q1x" -v a="$ax" 'BEGIN {exit !(q1 >= q0 + w && a > q1)}' ||
      fail "sql: the query tabs and the add button are not in a row ($q0x+$q0w, $q1x, $ax)"
    awk -v by="$by" -v bh="$bh" -v py="$py" 'BEGIN {exit !(py >= by + bh - 4)}' ||
      fail "sql: the picker panel does not open under the badge (badge $by+$bh, panel $py)"
    last_frame | grep -qE '^warehouse-picker-auto ' || fail "sql: the picker has no \"Auto (detect from query)\" row"
    # Its rows are painted over the editor below: a row's text shows.
    read -r nx ny nw nh <<<"$(bounds warehouse-picker-new)"
    colours=$(convert "$work/shot.png" -crop "${nw}x${nh}+${nx}+${ny}" +repage -format %k info: 2>/dev/null)
    [ "${colours:-0}" -ge 3 ] || fail "sql: the picker's \"+ new connection\" row is hidden (${colours:-0} colours in its bounds)"
    last_frame | grep -qE '^warehouse-picker-new ' || fail "sql: the picker has no \"+ new connection\" row"
  else
    fail "sql: no warehouse-picker-panel after a click on sql-routing-badge"
  fi
fi
stop

# ---- tabs as a new user would meet them: "+" twice and the active tab's
# look, a drag, a rename by double click, closing every tab with "×" down to
# the empty state
fake_desktop default
if start tabs; then
  click pane-new-tab-0
  wait_probe '^ptab-0-1 .* Sheet 2$' || fail "tabs: no \"Sheet 2\" after \"+\""
  click pane-new-tab-0
  if wait_probe '^ptab-0-2 .* Sheet 3$'; then
    sleep 0.3
    shot
    expect_pixel 4 52 f1f1f1      # the first, inactive label shows the bar (bg_panel)
    read -r tx _ _ _ <<<"$(bounds ptab-0-2)"
    x=$(awk -v x="$tx" 'BEGIN{printf "%d", x + 4}')
    expect_pixel "$x" 52 f1f1f1   # the active label (bg_tab)
    expect_pixel "$x" 66 1f6db5   # its bottom border (accent)
  else
    fail "tabs: no \"Sheet 3\" after a second \"+\""
  fi
  # Sheet 3 dragged onto Sheet 2 takes its place.
  read -r fx fy <<<"$(centre ptab-0-2)"
  read -r gx gy <<<"$(centre ptab-0-1)"
  xdotool mousemove --sync "$fx" "$fy" mousedown 1
  xdotool mousemove --sync $(((fx + gx) / 2)) "$fy"
  xdotool mousemove --sync "$gx" "$gy" mouseup 1
  wait_probe '^ptab-0-1 .* Sheet 3$' || fail "tabs: dragging Sheet 3 onto Sheet 2 did not move it"
  # A double click renames in place; Enter keeps the typed name.
  sleep 0.6
  read -r rx ry <<<"$(centre ptab-0-0)"
  xdotool mousemove --sync "$rx" "$ry" click --repeat 2 --delay 60 1
  if wait_probe '^rename-input '; then
    xdotool type --delay 20 'Budget'
    xdotool key Return
    wait_probe '^ptab-0-0 .* Budget$' || fail "tabs: the rename did not land"
  else
    fail "tabs: a double click on ptab-0-0 shows no rename-input"
  fi
  for _ in 1 2 3; do click ptab-close-0-0; sleep 0.3; done
  if wait_probe '^empty-title .*No sheets open'; then
    sleep 0.3
    shot
    read -r px py <<<"$(centre pane-content-0)"
    expect_pixel "$px" "$py" fafafa   # the empty pane is bg_app
  else
    fail "tabs: closing the last tab does not show \"No sheets open\""
  fi
fi
stop

# ---- a data file through Ctrl+O: without a desktop file dialog the window
# asks for a path; the CSV dialog's Load shows "Loading…" and then the data;
# Ctrl+N numbers after the load, Ctrl+PageDown wraps to the first tab
fake_desktop default
if start data; then
  printf 'region,amount\nnorth,10\nsouth,20\n' > "$home/sales.csv"
  xdotool key ctrl+o
  if wait_probe '^open-path-input '; then
    click open-path-input
    xdotool type --delay 10 "$home/sales.csv"
    xdotool key Return
    if wait_probe '^csv-load '; then
      click csv-load
      if wait_probe '^ptab-0-1 .* sales$'; then
        grep -qE '^pane-loading-0 ' "$probe" || fail "data: the new tab never showed Loading…"
        for _ in $(seq 50); do last_frame | grep -q '^pane-loading-0 ' || break; sleep 0.1; done
        last_frame | grep -q '^pane-loading-0 ' && fail "data: the tab still shows Loading… after 5 s"
      else
        fail "data: no tab ptab-0-1 \"sales\" after csv-load"
      fi
      xdotool key ctrl+n
      wait_probe '^ptab-0-2 .* Sheet 3$' || fail "data: Ctrl+N did not add \"Sheet 3\""
      xdotool key ctrl+Next
      sleep 0.4
      shot
      read -r tx ty tw th <<<"$(bounds ptab-0-0)"
      x=$(awk -v x="$tx" -v w="$tw" 'BEGIN{printf "%d", x + w / 2}')
      expect_pixel "$x" $((ty + th - 1)) 1f6db5  # the first tab carries the accent edge
    else
      fail "data: no csv-load after typing the path"
    fi
  else
    fail "data: Ctrl+O shows no open-path-input"
  fi
fi
stop

# ---- a recent project: "recent-0" of the title bar's project drop-down
# opens the fixture (its tabs and the text of A1 drawn), an edit saved with
# Ctrl+S changes the file, and the program started again opens it with the
# edit
fake_desktop default
fixture_dir=$(cd "$(dirname "$0")" && pwd)/fixtures
home="$work/home-recent"; rm -rf "$home"; mkdir -p "$home/.config/vantorix"
cp "$fixture_dir/sales_costs.vantor" "$home/fixture.vantor"
printf '["%s"]' "$home/fixture.vantor" > "$home/.config/vantorix/recent_projects.json"
if start recent keep; then
  click project-name-center
  if wait_probe '^recent-0 '; then
    click recent-0
    if wait_probe '^ptab-0-1 .* Costs$'; then
      wait_probe '^ptab-0-0 .* Sales$' || fail "recent: the first tab is not \"Sales\""
      sleep 0.4
      shot
      # A1 holds "Revenue": dark text pixels inside the cell right of the
      # row headers and under the column headers.
      read -r gx gy _ _ <<<"$(bounds grid-overlays)"
      dark=0
      for dx in $(seq 6 2 60); do
        for dy in $(seq 4 2 18); do
          hex=$(pixel $((gx + 46 + dx)) $((gy + 24 + dy)))
          [ $((16#${hex:0:2})) -lt 110 ] && dark=$((dark + 1))
        done
      done
      [ "$dark" -gt 3 ] || fail "recent: no text drawn in A1 (grid at $gx $gy)"
      before=$(stat -c %y "$home/fixture.vantor")
      before_bytes=$(md5sum < "$home/fixture.vantor")
      # The tab keys and the typing land in order, but a slow build (the
      # sanitizers) may draw them late: type once the first tab is back in
      # front, and press Enter once the typed text shows in the editor.
      xdotool key ctrl+Next ctrl+Prior
      for _ in $(seq 100); do last_frame | grep -qE '^ptab-0-0 .* Sales$' && break; sleep 0.1; done
      sleep 1
      xdotool type --delay 20 'edited'
      for _ in $(seq 300); do last_frame | grep -qE ' edited$' && break; sleep 0.1; done
      last_frame | grep -qE ' edited$' || fail "recent: the typed text did not show"
      xdotool key Return
      sleep 0.5
      xdotool key ctrl+s
      for _ in $(seq 50); do [ "$(md5sum < "$home/fixture.vantor")" != "$before_bytes" ] && break; sleep 0.1; done
      [ "$(md5sum < "$home/fixture.vantor")" != "$before_bytes" ] || fail "recent: Ctrl+S did not rewrite the file"
      [ "$(stat -c %y "$home/fixture.vantor")" != "$before" ] || fail "recent: the file's modification time did not change"
    else
      fail "recent: recent-0 did not open the fixture's tabs"
    fi
  else
    fail "recent: the project drop-down shows no recent-0"
  fi
  stop
  # Started again with the same HOME: File ▸ Open Recent's first entry is
  # the project, opened with the edit.
  if start recent again; then
    click project-name-center
    wait_probe '^recent-0 .*fixture.vantor$' || fail "recent: the second start lists no fixture.vantor"
    click recent-0
    wait_probe '^ptab-0-0 .* Sales$' || fail "recent: the second start does not open the project"
    unzip -p "$home/fixture.vantor" 'xl/worksheets/sheet1.xml' 2>/dev/null | grep -q edited \
      || unzip -p "$home/fixture.vantor" 'xl/sharedStrings.xml' 2>/dev/null | grep -q edited \
      || fail "recent: the saved file does not hold the edit"
  fi
fi
stop

# ---- a new user: text typed into a cell, Ctrl+S, the window's path prompt
# (no desktop save panel here) with the proposed name, Enter; started
# again, File > Open Recent lists the file and opens it
fake_desktop default
if start newuser; then
  # The keyboard is on the grid from the start; Tab after typing moves right.
  xdotool type --delay 20 '7'
  xdotool key Tab
  xdotool type --delay 20 '5'
  xdotool key Tab
  wait_probe '^fx-name-box-0 .* C1$' || fail "newuser: typing 7 Tab 5 Tab before any click did not end on C1"
  click grid-overlays
  xdotool type --delay 20 'hello'
  xdotool key Return
  xdotool key ctrl+s
  if wait_probe '^open-path-input '; then
    xdotool key Return
    for _ in $(seq 50); do [ -f "$home/Untitled Project.vantor" ] && break; sleep 0.1; done
    [ -f "$home/Untitled Project.vantor" ] || fail "newuser: Ctrl+S and Enter wrote no \"Untitled Project.vantor\" in HOME"
  else
    fail "newuser: Ctrl+S shows no path prompt"
  fi
  stop
  if start newuser again; then
    click titlebar-menu-0
    if wait_probe '^menu-sub-\[0, 2\] '; then
      click_spaced 'menu-sub-[0, 2]'
      if wait_probe '^menu-item-\[0, 2, 0\] .*Untitled Project.vantor'; then
        click_spaced 'menu-item-[0, 2, 0]'
        wait_probe '^project-name-center .*Untitled Project' || fail "newuser: Open Recent did not open the project"
      else
        fail "newuser: Open Recent does not list Untitled Project.vantor"
      fi
    else
      fail "newuser: the File menu has no Open Recent"
    fi
  fi
fi
stop

# ---- Ctrl+F over a sheet: the find card 340 px wide, 12 px from the pane's
# right edge, the panel colour inside it, its counter for the typed query,
# and the grid's typing again after Escape; Ctrl+Shift+M: a Paper whose
# preview shows its page, then after an unclosed bracket the compile error
# box in its dark red over the page it keeps
fake_desktop default
if start findkeys; then
  click grid-overlays
  xdotool type --delay 20 'found'
  xdotool key Return
  xdotool key ctrl+f
  if wait_probe '^find-replace-card '; then
    read -r cx cy cw ch <<<"$(bounds find-replace-card)"
    read -r px py pw ph <<<"$(bounds pane-content-0)"
    [ "${cw%.*}" = 340 ] || fail "find card: width $cw, expected 340"
    gap=$(awk -v a="$px" -v b="$pw" -v c="$cx" -v d="$cw" 'BEGIN{printf "%d", a + b - c - d}')
    [ "$gap" = 12 ] || fail "find card: $gap px from the pane's right edge, expected 12"
    shot
    expect_pixel $(awk -v x="$cx" -v w="$cw" 'BEGIN{printf "%d", x + w - 20}') $(awk -v y="$cy" 'BEGIN{printf "%d", y + 4}') f1f1f1
    xdotool type --delay 20 'found'
    wait_probe '^fr-counter .*1 of 1$' || fail "find card: the counter does not read 1 of 1 for the typed query"
  else
    fail "find card: Ctrl+F shows no find-replace-card"
  fi
  xdotool key Escape
  xdotool type --delay 20 'again'
  xdotool key Return Up
  wait_probe '^fx-text [0-9. ]+again$' || fail "find keys: A2 does not hold the text typed after Escape"
  xdotool key ctrl+shift+m
  # The new Paper compiles to its first page; text typed into its editor
  # recompiles 350 ms later, and an unclosed bracket shows the error box
  # over the page that stays.
  if wait_probe '^typst-page-0 ' 20; then
    click typst-editor-input
    xdotool type --delay 20 '= Quarterly report'
    sleep 1.5
    shot
    [ -n "${WINDOW_CHECK_SHOTS:-}" ] && mkdir -p "$WINDOW_CHECK_SHOTS" && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/paper-preview.png"
    xdotool key Return
    xdotool type --delay 20 '#let x = ('
    if wait_probe '^typst-compile-error ' 10; then
      read -r ex ey ew eh <<<"$(bounds typst-compile-error)"
      sleep 0.3
      shot
      [ -n "${WINDOW_CHECK_SHOTS:-}" ] && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/paper-error.png"
      expect_pixel $(awk -v x="$ex" -v w="$ew" 'BEGIN{printf "%d", x + w - 20}') $(awk -v y="$ey" 'BEGIN{printf "%d", y + 20}') 3a1212
      last_frame | grep -q '^typst-page-0 ' || fail "paper: the failed compile took the last page away"
    else
      fail "paper: an unclosed bracket shows no compile error box"
    fi
  else
    fail "paper: Ctrl+Shift+M shows no preview page within 20 s"
  fi
  stop
fi

# ---- the formula bar: "=SUM(B2:B4" typed through the bar into A1 shows in
# formula colours with the ghost ")", the signature popup below the bar;
# then the power dialog from the Tools menu at its first place
# Whether any pixel of the shot's rectangle x0 y0 w h has colour $5, within
# the glyphs' anti-aliasing (12 % fuzz).
any_pixel() {
  convert "$work/shot.png" -crop "$3x$4+$1+$2" +repage -fuzz 12% -fill '#ff00fe' -opaque "#$5" \
    -format %c histogram:info: 2>/dev/null | tr 'A-F' 'a-f' | grep -q '#ff00fe'
}
fake_desktop default
if start fxbar; then
  click fx-bar-input
  xdotool type --delay 30 '=SUM('
  wait_probe '^fx-ac ' || fail "fx bar: no signature popup fx-ac after \"=SUM(\""
  read -r ax ay aw ah <<<"$(bounds fx-ac)"
  xdotool type --delay 30 'B2:B4'
  wait_probe '^fx-text .*=SUM\(B2:B4$' || fail "fx bar: no \"=SUM(B2:B4\" in fx-text"
  read -r ix iy iw ih <<<"$(bounds fx-bar-input)"
  read -r px_ py_ pw_ ph_ <<<"$(bounds pane-col-0)"
  read -r tx ty tw th <<<"$(bounds fx-text)"
  if [ -n "${ih:-}" ] && [ -n "${ph_:-}" ] && [ -n "${th:-}" ]; then
    # The input fills the row after the name box and the fx label.
    awk -v iw="$iw" -v pw="$pw_" 'BEGIN{exit !(iw > pw * 0.8)}' || fail "fx-bar-input is $iw px wide in a $pw_ px pane"
    # Monospace at 12 px: about 7.2 px a character.
    x() { awk -v t="$tx" -v k="$1" 'BEGIN{printf "%d", t + k * 7.2}'; }
    y0=$(printf '%.0f' "$ty"); h0=$(printf '%.0f' "$th")
    ghost=0
    for _ in 1 2 3 4; do
      shot
      any_pixel "$(x 10)" "$y0" 14 "$h0" b0b0b0 && { ghost=1; break; }
      sleep 0.3
    done
    expect_pixel "$(awk -v x="$ix" -v w="$iw" 'BEGIN{printf "%d", x + w / 2}')" "$(printf '%.0f' "$iy")" 1f6db5
    any_pixel "$(x 1)" "$y0" 21 "$h0" 1f6db5 || fail "fx bar: no formula_keyword pixel in SUM"
    any_pixel "$(x 5)" "$y0" 36 "$h0" 1f6db5 || fail "fx bar: no formula_refs[0] pixel in B2:B4"
    [ "$ghost" = 1 ] || { cp "$work/shot.png" "${TMPDIR:-/tmp}/vx-fxbar-shot.png"; fail "fx bar: no formula_ghost pixel of the ghost \")\""; }
    if [ -n "${ay:-}" ]; then
      awk -v a="$ay" -v b="$iy" -v h="$ih" 'BEGIN{exit !(a >= b + h - 1)}' || fail "fx-ac at y $ay is not below the bar"
    else
      fail "fx bar: no fx-ac popup"
    fi
  else
    fail "fx bar: no fx-bar-input, pane-col-0 or fx-text in the probe"
  fi
  xdotool key Return
  wait_probe '^fx-text .*=SUM\(B2:B4\)$' >/dev/null || true
  tools=$(last_frame | sed -nE 's/^titlebar-menu-[0-9]+ ([0-9.]+) ([0-9.]+) ([0-9.]+) ([0-9.]+) Tools$/\1 \2 \3 \4/p' | head -1)
  if [ -n "$tools" ]; then
    xdotool mousemove --sync $(awk '{printf "%d %d", $1 + $3 / 2, $2 + $4 / 2}' <<<"$tools") click 1
    wait_probe 'Power & Sample Size' || fail "Tools menu: no Power & Sample Size entry"
    entry=$(last_frame | sed -nE 's/^menu-item-\[[0-9, ]*\] ([0-9.]+) ([0-9.]+) ([0-9.]+) ([0-9.]+) Power & Sample Size.*/\1 \2 \3 \4/p' | head -1)
    if [ -n "$entry" ]; then
      xdotool mousemove --sync $(awk '{printf "%d %d", $1 + $3 / 2, $2 + $4 / 2}' <<<"$entry") click 1
      wait_probe '^power-modal ' || fail "no power-modal after Tools > Power & Sample Size"
      read -r mx my mw mh <<<"$(bounds power-modal)"
      [ "${mx:-}" = 360 ] && [ "${my:-}" = 120 ] && [ "${mw:-}" = 440 ] \
        || fail "power-modal at ${mx:-?} ${my:-?} width ${mw:-?}, expected 360 120 width 440"
    else
      fail "Tools menu: no menu-item line for Power & Sample Size"
    fi
  else
    fail "no Tools title in the menu bar"
  fi
  stop
fi

# ---- notification cards: a failed query's card shows its chevron and ✕,
# expands its detail, copies and is dismissed
fake_desktop default
if start cards; then
  click footer-db-btn
  wait_probe '^sql-editor ' || fail "cards: no sql-editor after a click on footer-db-btn"
  click sql-editor
  xdotool type --delay 20 'SELECT * FROM no_such_table_here'
  click sql-run-btn
  if wait_probe '^notif-chevron-[0-9]+ '; then
    card=$(last_frame | sed -nE 's/^notif-chevron-([0-9]+) .*/\1/p' | tail -1)
    wait_probe "^notif-dismiss-$card .* ✕$" || fail "cards: no ✕ on card $card"
    click "notif-chevron-$card"
    wait_probe "^notif-detail-$card " || fail "cards: the chevron shows no notif-detail-$card"
    click "notif-copy-$card"
    wait_probe "^notif-copy-$card .* Copied$" || fail "cards: Copy does not read Copied"
    click "notif-dismiss-$card"
    for _ in $(seq 50); do last_frame | grep -qE "^notif-card-$card " || break; sleep 0.1; done
    last_frame | grep -qE "^notif-card-$card " && fail "cards: card $card still shown after ✕"
  else
    fail "cards: no notif-chevron- after a failed query"
  fi
fi
stop

# ---- the format bar's pickers: the text colour picker's swatches, a new
# user's red fill on B2 and "All Borders" on B2:C3, counted in pixels
# Pixels of colour $5 in the shot's rectangle x0 y0 w h.
count_pixels() {
  convert "$work/shot.png" -crop "$3x$4+$1+$2" +repage -fill '#ff00fe' -opaque "#$5" \
    -format '%c' histogram:info: 2>/dev/null | tr 'A-F' 'a-f' | awk '/#ff00fe/ {gsub(":", "", $1); n += $1} END {print n + 0}'
}
fake_desktop default
if start pickers; then
  wait_probe '^fmt-text-color ' || fail "pickers: no fmt-text-color in the bar"
  click fmt-text-color
  if wait_probe '^tcp '; then
    read -r _ _ cw _ <<<"$(bounds tcp)"
    [ "${cw%.*}" = 190 ] || fail "pickers: tcp is ${cw:-?} px wide, expected 190"
    sleep 0.3
    shot
    for pair in "tcp-0 ffffff" "tcp-56 000000" "tcp-1000 ff0000"; do
      read -r sid want <<<"$pair"
      read -r sx sy <<<"$(centre "$sid")"
      if [ -n "${sx:-}" ]; then expect_pixel "$sx" "$sy" "$want"; else fail "pickers: no $sid in the probe"; fi
    done
  else
    fail "pickers: no tcp after a click on fmt-text-color"
  fi
  click fmt-text-color  # closes it again
  # The grid's cells are "e" followed by row × 2^32 + column: B2, C3, E6.
  b2=e4294967297; c3=e8589934594; e6=e21474836484
  read -r bx by bw bh <<<"$(bounds $b2)"
  read -r cx cy cw ch <<<"$(bounds $c3)"
  if [ -n "${bx:-}" ] && [ -n "${cx:-}" ]; then
    bx=${bx%.*}; by=${by%.*}; bw=${bw%.*}; bh=${bh%.*}
    # The frame of B2:C3 with a pixel to spare on each side.
    fx=$((bx - 2)); fy=$((by - 2)); fw=$((bw * 2 + 4)); fh=$((bh * 2 + 4))
    click $b2
    click fmt-fill-color
    wait_probe '^fcp ' || fail "pickers: no fcp after a click on fmt-fill-color"
    click fcp-1000
    click $e6  # the selection's tint off B2
    sleep 0.5
    shot
    red=$(count_pixels $((bx + 2)) $((by + 2)) $((bw - 4)) $((bh - 4)) ff0000)
    [ "$red" -ge $(((bw - 4) * (bh - 4) * 3 / 4)) ] || fail "pickers: B2 shows $red red pixels after Fill Color"
    black0=$(count_pixels $fx $fy $fw $fh 000000)
    click $b2
    xdotool keydown shift; click $c3; xdotool keyup shift
    click fmt-border-btn
    if wait_probe '^border-item-0 '; then
      click border-item-0
      click $e6
      sleep 0.5
      shot
      black1=$(count_pixels $fx $fy $fw $fh 000000)
      [ "$((black1 - black0))" -ge $((bw * 3 + bh * 3)) ] \
        || fail "pickers: All Borders on B2:C3 drew $((black1 - black0)) black pixels on its edges"
    else
      fail "pickers: no border-item-0 after a click on fmt-border-btn"
    fi
  else
    fail "pickers: no cells $b2 and $c3 in the probe"
  fi
fi
stop

# ---- headless: `--server` on a fresh folder prints its banner with an
# invite link, answers "/healthz", and SIGTERM stops it with its shutdown
# line and status 0; a lone certificate is refused (in the first part only)
if [ "$part_k" -eq 0 ]; then
server_out="$work/server-stdout.txt"
server_err="$work/server-stderr.txt"
HOME="$work" "$program" --server --server-home "$work/served" --server-bind 127.0.0.1:0 \
  --server-http 127.0.0.1:0 >"$server_out" 2>"$server_err" &
server_pid=$!
for _ in $(seq 150); do grep -q '^└─ serving' "$server_out" 2>/dev/null && break; sleep 0.1; done
http_port=$(sed -nE 's|^│  http: +http://127\.0\.0\.1:([0-9]+)$|\1|p' "$server_out")
if [ -z "$http_port" ]; then
  fail "--server: no banner with its http address: $(head -c 300 "$server_out") $(tail -c 300 "$server_err")"
else
  grep -qE "^│    vantor://127\.0\.0\.1:$http_port/#[0-9a-f]{64}  \(admin, editor\)\$" "$server_out" \
    || fail "--server: no invite link for the admin in the banner"
  reply=$(timeout 5 bash -c "exec 3<>/dev/tcp/127.0.0.1/$http_port
    printf 'GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&3; cat <&3" 2>/dev/null | head -1)
  case "$reply" in
    "HTTP/1.1 200"*) ;;
    *) fail "--server: /healthz answered \"$reply\"" ;;
  esac
fi
kill -TERM "$server_pid" 2>/dev/null
for _ in $(seq 100); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
kill -9 "$server_pid" 2>/dev/null
wait "$server_pid"
status=$?
[ "$status" -eq 0 ] || fail "--server: exit status $status after SIGTERM, expected 0"
grep -q '^shutting down — flushed 0 dirty doc(s)$' "$server_out" \
  || fail "--server: no shutdown line after SIGTERM: $(tail -c 200 "$server_out")"
HOME="$work" "$program" --server --server-tls-cert x 2>"$server_err"
status=$?
[ "$status" -eq 2 ] || fail "--server --server-tls-cert x: exit status $status, expected 2"
fi

# ---- sheet actions from the menus: View > Freeze Rows Above Cursor with the
# cursor on row 3 draws the 2 px header_border divider under row 2; Format >
# Number > Percent on A1 holding 0.5 paints "50.00%"
# The centre of the menu row labelled $1 (a submenu's row with "sub").
menu_row() {
  local kind=${2:-item}
  last_frame | sed -nE "s/^menu-$kind-\[[0-9, ]*\] ([0-9.]+) ([0-9.]+) ([0-9.]+) ([0-9.]+) $1.*/\1 \2 \3 \4/p" | head -1 \
    | awk '{printf "%d %d", $1 + $3 / 2, $2 + $4 / 2}'
}
title_of() {
  last_frame | sed -nE "s/^titlebar-menu-[0-9]+ ([0-9.]+) ([0-9.]+) ([0-9.]+) ([0-9.]+) $1$/\1 \2 \3 \4/p" | head -1 \
    | awk '{printf "%d %d", $1 + $3 / 2, $2 + $4 / 2}'
}
# A headless server on the folder $1, its banner written to $2; sets
# served_pid, and invite to the banner's invite link of the admin.
serve_folder() {
  HOME="$work" "$program" --server --server-home "$1" --server-bind 127.0.0.1:0 \
    --server-http 127.0.0.1:0 >"$2" 2>&1 &
  served_pid=$!
  for _ in $(seq 150); do grep -q '^└─ serving' "$2" 2>/dev/null && break; sleep 0.1; done
  invite=$(sed -nE 's|^│    (vantor://[^ ]+)  \(admin, editor\)$|\1|p' "$2")
}
# Signs in as $2 ("Dana" by default) with $invite the way a new user does:
# File > Connect to Server…, the name and the link typed into the popover,
# Enter. Succeeds once the popover has closed and the title bar shows the own
# avatar; otherwise fails the check of block $1 and returns 1.
sign_in_from_menu() {
  local name=$1 user=${2:-Dana} connect_row
  click titlebar-menu-0
  connect_row=$(menu_row 'Connect to Server…')
  if [ -z "$invite" ] || [ -z "$connect_row" ]; then
    fail "$name: no invite link in the banner or no Connect to Server… in the File menu"
    return 1
  fi
  xdotool mousemove --sync $connect_row click 1
  wait_probe '^signin-popover .*Connect$' \
    || { fail "$name: Connect to Server… opened no signin-popover with its Connect button"; return 1; }
  click signin-name && xdotool type --delay 5 "$user"
  click signin-link && xdotool type --delay 2 "$invite"
  xdotool key Return
  for _ in $(seq 50); do last_frame | grep -q '^signin-popover ' || break; sleep 0.1; done
  if last_frame | grep -q '^signin-popover '; then
    fail "$name: the popover stayed open: $(last_frame | grep '^signin-message')"
    return 1
  fi
  wait_probe '^title-bar-user-icon ' || { fail "$name: no own avatar in the title bar"; return 1; }
}

# ---- signing in as a new user: a headless server on a fresh folder holding
# "reports/sales.vantor", File > Connect to Server…, a name and the banner's
# invite link typed, Enter: the popover closes, the title bar shows the own
# avatar and the file tree's server section lists the folder and its file
fake_desktop default
if start signin; then
  served="$work/served-signin"; rm -rf "$served"; mkdir -p "$served/reports"
  cp "$(cd "$(dirname "$0")" && pwd)/fixtures/sales_costs.vantor" "$served/reports/sales.vantor"
  serve_folder "$served" "$work/signin-server.txt"
  if sign_in_from_menu signin; then
    xdotool key ctrl+t
    if wait_probe '^tree-row-6 .*127\.0\.0\.1:' 5; then
      click tree-toggle-6; wait_probe '^tree-row-7 .*reports' || fail "signin: the server section has no reports folder"
      click tree-toggle-7; wait_probe '^tree-row-8 .*sales\.vantor' || fail "signin: the reports folder has no sales.vantor"
    else
      fail "signin: the file tree has no server section"
    fi
  fi
  kill -TERM "$served_pid" 2>/dev/null; wait "$served_pid" 2>/dev/null
  stop
fi

# ---- a peer's cursor and typing between two windows, as two users on one
# server do it: a headless server holding "reports/sales.vantor"; window 1
# (Dana) and window 2 (Eli), each the program with its own HOME, sign in and
# open the file from the server section. Eli's cursor on D6 shows on Dana's
# sheet as a box at D6's bounds, drawn in the colour the server gave Eli,
# and never on Eli's own sheet; a value typed in either window shows in the
# other.
# The tree row whose label ends in $1 ("tree-row-7").
tree_row_of() { last_frame | awk -v want="$1" '$1 ~ /^tree-row-[0-9]+$/ && substr($0, length($0) - length(want) + 1) == want {print $1; exit}'; }
# Opens reports/sales.vantor from the server section of the signed-in window
# of block $1; succeeds once its sheet tab "Sales" shows.
open_served_sales() {
  local name=$1 row
  xdotool key ctrl+t
  wait_probe '^tree-row-[0-9]+ .*127\.0\.0\.1:[0-9]+$' 10 || { fail "$name: the file tree has no server section"; return 1; }
  row=$(last_frame | awk '$1 ~ /^tree-row-[0-9]+$/ && $6 ~ /127\.0\.0\.1:[0-9]+$/ {print $1; exit}')
  click "${row/row/toggle}"
  wait_probe '^tree-row-[0-9]+ .*reports$' 10 || { fail "$name: the server section lists no reports folder"; return 1; }
  click "$(tree_row_of reports | sed 's/row/toggle/')"
  wait_probe '^tree-row-[0-9]+ .*sales\.vantor$' 10 || { fail "$name: the server section lists no sales.vantor"; return 1; }
  click "$(tree_row_of sales.vantor)"
  wait_probe '^ptab-0-0 .* Sales$' 20 || { fail "$name: opening sales.vantor from the server section shows no Sales tab: $(last_frame | grep -E '^(ptab-|notif-)' | head -5 | tr '\n' ' ')"; return 1; }
}
# Makes window $1 (1 or 2) of that block the one the helpers read and drive:
# its probe, raised and focused.
use_window() {
  if [ "$1" = 1 ]; then probe=$probe_1 wid=$wid_1; else probe=$probe_2 wid=$wid_2; fi
  xdotool windowraise "$wid" 2>/dev/null
  timeout 5 xdotool windowfocus --sync "$wid" 2>/dev/null
}
# "x y w h" rounded to whole pixels.
whole() { awk '{printf "%d %d %d %d", $1 + 0.5, $2 + 0.5, $3 + 0.5, $4 + 0.5}'; }
# Waits up to $2 s until the first peer box of the last frame lies on the
# cell $1's bounds, to a pixel, or with a cell $3 on the range from $1 to $3.
box_at() {
  local first=$1 last=${3:-$1}
  for _ in $(seq $(($2 * 5))); do
    awk -v a="$(bounds "$first")" -v z="$(bounds "$last")" -v b="$(bounds peer-0)" 'BEGIN {
      if (split(a, u, " ") < 4 || split(z, w, " ") < 4 || split(b, v, " ") < 4) exit 1
      u[3] = w[1] + w[3] - u[1]; u[4] = w[2] + w[4] - u[2]
      for (i = 1; i <= 4; i++) if (u[i] - v[i] > 1 || v[i] - u[i] > 1) exit 1 }' && return 0
    sleep 0.2
  done
  return 1
}
fake_desktop default
if start cursor; then
  served="$work/served-cursor"; rm -rf "$served"; mkdir -p "$served/reports"
  cp "$(cd "$(dirname "$0")" && pwd)/fixtures/sales_costs.vantor" "$served/reports/sales.vantor"
  serve_folder "$served" "$work/cursor-server.txt"
  probe_1=$probe wid_1=$wid pid_1=$pid pid_2= wid_2=
  d6=e21474836483 d7=e25769803779 b3=e8589934593 c4=e12884901890 e6=e21474836484  # row × 2^32 + column
  if sign_in_from_menu cursor Dana && open_served_sales cursor; then
    home_2="$work/home-cursor-2" probe_2="$work/probe-cursor-2.txt" log_2="$work/stderr-cursor-2.txt"
    rm -rf "$home_2" "$probe_2"; mkdir -p "$home_2"
    HOME="$home_2" PATH="$work/bin:$PATH" VANTORIX_UI_PROBE="$probe_2" XDG_RUNTIME_DIR="$work/runtime" \
      "$program" 2>"$log_2" &
    pid_2=$!
    wid_2=
    for _ in $(seq 300); do
      wid_2=$(xdotool search --name '^Vantorix$' 2>/dev/null | grep -vx "$wid_1" | head -1)
      [ -n "$wid_2" ] && break; sleep 0.1
    done
  fi
  if [ -n "$pid_2" ] && [ -z "$wid_2" ]; then
    fail "cursor: the second program mapped no window within 30 s"
  elif [ -n "$wid_2" ]; then
    use_window 2
    if wait_probe '^app-root ' 30 && sign_in_from_menu cursor-2 Eli && open_served_sales cursor-2; then
      click $d6
      wait_probe '^fx-name-box-0 .* D6$' || fail "cursor: a click on D6 in window 2 does not select it"
      use_window 1
      click $b3
      wait_probe '^fx-name-box-0 .* B3$' || fail "cursor: a click on B3 in window 1 does not select it"
      # Presence goes once a second each way: the box may take a few.
      if box_at "$d6" 20; then
        read -r px py pw ph <<<"$(bounds peer-0 | whole)"
        [ "$(last_frame | grep -c '^peer-[0-9]* ')" = 1 ] || fail "cursor: window 1 draws $(last_frame | grep -c '^peer-[0-9]* ') peer boxes, expected Eli's alone"
        wait_probe '^peer-tag-0 .* Eli$' || fail "cursor: the peer box's tag does not read Eli: $(last_frame | grep '^peer-tag-0 ')"
        # The colour the server gave Eli, as the light theme draws peers:
        # its reference colours less the one too near the accent.
        base=${invite%%/#*}; base="http://${base#vantor://}"; token=${invite##*#}
        doc=$(curl -s -H "Authorization: Bearer $token" "$base/files" \
          | jq -r '.[] | select(.path == "reports/sales.vantor") | .doc_id' 2>/dev/null | head -1)
        peers=$(curl -s -X POST -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
          -d '{"peer_id":"00000000-0000-4000-8000-00000000c0c0","name":"check","sheet":null,"cursor":null,"anchor":null}' \
          "$base/files/$doc/presence")
        slot=$(jq -r '.[] | select(.name == "Eli") | .color' <<<"$peers" 2>/dev/null)
        colours=(217346 c55a11 c00000 7030a0 007070)
        if [ -z "$slot" ]; then
          fail "cursor: the server lists no peer Eli: $peers"
        else
          colour=${colours[$((slot % 5))]}
          # The box's 1 px border: its left and bottom edges, a pixel of
          # anti-aliasing to spare either way (the tag covers the top).
          edge_ok() {
            shot
            local left bottom
            left=$(convert "$work/shot.png" -crop "3x$((ph - 4))+$((px - 1))+$((py + 2))" +repage -fuzz 10% \
              -fill '#ff00fe' -opaque "#$colour" -format '%c' histogram:info: 2>/dev/null | tr 'A-F' 'a-f' \
              | awk '/#ff00fe/ {gsub(":", "", $1); n += $1} END {print n + 0}')
            bottom=$(convert "$work/shot.png" -crop "$((pw - 4))x3+$((px + 2))+$((py + ph - 2))" +repage -fuzz 10% \
              -fill '#ff00fe' -opaque "#$colour" -format '%c' histogram:info: 2>/dev/null | tr 'A-F' 'a-f' \
              | awk '/#ff00fe/ {gsub(":", "", $1); n += $1} END {print n + 0}')
            echo "$((left >= ph - 5 && bottom >= pw - 5)) left $left bottom $bottom"
          }
          edge_seen() { edge_ok | cut -c1; }
          if ! until_look same 1 edge_seen; then
            cp "$work/shot.png" "${TMPDIR:-/tmp}/vx-cursor-shot.png"
            fail "cursor: D6's border in window 1 is not Eli's #$colour (slot $slot) at $px $py $pw $ph: $(edge_ok | cut -c3-), pixels $(pixel "$px" $((py + ph / 2))) $(pixel $((px + pw / 2)) $((py + ph - 1))); shot kept as vx-cursor-shot.png"
          fi
        fi
      else
        fail "cursor: window 1 draws no peer box at D6 ($(bounds $d6)) within 20 s: $(last_frame | grep -E '^(title-bar-peer|title-bar-link|peer)' | tr '\n' ' ')"
      fi
      # Never one's own cursor: window 2 shows Dana's box at B3, none at D6.
      use_window 2
      if box_at "$b3" 20; then
        [ "$(last_frame | grep -c '^peer-[0-9]* ')" = 1 ] || fail "cursor: window 2 draws $(last_frame | grep -c '^peer-[0-9]* ') peer boxes, expected Dana's alone"
        wait_probe '^peer-tag-0 .* Dana$' || fail "cursor: window 2's peer box is not Dana's: $(last_frame | grep '^peer-tag-0 ')"
      else
        fail "cursor: window 2 draws no peer box at Dana's B3 ($(bounds $b3)) within 20 s: $(last_frame | grep -E '^peer' | tr '\n' ' ')"
      fi
      # Typing: Eli's value reaches Dana's window, Dana's reaches Eli's.
      xdotool type --delay 30 '4242'; xdotool key Return
      wait_probe "^e-text${d6#e} .* 4242\$" || fail "cursor: D6 in window 2 does not show the typed 4242"
      use_window 1
      wait_probe "^e-text${d6#e} .* 4242\$" 20 || fail "cursor: window 1 never shows Eli's 4242 in D6: $(last_frame | grep "^e-text${d6#e} ")"
      xdotool type --delay 30 '777'; xdotool key Return
      use_window 2
      wait_probe "^e-text${b3#e} .* 777\$" 20 || fail "cursor: window 2 never shows Dana's 777 in B3: $(last_frame | grep "^e-text${b3#e} ")"
      # A formula arrives as a formula: Dana's window works out Eli's =B2*2.
      xdotool type --delay 30 '=B2*2'; xdotool key Return
      use_window 1
      wait_probe "^e-text${d7#e} .* 160\$" 20 || fail "cursor: window 1 never shows 160 for Eli's =B2*2 in D7: $(last_frame | grep "^e-text${d7#e} ")"
      # Eli goes to Costs and picks C4: the box leaves Dana's Sales and shows
      # on her Costs, at C4.
      use_window 2
      click ptab-0-1
      wait_probe '^fx-name-box-0 .* A1$' >/dev/null || true
      click $c4
      wait_probe '^fx-name-box-0 .* C4$' || fail "cursor: a click on C4 of Costs in window 2 does not select it"
      use_window 1
      for _ in $(seq 100); do last_frame | grep -q '^peer-0 ' || break; sleep 0.2; done
      last_frame | grep -q '^peer-0 ' && fail "cursor: Dana's Sales still shows Eli's box 20 s after Eli went to Costs: $(last_frame | grep '^peer-')"
      click ptab-0-1
      box_at "$c4" 20 || fail "cursor: Dana's Costs shows no box at Eli's C4 ($(bounds $c4)): $(last_frame | grep '^peer-' | tr '\n' ' ')"
      # Eli's selection grown to C4:E6 by a shift-click: the box covers it.
      use_window 2
      xdotool keydown shift; click $e6; xdotool keyup shift
      use_window 1
      box_at "$c4" 20 "$e6" || fail "cursor: Dana's Costs shows no box over Eli's C4:E6 ($(bounds $c4) to $(bounds $e6)): $(last_frame | grep '^peer-' | tr '\n' ' ')"
      # All along the link was live, not polling: the own avatar's card.
      click title-bar-user-icon
      wait_probe '^collab-status-text .* Realtime$' 15 \
        || fail "cursor: window 1's status card does not read Realtime: $(last_frame | grep '^collab-status-text') $(grep -m1 'collab ws: ' "$log_1")"
      # Eli quits: his box and his avatar leave Dana's window once the
      # server stops listing him, a few seconds on.
      use_window 2
      xdotool key ctrl+q
      # The local copy counts as unsaved: the edits are on the server.
      if wait_probe "^prompt-button-[0-9]+ .* Don't Save\$" 5; then
        click "$(last_frame | awk '$1 ~ /^prompt-button-/ && / Don.t Save$/ {print $1; exit}')"
      fi
      for _ in $(seq 100); do kill -0 "$pid_2" 2>/dev/null || break; sleep 0.1; done
      kill -0 "$pid_2" 2>/dev/null && fail "cursor: window 2 still runs 10 s after Ctrl+Q"
      use_window 1
      for _ in $(seq 100); do last_frame | grep -qE '^(peer-0|title-bar-peer-0) ' || break; sleep 0.2; done
      last_frame | grep -qE '^(peer-0|title-bar-peer-0) ' \
        && fail "cursor: 20 s after Eli quit Dana's window still shows: $(last_frame | grep -E '^(peer-|title-bar-peer-)' | tr '\n' ' ')"
    fi
  fi
  kill -TERM "$served_pid" 2>/dev/null; wait "$served_pid" 2>/dev/null
  [ -n "$pid_2" ] && { kill -9 "$pid_2" 2>/dev/null; wait "$pid_2" 2>/dev/null; }
  probe=$probe_1 pid=$pid_1
  stop
fi

# ---- the server section's menu, signed in as in the block above: a right
# press on the server's row opens "collab-tree-menu"; New Folder with "Q3"
# typed and Enter lists Q3 and makes the folder, New File with "Budget" lists
# Budget.vantor, and Delete File through its warning prompt removes it
right_click() {
  local c; c=$(centre "$1")
  [ -n "$c" ] || { fail "no element $1 to right-click"; return 1; }
  xdotool mousemove --sync $c click 3
}
fake_desktop default
if start servertree; then
  keep_tree_shot() { [ -n "${WINDOW_CHECK_SHOTS:-}" ] && mkdir -p "$WINDOW_CHECK_SHOTS" && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/$1"; }
  served="$work/served-tree"; rm -rf "$served"; mkdir -p "$served"
  serve_folder "$served" "$work/tree-server.txt"
  if sign_in_from_menu servertree; then
    xdotool key ctrl+t
    if wait_probe '^tree-row-[0-9]+ .*127\.0\.0\.1:[0-9]+' 5; then
      root=$(last_frame | awk '$1 ~ /^tree-row-[0-9]+$/ && $6 ~ /^[^0-9]*127\.0\.0\.1:[0-9]+$/ {print $1; exit}')
      right_click "$root"
      if wait_probe '^collab-tree-new-folder ' 3; then
        shot; keep_tree_shot collab-tree-menu.png
        click collab-tree-new-folder
        sleep 0.3; xdotool type --delay 20 "Q3"
        sleep 0.2; shot; keep_tree_shot collab-tree-name-row.png
        xdotool key Return
        wait_probe '^tree-row-[0-9]+ .*[^A-Za-z0-9]Q3$' || fail "servertree: New Folder Q3 is not listed"
        [ -d "$served/Q3" ] || fail "servertree: no folder Q3 on the server"
      else
        fail "servertree: a right press on the server's row opened no collab-tree-menu"
      fi
      right_click "$root"
      if wait_probe '^collab-tree-new-file ' 3; then
        click collab-tree-new-file
        sleep 0.3; xdotool type --delay 20 "Budget"
        sleep 0.2; shot; keep_tree_shot collab-tree-name-row-file.png
        xdotool key Return
        wait_probe '^tree-row-[0-9]+ .*[^A-Za-z0-9]Budget(\.vantor)?$' || fail "servertree: New File Budget is not listed"
        [ -f "$served/Budget.vantor" ] || fail "servertree: no Budget.vantor on the server"
      else
        fail "servertree: the second right press opened no collab-tree-menu"
      fi
      budget=$(tree_row_of Budget.vantor); [ -n "$budget" ] || budget=$(tree_row_of Budget)
      if [ -n "$budget" ] && right_click "$budget" && wait_probe '^collab-tree-delete-file ' 3; then
        click collab-tree-delete-file
        if wait_probe '^prompt-button-0 ' 3; then
          shot; keep_tree_shot collab-tree-delete-prompt.png
          click prompt-button-0
          for _ in $(seq 50); do last_frame | grep -qE '^tree-row-[0-9]+ .*[^A-Za-z0-9]Budget(\.vantor)?$' || break; sleep 0.1; done
          last_frame | grep -qE '^tree-row-[0-9]+ .*[^A-Za-z0-9]Budget(\.vantor)?$' && fail "servertree: Budget is still listed after Delete"
          [ -e "$served/Budget.vantor" ] && fail "servertree: Budget.vantor is still on the server"
        else
          fail "servertree: Delete File showed no warning prompt"
        fi
      else
        fail "servertree: no Delete File in the menu of Budget's row"
      fi
    else
      fail "servertree: the file tree has no server section"
    fi
  fi
  kill -TERM "$served_pid" 2>/dev/null; wait "$served_pid" 2>/dev/null
  stop
fi

fake_desktop default
if start sheetactions; then
  read -r bx by _ _ <<<"$(bounds data-table-body)"
  if [ -n "${by:-}" ]; then
    y0=${by%.*}
    # A1 first: the selection's box gives the row height.
    xdotool mousemove --sync $(( ${bx%.*} + 88 )) $(( y0 + 10 )) click 1
    wait_probe '^fx-name-box-0 .* A1$' || fail "sheet actions: a click on A1 did not select it"
    read -r _ _ _ rh <<<"$(bounds selection)"
    rh=${rh%.*}; rh=${rh:-20}
    xdotool type --delay 30 '0.5'
    xdotool key Return
    wait_probe '^data-table .*0\.5' || fail "sheet actions: A1 does not show the typed 0.5"
    xdotool mousemove --sync $(( ${bx%.*} + 88 )) $(( y0 + 10 )) click 1
    wait_probe '^fx-name-box-0 .* A1$' || true
    xdotool mousemove --sync $(title_of Format) click 1
    wait_probe '^menu-sub-\[[0-9, ]*\] .* Number' || fail "sheet actions: no Format > Number submenu"
    xdotool mousemove --sync $(menu_row Number sub) click 1
    wait_probe '^menu-item-\[[0-9, ]*\] .* Percent' || fail "sheet actions: no Percent entry"
    xdotool mousemove --sync $(menu_row Percent) click 1
    wait_probe '^data-table .*50\.00%' || fail "sheet actions: A1 does not show 50.00% after Format > Number > Percent"
    shot
    dark=$(convert "$work/shot.png" -crop "80x${rh}+$(( ${bx%.*} + 48 ))+$y0" +repage -colorspace gray -format '%[fx:minima.intensity<0.5]' info: 2>/dev/null)
    [ "$dark" = 1 ] || fail "sheet actions: no text painted in A1"

    # The cursor on row 3, then the freeze.
    xdotool mousemove --sync $(( ${bx%.*} + 88 )) $(( y0 + 2 * rh + rh / 2 )) click 1
    wait_probe '^fx-name-box-0 .* A3$' || fail "sheet actions: a click on row 3 did not select A3"
    xdotool mousemove --sync $(title_of View) click 1
    wait_probe '^menu-item-\[[0-9, ]*\] .* Freeze Rows Above Cursor' || fail "sheet actions: no View > Freeze Rows"
    xdotool mousemove --sync $(menu_row 'Freeze Rows Above Cursor') click 1
    wait_probe "^data-table-body [0-9.]+ $(( y0 + 2 * rh + 2 )) " \
      || fail "sheet actions: the body does not start below two frozen rows and the divider"
    shot
    expect_pixel 640 $(( y0 + 2 * rh )) c8c8c8
    expect_pixel 640 $(( y0 + 2 * rh + 1 )) c8c8c8
  else
    fail "sheet actions: no data-table-body in the probe"
  fi
  stop
fi
# ---- a formula reading another sheet: 5 typed into A1 of a second sheet
# renamed "Sheet2", "=Sheet2!A1*2" into Sheet 1's A1 shows 10; 7 typed over
# the 5 makes it 14
fake_desktop default
if start crosssheet; then
  click pane-new-tab-0
  if wait_probe '^ptab-0-1 .* Sheet 2$'; then
    sleep 0.6
    read -r rx ry <<<"$(centre ptab-0-1)"
    xdotool mousemove --sync "$rx" "$ry" click --repeat 2 --delay 60 1
    if wait_probe '^rename-input '; then
      xdotool type --delay 20 'Sheet2'
      xdotool key Return
    fi
    wait_probe '^ptab-0-1 .* Sheet2$' || fail "cross-sheet: the rename to Sheet2 did not land"
    sleep 0.6
    click ptab-0-1
    sleep 0.3
    xdotool type --delay 30 '5'
    wait_probe '^e-text0 .* 5$' >/dev/null || true
    xdotool key Return
    wait_probe '^e-text0 .* 5$' || fail "cross-sheet: 5 did not show in Sheet2's A1"
    click ptab-0-0
    wait_probe '^ptab-0-0 ' >/dev/null
    sleep 0.3
    xdotool type --delay 30 '=Sheet2!A1*2'
    sleep 0.3
    xdotool key Return
    wait_probe '^e-text0 .* 10$' || fail "cross-sheet: Sheet 1's A1 does not read 10: $(last_frame | grep '^e-text0 ')"
    click ptab-0-1
    sleep 0.3
    xdotool key Up
    xdotool type --delay 30 '7'
    sleep 0.3
    xdotool key Return
    wait_probe '^e-text0 .* 7$' || fail "cross-sheet: 7 did not show in Sheet2's A1"
    click ptab-0-0
    wait_probe '^e-text0 .* 14$' || fail "cross-sheet: after 7 on Sheet2, Sheet 1's A1 does not read 14: $(last_frame | grep '^e-text0 ')"
  else
    fail "cross-sheet: no \"Sheet 2\" after \"+\""
  fi
fi
stop
# ---- the format bar over a sheet: its frame, the family picker, the chart menu
fake_desktop default
if start formatbar; then
  wait_probe '^fmt-undo ' || fail "format bar: no fmt-undo in the probe"
  read -r ux uy uw uh <<<"$(bounds fmt-undo)"
  read -r _ fy _ _ <<<"$(bounds fx-bar-0)"
  if [ -n "${uh:-}" ] && [ -n "${fy:-}" ]; then
    # The bar ends right above the formula bar row: 32 px with its bottom line.
    top=$(( ${fy%.*} - 32 ))
    awk -v u="$uy" -v h="$uh" -v t="$top" 'BEGIN{c = u + h / 2 - t; exit !(c >= 15 && c <= 17)}' \
      || fail "format bar: fmt-undo (y $uy) is not centred in a 32 px bar from y $top"
    read -r rx _ rw _ <<<"$(bounds fmt-redo)"
    gap=$(awk -v x="$rx" -v w="$rw" 'BEGIN{printf "%d", x + w + 1}')
    shot
    expect_pixel "$gap" $((top + 1)) f1f1f1    # bg_panel between Redo and the separator
    expect_pixel "$gap" $((top + 16)) f1f1f1
    expect_pixel "$gap" $((top + 30)) f1f1f1   # still the bar one row above its bottom line
    expect_pixel "$gap" $((top + 31)) d0d0d0   # the 1 px border_subtle bottom line
  else
    fail "format bar: no fmt-undo or fx-bar-0 in the probe"
  fi
  prev=-1
  for id in fmt-undo fmt-redo fmt-ff-box fmt-fs-dec fmt-fs-box fmt-fs-inc fmt-bold fmt-italic fmt-underline \
            fmt-strikethrough fmt-align-l fmt-align-c fmt-align-r fmt-valign-btn fmt-text-color fmt-fill-color \
            fmt-border-btn fmt-currency fmt-currency-colored fmt-percent fmt-date fmt-dec-dec fmt-inc-dec \
            fmt-insert-chart-btn; do
    read -r x _ w _ <<<"$(bounds "$id")"
    [ -n "${x:-}" ] || { fail "format bar: no $id"; continue; }
    awk -v a="$x" -v b="$prev" 'BEGIN{exit !(a > b)}' || fail "format bar: $id at x $x is not right of the control before it"
    prev=$(awk -v x="$x" -v w="$w" 'BEGIN{print x + w - 1}')
  done
  for i in 0 1 2 3 4 5 6; do
    read -r _ _ w h <<<"$(bounds fmt-sep-$i)"
    [ "${w:-}" = 1 ] && [ "${h:-}" = 16 ] || fail "format bar: fmt-sep-$i is ${w:-?} x ${h:-?}, expected 1 x 16"
  done
  [ -z "$(bounds fmt-sep-7)" ] || fail "format bar: more than seven separators"

  click fmt-ff-box
  if wait_probe '^ffp '; then
    read -r _ _ w _ <<<"$(bounds ffp)"
    read -r _ _ _ h <<<"$(bounds ffp-scroll)"
    [ "${w:-}" = 200 ] || fail "family picker: ffp is ${w:-?} px wide, expected 200"
    awk -v h="${h:-999}" 'BEGIN{exit !(h <= 320)}' || fail "family picker: ffp-scroll is ${h:-?} px high, above 320"
  else
    fail "family picker: no ffp after a click on fmt-ff-box"
  fi

  click fmt-insert-chart-btn
  if wait_probe '^fmt-chart-menu '; then
    read -r _ _ w h <<<"$(bounds fmt-chart-menu)"
    [ "${w:-}" = 348 ] && [ "${h:-}" = 460 ] || fail "chart menu: fmt-chart-menu is ${w:-?} x ${h:-?}, expected 348 x 460"
    [ -z "$(bounds ffp)" ] || fail "chart menu: the family picker stayed open"
    read -r bx by _ _ <<<"$(bounds fmt-chart-blank)"
    read -r x1 y1 _ _ <<<"$(bounds fmt-chart-bars)"
    read -r x2 y2 _ _ <<<"$(bounds fmt-chart-histogram)"
    read -r x3 y3 _ _ <<<"$(bounds fmt-chart-line)"
    if [ -n "${by:-}" ] && [ -n "${y3:-}" ]; then
      [ "$by" = "$y1" ] && [ "$by" = "$y2" ] || fail "chart menu: the first row is not blank, bars, histogram"
      awk -v b="$bx" -v a="$x1" -v c="$x2" 'BEGIN{exit !(b < a && a < c)}' || fail "chart menu: fmt-chart-blank is not first"
      [ "$x3" = "$bx" ] && awk -v a="$y3" -v b="$by" 'BEGIN{exit !(a > b)}' \
        || fail "chart menu: fmt-chart-line does not start the second row"
    else
      fail "chart menu: tiles missing from the probe"
    fi
  else
    fail "chart menu: no fmt-chart-menu after a click on fmt-insert-chart-btn"
  fi
  stop
fi

# ---- a chart: B2:D10 selected with the keys, then Ctrl+Shift+C places a
# plot card on the sheet and slides the plot editor panel open
fake_desktop default
if start chart; then
  # The overlay starts at row 1 and x 0; B2 is one 48 px row header and
  # one 80 px column right, one 20 px row down.
  read -r gx gy _ _ <<<"$(bounds grid-overlays)"
  [ -n "${gy:-}" ] && xdotool mousemove --sync "$(awk -v x="$gx" 'BEGIN{printf "%d", x + 168}')" \
    "$(awk -v y="$gy" 'BEGIN{printf "%d", y + 30}')" click 1
  xdotool key shift+Right shift+Right
  for _ in 1 2 3 4 5 6 7 8; do xdotool key shift+Down; done
  xdotool key ctrl+shift+c
  wait_probe '^plot-[0-9]+-[0-9]+ ' || fail "chart: no plot card after Ctrl+Shift+C on B2:D10"
  wait_probe '^plot-editor-panel ' || fail "chart: no plot-editor-panel after Ctrl+Shift+C"
  # The panel slides in: a frame on its way drew it part-way open, and it
  # comes to rest at its full 380 px.
  wait_probe '^plot-editor-panel [0-9.]+ [0-9.]+ 380 ' || fail "chart: the plot editor panel did not come to rest at 380 px"
  widths=$(awk '$1 == "plot-editor-panel" {print $4}' "$probe" | sort -un | tr '\n' ' ')
  echo "chart: plot editor panel widths drawn: $widths"
  awk -v w="$widths" 'BEGIN{n = split(w, a, " "); for (i = 1; i <= n; i++) if (a[i] > 0 && a[i] < 380) exit 0; exit 1}' \
    || fail "chart: no frame drew the plot editor panel part-way open (widths $widths)"
  last_frame | grep -qE '^bldr-cr-0-aes-x-text .*B2:B10' \
    && last_frame | grep -qE '^bldr-cr-0-aes-y-text .*C2:C10' \
    && last_frame | grep -qE '^bldr-cr-0-aes-fill-text .*D2:D10' \
    || fail "chart: the plot does not map B2:B10, C2:C10 and D2:D10"
  stop
fi

# ---- Format > Borders > Outer Border on B2:D4, selected with the keys from
# B2: once the cursor has moved away, the pixel just inside B2's top edge
# is black and the top edge of C3, inside the frame, is not
fake_desktop default
if start borders; then
  read -r bx by _ _ <<<"$(bounds data-table-body)"
  if [ -n "${by:-}" ]; then
    x0=${bx%.*}; y0=${by%.*}
    xdotool mousemove --sync $(( x0 + 88 )) $(( y0 + 10 )) click 1
    wait_probe '^fx-name-box-0 .* A1$' || fail "borders: a click on A1 did not select it"
    read -r _ _ _ rh <<<"$(bounds selection)"
    rh=${rh%.*}; rh=${rh:-20}
    # Column A starts after the 48 px row header; columns are 80 px wide.
    xdotool mousemove --sync $(( x0 + 168 )) $(( y0 + rh + rh / 2 )) click 1
    wait_probe '^fx-name-box-0 .* B2$' || fail "borders: a click on B2 did not select it"
    xdotool key shift+Right shift+Right shift+Down shift+Down
    wait_probe "^selection [0-9.]+ [0-9.]+ 2[34][0-9](\.[0-9]+)? " || fail "borders: shift+arrows did not select B2:D4"
    xdotool mousemove --sync $(title_of Format) click 1
    wait_probe '^menu-sub-\[[0-9, ]*\] .* Borders' || fail "borders: no Format > Borders submenu"
    xdotool mousemove --sync $(menu_row Borders sub) click 1
    wait_probe '^menu-item-\[[0-9, ]*\] .* Outer Border' || fail "borders: no Outer Border entry"
    xdotool mousemove --sync $(menu_row 'Outer Border') click 1
    for _ in $(seq 50); do last_frame | grep -q '^menu-item-' || break; sleep 0.1; done
    # The cursor to F8, so that the selection's frame covers no edge.
    xdotool mousemove --sync $(( x0 + 448 )) $(( y0 + 7 * rh + rh / 2 )) click 1
    wait_probe '^fx-name-box-0 .* F8$' || fail "borders: a click on F8 did not select it"
    sleep 0.3
    shot
    expect_pixel $(( x0 + 168 )) $(( y0 + rh )) 000000
    c3=$(pixel $(( x0 + 248 )) $(( y0 + 2 * rh )))
    [ "$c3" != 000000 ] || fail "borders: the top edge of C3, inside the outer border, is black"
  else
    fail "borders: no data-table-body in the probe"
  fi
  stop
fi

# ---- merge, shift, clear, insert and delete from the menus, as a new user
# meets them: "a" in A1 and "z" in B2; Format > Merge Cells > Merge & Center
# on A1:B2 asks first and "Merge" drops "z"; "q" in A4 moves one row down
# with Insert > Cells > Shift Cells Down and goes with Format > Clear >
# Clear Contents; "r" in A8 moves down with Insert > Rows > Insert Row Below
# on A6 and back up with Edit > Delete Row
fake_desktop default
if start structure; then
  read -r gx gy _ _ <<<"$(bounds grid-overlays)"
  gx=${gx%.*}; gy=${gy%.*}
  # The centre of a cell by its 0-based column and row: a 48 px row header,
  # 80 px columns, 20 px rows.
  at() { xdotool mousemove --sync $((gx + 88 + 80 * $1)) $((gy + 10 + 20 * $2)) click 1; sleep 0.2; }
  put() { at "$1" "$2"; xdotool type --delay 20 "$3"; xdotool key Return; sleep 0.3; }
  # The y of the drawn cell text $1; empty when none shows it.
  text_y() { last_frame | awk -v t="$1" '$1 ~ /^e-text/ && $6 == t {print int($3); exit}'; }
  choose() {  # menu, submenu row, item row
    click "titlebar-menu-$1"
    wait_probe "^menu-sub-\\[$1, $2\\] " || { fail "structure: no menu-sub-[$1, $2]"; return 1; }
    click_spaced "menu-sub-[$1, $2]"
    wait_probe "^menu-item-\\[$1, $2, $3\\] " || { fail "structure: no menu-item-[$1, $2, $3]"; return 1; }
    click_spaced "menu-item-[$1, $2, $3]"
    sleep 0.4
  }
  put 0 0 a
  put 1 1 z
  wait_probe '^e-text[0-9]+ .* z$' || fail "structure: z does not show in B2"
  at 0 0
  xdotool key shift+Right shift+Down
  choose 2 18 0
  if wait_probe '^mc-modal-ok '; then
    click mc-modal-ok
    # The merged frame may take a few frames on a busy machine.
    for _ in $(seq 50); do
      last_frame | grep -qE '^mc-modal |^e-text[0-9]+ .* z$' || break
      sleep 0.1
    done
    last_frame | grep -q '^mc-modal ' && fail "structure: the Merge Cells confirmation stayed after Merge"
    last_frame | grep -qE '^e-text[0-9]+ .* z$' && fail "structure: z still shows after the merge"
    wait_probe '^e-text[0-9]+ .* a$' || fail "structure: a is gone after the merge"
  else
    fail "structure: Merge & Center over a text in B2 shows no confirmation"
  fi
  put 0 3 q
  y0=$(text_y q)
  at 0 3
  choose 3 0 0
  y1=$(text_y q)
  [ -n "$y0" ] && [ -n "$y1" ] && [ "$y1" -eq $((y0 + 20)) ] \
    || fail "structure: Shift Cells Down did not move q one row down (y ${y0:-none} to ${y1:-none})"
  # A press on another cell first: the cursor's own cell pressed again
  # does not take the shifted keys that follow.
  at 0 2
  at 0 3
  xdotool key shift+Down
  choose 2 24 2
  [ -z "$(text_y q)" ] || fail "structure: Clear Contents left q"
  put 0 7 r
  y0=$(text_y r)
  at 0 5
  choose 3 1 1
  y1=$(text_y r)
  [ -n "$y0" ] && [ -n "$y1" ] && [ "$y1" -eq $((y0 + 20)) ] \
    || fail "structure: Insert Row Below on A6 did not move r down (y ${y0:-none} to ${y1:-none})"
  at 0 5
  click titlebar-menu-1
  if wait_probe '^menu-item-\[1, 9\] .*Delete Row'; then
    click_spaced 'menu-item-[1, 9]'
    sleep 0.4
    [ "$(text_y r)" = "$y0" ] || fail "structure: Delete Row did not move r back up (y $(text_y r), expected $y0)"
  else
    fail "structure: the Edit menu shows no Delete Row"
  fi
  stop
fi

# ---- the pivot dialog: two cells typed, A1:A2 selected, Insert > Pivot
# Table… shows "pivot-modal" at 300 220, 320 px wide, with the selection as
# its range; Create makes the sheet "Pivot Table 1" and closes the dialog
fake_desktop default
if start pivotdialog; then
  read -r bx by _ _ <<<"$(bounds data-table-body)"
  if [ -n "${by:-}" ]; then
    y0=${by%.*}
    xdotool mousemove --sync $(( ${bx%.*} + 88 )) $(( y0 + 10 )) click 1
    wait_probe '^fx-name-box-0 .* A1$' || fail "pivot dialog: a click on A1 did not select it"
    xdotool type --delay 30 'Region'
    xdotool key Return
    xdotool type --delay 30 'North'
    xdotool key Return
    wait_probe '^data-table .*North' || fail "pivot dialog: A2 does not show the typed North"
    xdotool mousemove --sync $(( ${bx%.*} + 88 )) $(( y0 + 10 )) click 1
    wait_probe '^fx-name-box-0 .* A1$' || true
    xdotool key shift+Down
    xdotool mousemove --sync $(title_of Insert) click 1
    wait_probe '^menu-item-\[[0-9, ]*\] .* Pivot Table' || fail "pivot dialog: no Insert > Pivot Table entry"
    xdotool mousemove --sync $(menu_row 'Pivot Table') click 1
    if wait_probe '^pivot-modal '; then
      read -r mx my mw _ <<<"$(bounds pivot-modal)"
      [ "${mx:-}" = 300 ] && [ "${my:-}" = 220 ] && [ "${mw:-}" = 320 ] \
        || fail "pivot-modal at ${mx:-?} ${my:-?} width ${mw:-?}, expected 300 220 width 320"
      last_frame | grep -qE '^pivot-range-text .*Sheet 1!A1:A2$' \
        || fail "pivot dialog: the range is not Sheet 1!A1:A2: $(last_frame | grep '^pivot-range-text ')"
      last_frame | grep -qE '^pivot-title-bar .*Create pivot table' || fail "pivot dialog: no title \"Create pivot table\""
      click pivot-create
      wait_probe '^ptab-0-1 .* Pivot Table 1$' || fail "pivot dialog: no \"Pivot Table 1\" tab after Create"
      ! last_frame | grep -q '^pivot-modal ' || fail "pivot dialog: still shown after Create"
    else
      fail "pivot dialog: no pivot-modal after Insert > Pivot Table…"
    fi
  else
    fail "pivot dialog: no data-table-body in the probe"
  fi
  stop
fi

# ---- sizes and Go To from the menus: B1 selected, Format > Column > Column
# Width… opens "Set Column Width" holding 80; 150 and Enter make column B
# 150 px wide; Edit > Go To… then c5 and Enter move the cursor to C5
fake_desktop default
if start viewactions; then
  read -r bx by _ _ <<<"$(bounds data-table-body)"
  if [ -n "${by:-}" ]; then
    xdotool mousemove --sync $(( ${bx%.*} + 48 + 120 )) $(( ${by%.*} + 10 )) click 1
    wait_probe '^fx-name-box-0 .* B1$' || fail "view actions: a click on B1 did not select it"
    xdotool mousemove --sync $(title_of Format) click 1
    wait_probe '^menu-sub-\[[0-9, ]*\] .* Column' || fail "view actions: no Format > Column submenu"
    xdotool mousemove --sync $(menu_row Column sub) click 1
    wait_probe '^menu-item-\[[0-9, ]*\] .* Column Width' || fail "view actions: no Column Width… entry"
    xdotool mousemove --sync $(menu_row 'Column Width') click 1
    wait_probe '^cw-title .* Set Column Width$' || fail "view actions: no Set Column Width modal"
    wait_probe '^cw .* 80$' || fail "view actions: the width field does not hold 80"
    xdotool key End BackSpace BackSpace BackSpace BackSpace
    xdotool type --delay 30 '150'
    xdotool key Return
    wait_probe '^e1 [0-9.]+ [0-9.]+ 150 ' || fail "view actions: column B is not 150 px wide after Set Column Width"
    [ -z "$(bounds cw-modal)" ] || fail "view actions: the Set Column Width modal stayed open"
    xdotool mousemove --sync $(title_of Edit) click 1
    wait_probe '^menu-item-\[[0-9, ]*\] .* Go To' || fail "view actions: no Edit > Go To… entry"
    xdotool mousemove --sync $(menu_row 'Go To') click 1
    wait_probe '^goto-dialog ' || fail "view actions: no goto-dialog after Edit > Go To…"
    xdotool type --delay 30 'c5'
    wait_probe '^goto-dialog-input .* c5$' || fail "view actions: the go-to box does not show c5"
    xdotool key Return
    wait_probe '^fx-name-box-0 .* C5$' || fail "view actions: Go To c5 did not move the cursor to C5"
  else
    fail "view actions: no data-table-body in the probe"
  fi
  stop
fi

# ---- the Data menu as a new user meets it: A, B, A, C, B typed down column
# A, Data > Data Cleanup > Remove Duplicates reads its card and leaves A, B, C;
# Data > Sort Z → A then puts C on top
fake_desktop default
if start datamenu; then
  read -r bx by _ _ <<<"$(bounds data-table-body)"
  if [ -n "${by:-}" ]; then
    y0=${by%.*}
    xdotool mousemove --sync $(( ${bx%.*} + 88 )) $(( y0 + 10 )) click 1
    wait_probe '^fx-name-box-0 .* A1$' || fail "data menu: a click on A1 did not select it"
    read -r _ _ _ rh <<<"$(bounds selection)"
    rh=${rh%.*}; rh=${rh:-20}
    for t in A B A C B; do
      xdotool type --delay 30 "$t"
      xdotool key Return
    done
    xdotool mousemove --sync $(( ${bx%.*} + 88 )) $(( y0 + 10 )) click 1
    wait_probe '^fx-name-box-0 .* A1$' || true
    xdotool mousemove --sync $(title_of Data) click 1
    wait_probe '^menu-sub-\[[0-9, ]*\] .* Data Cleanup' || fail "data menu: no Data > Data Cleanup submenu"
    xdotool mousemove --sync $(menu_row 'Data Cleanup' sub) click 1
    wait_probe '^menu-item-\[[0-9, ]*\] .* Remove Duplicates' || fail "data menu: no Remove Duplicates entry"
    xdotool mousemove --sync $(menu_row 'Remove Duplicates') click 1
    # The card wraps its sentence: the probe writes the break as "\n".
    wait_probe '^notif-card-[0-9]+ .*Removed 2 duplicate row\(s\) \(kept first( |\\n)occurrence\)\.' \
      || fail "data menu: no card \"Removed 2 duplicate row(s) (kept first occurrence).\""
    # Row 3 now holds C, row 4 nothing.
    xdotool mousemove --sync $(( ${bx%.*} + 88 )) $(( y0 + 2 * rh + rh / 2 )) click 1
    wait_probe '^fx-name-box-0 .* A3$' || fail "data menu: a click on row 3 did not select A3"
    wait_probe '^fx-text [0-9. ]+C$' || fail "data menu: A3 does not hold C after Remove Duplicates"
    xdotool mousemove --sync $(( ${bx%.*} + 88 )) $(( y0 + 10 )) click 1
    wait_probe '^fx-name-box-0 .* A1$' || true
    xdotool mousemove --sync $(title_of Data) click 1
    wait_probe '^menu-item-\[[0-9, ]*\] .* Sort Z → A' || fail "data menu: no Sort Z → A entry"
    xdotool mousemove --sync $(menu_row 'Sort Z → A') click 1
    wait_probe '^fx-text [0-9. ]+C$' || fail "data menu: A1 does not hold C after Sort Z → A"
  else
    fail "data menu: no data-table-body in the probe"
  fi
  stop
fi

# ---- large CSVs as a new user opens them, made here: 100,000 records of
# one column, where Ctrl+A sums every record in the status row and SQL counts
# the tab by its name; 5,000,000 records, a Data View, where Ctrl+End
# reaches row 5,000,001, its row header holds the whole number and SQL
# averages the amount. With WINDOW_CHECK_SHOTS set, the screenshots of
# Ctrl+A, row 5,000,001 and the average are kept there.
open_data_file() {
  # The keys go to the grid, not to an editor that kept the focus.
  last_frame | grep -q '^data-table-body ' && click data-table-body
  xdotool key ctrl+o
  # Unsaved tabs first ask whether to save them: not this time.
  for _ in $(seq 20); do last_frame | grep -qE '^(prompt|open-path-input) ' && break; sleep 0.1; done
  last_frame | grep -qE "^prompt-button-1 .* Don't Save\$" && click prompt-button-1
  wait_probe '^open-path-input ' 15 || { fail "big csv: Ctrl+O shows no open-path-input"; return 1; }
  click open-path-input
  xdotool type --delay 5 "$1"
  xdotool key Return
  wait_probe '^csv-load ' 15 || { fail "big csv: no csv-load for $1"; return 1; }
  click csv-load
  # A loaded machine (CTest runs the window check beside other tests) takes
  # its time over a 5,000,000-row file.
  for _ in $(seq 900); do last_frame | grep -qE "^ptab-0-[0-9]+ .* $2\$" && break; sleep 0.1; done
  last_frame | grep -qE "^ptab-0-[0-9]+ .* $2\$" || {
    fail "big csv: no tab \"$2\" (tabs: $(last_frame | grep -E '^(ptab-0-[0-9]+|pane-loading-0|csv-load|notification[^ ]*) ' | cut -c1-80 | tr '\n' ';'); stderr: $(tail -c 300 "$log" | tr '\n' ' '))"
    return 1
  }
  for _ in $(seq 300); do last_frame | grep -q '^pane-loading-0 ' || break; sleep 0.1; done
  return 0
}
sql_query() {
  last_frame | grep -q '^sql-editor ' || click footer-db-btn
  wait_probe '^sql-editor ' || { fail "big csv: no sql-editor"; return 1; }
  click sql-editor
  xdotool key ctrl+a
  xdotool type --delay 10 "$1"
  click sql-run-btn
}
fake_desktop default
if start bigcsv; then
  seq 1 100000 | awk 'BEGIN{print "amount"} {print $1 % 7}' > "$work/rows100k.csv"
  seq 1 5000000 | awk 'BEGIN{print "id,amount,label"} {printf "%d,%d,row %d\n", $1, $1 % 10, $1}' > "$work/rows5m.csv"
  if open_data_file "$work/rows100k.csv" rows100k; then
    read -r bx by _ _ <<<"$(bounds data-table-body)"
    xdotool mousemove --sync $(( ${bx%.*} + 88 )) $(( ${by%.*} + 30 )) click 1
    xdotool key ctrl+a
    wait_probe '^footer-selection-summary .*Sum 300,000 ' \
      || fail "big csv: Ctrl+A on rows100k does not sum its 100,000 records to 300,000 ($(last_frame | grep '^footer-selection-summary '))"
    shot
    [ -n "${WINDOW_CHECK_SHOTS:-}" ] && mkdir -p "$WINDOW_CHECK_SHOTS" && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/rows100k-select-all.png"
    sql_query 'select count(*) as n from rows100k'
    wait_probe ' 100000$' || fail "big csv: select count(*) from rows100k does not show 100000"
  fi
  if open_data_file "$work/rows5m.csv" rows5m; then
    # Ctrl+End at once, before the rows are counted, goes to the estimate's
    # last row; when the count lands below it the cursor comes back to the
    # last record.
    read -r bx by _ _ <<<"$(bounds data-table-body)"
    xdotool mousemove --sync $(( ${bx%.*} + 120 )) $(( ${by%.*} + 30 )) click 1
    xdotool key ctrl+End
    if wait_probe '^rn5000000 .* 5000001$' 30; then
      # The rows near the end of 5,000,000 are read from the file when shown:
      # on a busy machine that takes longer than a frame's wait.
      wait_probe ' row 5000000$' 30 || fail "big csv: the last record's label never shows at row 5,000,001 (the last rows drawn: $(last_frame | grep -E ' (row )?499999[0-9]$|^rn49999' | tail -6 | tr '\n' '|'))"
      sleep 0.3
      shot
      [ -n "${WINDOW_CHECK_SHOTS:-}" ] && mkdir -p "$WINDOW_CHECK_SHOTS" && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/row-5000001.png"
      read -r _ _ hw _ <<<"$(bounds rn5000000)"
      read -r cx _ _ _ <<<"$(last_frame | awk '$1 ~ /^col-header-0$|^frozen-col-header-0$/ {print $2; exit}')"
      [ "${hw%.*}" -gt 48 ] || fail "big csv: the row header of row 5,000,001 is ${hw} px, no wider than for row 1"
      [ -z "${cx:-}" ] || [ "${cx%.*}" -ge "${hw%.*}" ] || fail "big csv: column A starts at $cx, inside the ${hw} px row header"
    else
      fail "big csv: Ctrl+End on rows5m shows no row header 5000001 ($(last_frame | grep '^fx-name-box-0 '))"
    fi
    sql_query 'select avg(amount) as mean from rows5m'
    wait_probe ' 4\.5$' 30 || fail "big csv: select avg(amount) from rows5m does not show 4.5"
    shot
    [ -n "${WINDOW_CHECK_SHOTS:-}" ] && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/rows5m-avg.png"
  fi
  stop
fi

# ---- the settings window: Ctrl+, opens "Settings" at 700 x 560 with its
# own 36 px title bar, a red close button under the pointer, a 190 px
# navigation column, nine General rows, a font size of 14 saved alone in
# config.json, and four more Collaboration rows once the server switch is on
# The settings window's frames interleave with the main window's in the
# probe: these read the last frame that shows the settings root.
settings_frame() {
  awk '/^frame /{buf=""; keep=0} /^settings-root /{keep=1} {buf=buf $0 "\n"}
       /^frame-end /{if (keep) last=buf} END{printf "%s", last}' "$probe" 2>/dev/null || true
}
settings_wait() {
  for _ in $(seq $((${2:-5} * 10))); do settings_frame | grep -qE "$1" && return 0; sleep 0.1; done
  return 1
}
settings_bounds() { settings_frame | awk -v id="$1" '$1==id {print $2, $3, $4, $5; exit}'; }
settings_centre() { settings_bounds "$1" | awk '{printf "%d %d", $1 + $3 / 2, $2 + $4 / 2}'; }
fake_desktop default
if start settings; then
  xdotool windowfocus --sync "$wid"
  xdotool key ctrl+comma
  swid=$(timeout 10 xdotool search --sync --name '^Settings$' 2>/dev/null | head -1)
  if [ -z "$swid" ]; then
    fail "settings: Ctrl+, opens no window named Settings"
  elif ! settings_wait '^settings-title-bar '; then
    fail "settings: no frame with settings-title-bar"
  else
    unset X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$swid")"
    [ "${WIDTH:-}" = 700 ] && [ "${HEIGHT:-}" = 560 ] || fail "settings: window is ${WIDTH:-?} x ${HEIGHT:-?}, not 700 x 560"
    sx=${X:-0} sy=${Y:-0}
    # A click at an element of the settings window's last frame.
    sclick() {
      local c; c=$(settings_centre "$1")
      [ -n "$c" ] || { fail "settings: no element $1 to click"; return 1; }
      read -r ex ey <<<"$c"
      xdotool mousemove --sync $((sx + ex)) $((sy + ey)) click 1
    }
    read -r _ _ bw bh <<<"$(settings_bounds settings-title-bar)"
    [ "${bw%.*}" = 700 ] && [ "${bh%.*}" = 36 ] || fail "settings: settings-title-bar is ${bw:-?} x ${bh:-?}, not 700 x 36"
    read -r _ _ nw _ <<<"$(settings_bounds vantor-settings-nav)"
    [ "${nw%.*}" = 190 ] || fail "settings: the navigation column is ${nw:-?} px wide, not 190"
    rows=$(settings_frame | grep -c '^vantor-settings-row-')
    [ "$rows" = 9 ] || fail "settings: the General page shows $rows rows, not 9"
    read -r cx cy <<<"$(settings_centre settings-close)"
    read -r kx ky _ _ <<<"$(settings_bounds settings-close)"
    if [ -n "${cy:-}" ]; then
      xdotool mousemove --sync $((sx + cx)) $((sy + cy))
      sleep 0.4
      shot
      mkdir -p "${WINDOW_CHECK_SHOTS:-$work/shots}" && cp "$work/shot.png" "${WINDOW_CHECK_SHOTS:-$work/shots}/settings-close-hover.png"
      expect_pixel $((sx + ${kx%.*} + 3)) $((sy + ${ky%.*} + 3)) e81123
      xdotool mousemove --sync $((sx + 350)) $((sy + 300))
    else
      fail "settings: no settings-close in the probe"
    fi
    # A new user sets the font size to 14: config.json holds that alone.
    sclick settings-number-typography.font_size
    xdotool windowfocus --sync "$swid"
    xdotool key ctrl+a
    xdotool type --delay 20 14
    xdotool key Return
    cfg="$home/.config/vantorix/config.json"
    for _ in $(seq 50); do [ -f "$cfg" ] && break; sleep 0.1; done
    want=$'{\n  "typography": {\n    "font_size": 14.0\n  }\n}'
    [ "$(cat "$cfg" 2>/dev/null)" = "$want" ] || fail "settings: config.json after Font size 14 is: $(cat "$cfg" 2>/dev/null | tr '\n' ' ')"
    settings_wait '^settings-number-typography.font_size .* 14$' || fail "settings: the font size field does not show 14"
    sclick vantor-settings-nav-1
    settings_wait '^vantor-settings-title .* Collaboration$' || fail "settings: vantor-settings-nav-1 does not show Collaboration"
    before=$(settings_frame | grep -c '^vantor-settings-row-')
    sclick settings-switch-collab.server_enabled
    if settings_wait '^settings-info-collab.server_token '; then
      sleep 0.3
      after=$(settings_frame | grep -c '^vantor-settings-row-')
      [ $((after - before)) = 4 ] || fail "settings: the server switch adds $((after - before)) rows ($before to $after), not 4"
      shot
      cp "$work/shot.png" "${WINDOW_CHECK_SHOTS:-$work/shots}/settings-collaboration-server.png"
    else
      fail "settings: the server switch shows no Token row"
    fi
  fi
  stop
fi

# ---- the side panels as a new user meets them: Ctrl+T shows the project
# tree (its right border at x 219), a click on the Sheets folder's triangle
# and on a sheet's row activates that sheet, a closed sheet's row reopens it;
# Ctrl+Shift+P slides the inspector in (its left edge at x 900) with its
# empty message, and out again
fake_desktop default
if start sidepanels; then
  click pane-new-tab-0
  wait_probe '^ptab-0-1 .* Sheet 2$' || fail "side panels: \"+\" adds no second tab"
  click pane-new-tab-0
  wait_probe '^ptab-0-2 .* Sheet 3$' || fail "side panels: \"+\" adds no third tab"
  # Sheet 3 closed but kept in the project, through its tab's menu.
  xdotool mousemove --sync $(centre ptab-0-2) click 3
  wait_probe '^ctx-close ' && click ctx-close
  wait_probe '^ptab-0-1 ' && ! wait_probe '^ptab-0-2 ' 1 || fail "side panels: the tab menu's Close leaves Sheet 3's tab"
  xdotool key ctrl+t
  wait_probe '^file-tree-panel ' || fail "side panels: Ctrl+T shows no file-tree-panel"
  sleep 0.3
  shot
  [ -n "${WINDOW_CHECK_SHOTS:-}" ] && mkdir -p "$WINDOW_CHECK_SHOTS" && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/file-tree.png"
  expect_pixel 219 400 d0d0d0
  click tree-toggle-1
  wait_probe '^tree-row-4 .*Sheet 3$' || fail "side panels: the Sheets folder does not open to two sheets and the closed Sheet 3"
  shot
  [ -n "${WINDOW_CHECK_SHOTS:-}" ] && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/file-tree-sheets.png"
  # The closed sheet's row reopens it as the pane's last tab.
  click tree-row-4
  wait_probe '^ptab-0-2 .* Sheet 3$' || fail "side panels: a click on the closed Sheet 3's row does not reopen its tab"
  click tree-row-2
  xdotool mousemove --sync 640 400
  xdotool key ctrl+shift+p
  sleep 0.3
  wait_probe '^inspector-panel ' || fail "side panels: Ctrl+Shift+P shows no inspector-panel"
  shot
  [ -n "${WINDOW_CHECK_SHOTS:-}" ] && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/inspector.png"
  expect_pixel 900 400 d0d0d0
  wait_probe '^inspector-message .*Click the Inspect button on a cell\.' \
    || fail "side panels: the inspector's body does not read \"Click the Inspect button on a cell.\""
  xdotool key ctrl+shift+p
  sleep 0.3
  last_frame | grep -q '^inspector-panel ' && fail "side panels: a second Ctrl+Shift+P leaves the inspector"
  stop
fi

# ---- the inspector's slide as a new user sees it: Ctrl+Shift+P eases the
# panel in over frames of its own (some frame draws it part-way, narrower
# than its 380 px), and 300 ms later its left edge stands at x = 900 with the
# border_subtle line; a second Ctrl+Shift+P eases it out again (its last
# drawn frame part-way) until it is gone.
fake_desktop default
if start inspectorslide; then
  xdotool mousemove --sync 640 400
  xdotool key ctrl+shift+p
  sleep 0.3
  wait_probe '^inspector-panel 900(\.0+)? [0-9.]+ 380(\.0+)? ' \
    || fail "inspector slide: 300 ms after Ctrl+Shift+P the panel is not at x = 900, 380 px wide ($(bounds inspector-panel))"
  shot
  [ -n "${WINDOW_CHECK_SHOTS:-}" ] && mkdir -p "$WINDOW_CHECK_SHOTS" && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/inspector-open.png"
  expect_pixel 900 400 d0d0d0
  partway=$(awk '$1 == "inspector-panel" && $4 + 0 > 0 && $4 + 0 < 380 {n++} END {print n + 0}' "$probe")
  [ "$partway" -ge 1 ] || fail "inspector slide: no frame drew the panel part-way in"
  xdotool key ctrl+shift+p
  sleep 0.3
  for _ in $(seq 10); do last_frame | grep -q '^inspector-panel ' || break; sleep 0.1; done
  last_frame | grep -q '^inspector-panel ' \
    && fail "inspector slide: 1.3 s after the second Ctrl+Shift+P the panel is still drawn ($(bounds inspector-panel))"
  closing=$(awk '$1 == "inspector-panel" {w = $4} END {print w + 0}' "$probe")
  awk -v w="$closing" 'BEGIN {exit !(w > 0 && w < 380)}' || fail "inspector slide: no frame drew the panel part-way out (last width $closing)"
  stop
fi

# ---- the data dialogs as a new user meets them: "a,b,c" typed into A1,
# Data > Text to Columns… shows its sample and Enter splits it (B1 holds b);
# Format > Number > Custom format…, the second preset and Apply; Data > Data
# Validation…, whole numbers from 1 to 10, Apply; 5 typed into A2, then Data >
# Conditional Formatting > Highlight Cells Rules > Greater Than…, 0 and Apply
# paint A2 with the red preset's fill
fake_desktop default
if start datadialogs; then
  read -r bx by _ _ <<<"$(bounds data-table-body)"
  if [ -n "${by:-}" ]; then
    y0=${by%.*}
    gone() { for _ in $(seq 30); do last_frame | grep -q "^$1 " || return 0; sleep 0.1; done; return 1; }
    keep_shot() { [ -n "${WINDOW_CHECK_SHOTS:-}" ] && mkdir -p "$WINDOW_CHECK_SHOTS" && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/$1"; }
    a1() { xdotool mousemove --sync $(( ${bx%.*} + 88 )) $(( y0 + 10 )) click 1; wait_probe '^fx-name-box-0 .* A1$' || true; }
    a1
    xdotool type --delay 30 'a,b,c'
    xdotool key Return
    a1
    xdotool mousemove --sync $(title_of Data) click 1
    wait_probe '^menu-item-\[[0-9, ]*\] .* Text to Columns' || fail "data dialogs: no Data > Text to Columns… entry"
    xdotool mousemove --sync $(menu_row 'Text to Columns') click 1
    wait_probe '^t2c-modal ' || fail "data dialogs: Text to Columns… shows no t2c-modal"
    wait_probe '^t2c-sample-0 .* a,b,c$' || fail "data dialogs: the Text to Columns dialog does not show the sample a,b,c"
    sleep 0.2; shot; keep_shot text-to-columns.png
    xdotool key Return
    gone t2c-modal || fail "data dialogs: Enter leaves the Text to Columns dialog open"
    xdotool mousemove --sync $(( ${bx%.*} + 48 + 120 )) $(( y0 + 10 )) click 1
    wait_probe '^fx-name-box-0 .* B1$' || fail "data dialogs: a click on B1 did not select it"
    wait_probe '^fx-text [0-9. ]+b$' || fail "data dialogs: B1 does not hold b after the split"

    a1
    xdotool mousemove --sync $(title_of Format) click 1
    wait_probe '^menu-sub-\[[0-9, ]*\] .* Number' || fail "data dialogs: no Format > Number submenu"
    xdotool mousemove --sync $(menu_row Number sub) click 1
    wait_probe '^menu-item-\[[0-9, ]*\] .* Custom format' || fail "data dialogs: no Custom format… entry"
    xdotool mousemove --sync $(menu_row 'Custom format') click 1
    wait_probe '^cfmt-modal ' || fail "data dialogs: Custom format… shows no cfmt-modal"
    sleep 0.2; shot; keep_shot custom-format.png
    click cfmt-preset-1
    wait_probe '^cfmt-code .* 0$' || fail "data dialogs: the second preset does not put 0 into the format code"
    click cfmt-ok
    gone cfmt-modal || fail "data dialogs: Apply leaves the Custom Format dialog open"

    xdotool mousemove --sync $(title_of Data) click 1
    wait_probe '^menu-item-\[[0-9, ]*\] .* Data Validation' || fail "data dialogs: no Data > Data Validation… entry"
    xdotool mousemove --sync $(menu_row 'Data Validation') click 1
    wait_probe '^dv-modal ' || fail "data dialogs: Data Validation… shows no dv-modal"
    click dv-allow-1
    wait_probe '^dv-value2 ' || fail "data dialogs: whole numbers between ask for no second value"
    click dv-value1
    xdotool type --delay 30 '1'
    click dv-value2
    xdotool type --delay 30 '10'
    sleep 0.2; shot; keep_shot data-validation.png
    click dv-ok
    gone dv-modal || fail "data dialogs: Apply leaves the Data Validation dialog open"

    # A2, outside the validation of A1.
    a2() { xdotool mousemove --sync $(( ${bx%.*} + 88 )) $(( y0 + 30 )) click 1; wait_probe '^fx-name-box-0 .* A2$' || true; }
    a2
    xdotool type --delay 30 '5'
    xdotool key Return
    a2
    xdotool mousemove --sync $(title_of Data) click 1
    wait_probe '^menu-sub-\[[0-9, ]*\] .* Conditional Formatting' || fail "data dialogs: no Conditional Formatting submenu"
    xdotool mousemove --sync $(menu_row 'Conditional Formatting' sub) click 1
    wait_probe '^menu-sub-\[[0-9, ]*\] .* Highlight Cells Rules' || fail "data dialogs: no Highlight Cells Rules submenu"
    # The nested submenu opens under the pointer.
    xdotool mousemove --sync $(menu_row 'Highlight Cells Rules' sub)
    wait_probe '^menu-item-\[[0-9, ]*\] .* Greater Than' 2 \
      || { xdotool click 1; wait_probe '^menu-item-\[[0-9, ]*\] .* Greater Than'; } \
      || { last_frame | grep '^menu-' | head -20; fail "data dialogs: no Greater Than… entry"; }
    xdotool mousemove --sync $(menu_row 'Greater Than') click 1
    wait_probe '^cfq-modal-title .* Cells Greater Than$' || fail "data dialogs: Greater Than… shows no \"Cells Greater Than\" dialog"
    xdotool type --delay 30 '0'
    sleep 0.2; shot; keep_shot quick-rule.png
    click cfq-ok
    gone cfq-modal || fail "data dialogs: Apply leaves the quick rule dialog open"
    # Away from A1, so that the selection's tint does not cover it.
    xdotool mousemove --sync $(( ${bx%.*} + 48 + 280 )) $(( y0 + 130 )) click 1
    sleep 0.3; shot; keep_shot quick-rule-applied.png
    fill=$(pixel $(( ${bx%.*} + 48 + 76 )) $(( y0 + 23 )))
    r=$((16#${fill:0:2})) g=$((16#${fill:2:2})) b=$((16#${fill:4:2}))
    [ "$r" -ge 200 ] && [ $((r - g)) -ge 50 ] && [ $((r - b)) -ge 50 ] \
      || fail "data dialogs: A2 is #$fill, not the red preset's fill, after Greater Than 0"
  else
    fail "data dialogs: no data-table-body in the probe"
  fi
  stop
fi

# ---- the inspector's resize edge: Ctrl+Shift+P slides the inspector in
# (380 px), its edge pressed and dragged 600 px left stops at x 480 (800 px
# wide); dragged on 900 px to the right it stops at x 1040 (240 px)
fake_desktop default
if start inspectoredge; then
  xdotool mousemove --sync 640 400
  xdotool key ctrl+shift+p
  wait_probe '^inspector-panel ' || fail "inspector edge: Ctrl+Shift+P shows no inspector-panel"
  sleep 0.4
  edge_at() {  # waits until the panel's left edge is at x $1
    for _ in $(seq 30); do
      [ "$(bounds inspector-panel | awk '{printf "%d", $1 + 0.5}')" = "$1" ] && return 0; sleep 0.1
    done
    return 1
  }
  edge_at 900 || fail "inspector edge: the panel does not open 380 px wide (left edge $(bounds inspector-panel))"
  read -r ex ey ew eh <<<"$(bounds inspector-resize)"
  ex=$(awk -v x="$ex" -v w="$ew" 'BEGIN{printf "%d", x + w / 2}'); ey=$(awk -v y="$ey" -v h="$eh" 'BEGIN{printf "%d", y + h / 2}')
  xdotool mousemove --sync "$ex" "$ey" mousedown 1
  xdotool mousemove --sync $((ex - 300)) "$ey"
  xdotool mousemove --sync $((ex - 600)) "$ey"
  edge_at 480 || fail "inspector edge: 600 px to the left the edge is at $(bounds inspector-panel), not x 480"
  shot
  [ -n "${WINDOW_CHECK_SHOTS:-}" ] && mkdir -p "$WINDOW_CHECK_SHOTS" && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/inspector-edge-800.png"
  expect_pixel 480 400 d0d0d0
  xdotool mousemove --sync $((ex - 150)) "$ey"
  xdotool mousemove --sync $((ex + 300)) "$ey"
  xdotool mouseup 1
  edge_at 1040 || fail "inspector edge: 900 px back to the right the edge is at $(bounds inspector-panel), not x 1040"
  shot
  [ -n "${WINDOW_CHECK_SHOTS:-}" ] && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/inspector-edge-240.png"
  expect_pixel 1040 400 d0d0d0
  stop
fi

# ---- an assistant's SQL as a new user meets it: with the assistant server
# switched on in the settings, a CSV opened with Ctrl+O (a spreadsheet: its
# columns are A and B, as in the SQL bar, its header row no row of the
# table), then stat_run_sql with a GROUP BY posted over loopback by curl
# opens "Temp 1" holding the grouped rows. With WINDOW_CHECK_SHOTS set, the screenshot is kept there.
fake_desktop default
assist_home="$work/home-assistsql"
rm -rf "$assist_home"
mkdir -p "$assist_home/.config/vantorix"
# The assistant server's ports are drawn below the kernel's ephemeral range
# (32768 and up), where a concurrent test's outgoing connection can hold the
# very port and the server's listen then fails.
assist_port=$((20000 + RANDOM % 12000))
printf '{"ai":{"mcp_enabled":true,"mcp_port":%d}}\n' "$assist_port" > "$assist_home/.config/vantorix/config.json"
if start assistsql keep; then
  # The server's bearer token, made by the program at its start.
  for _ in $(seq 50); do [ -s "$assist_home/.config/vantorix/mcp_token" ] && break; sleep 0.1; done
  assist_token=$(cat "$assist_home/.config/vantorix/mcp_token" 2>/dev/null)
  printf 'region,amount\nnorth,10\nsouth,5\nnorth,2.5\neast,7\nsouth,1\n' > "$work/sales.csv"
  if open_data_file "$work/sales.csv" sales; then
    wait_probe ' south$' 10 || fail "assistant sql: sales.csv shows no rows"
    reply=$(curl -s -m 20 -H 'Content-Type: application/json' -H "Authorization: Bearer $assist_token" \
      -d '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"stat_run_sql","arguments":{"sql":"SELECT region, SUM(CAST(amount AS DOUBLE)) AS total FROM sales GROUP BY 1 ORDER BY 1","format":"csv"}}}' \
      "http://127.0.0.1:$assist_port/mcp")
    case "$reply" in
      *'region,total\\neast,7\\nnorth,12.5\\nsouth,6\\n'*) ;;
      *) fail "assistant sql: stat_run_sql does not answer the grouped rows ($reply)" ;;
    esac
    wait_probe '^ptab-0-[0-9]+ .* Temp 1$' || fail "assistant sql: stat_run_sql opens no \"Temp 1\" tab"
    wait_probe ' 12\.5$' || fail "assistant sql: \"Temp 1\" does not show north's total 12.5"
    sleep 0.3
    shot
    [ -n "${WINDOW_CHECK_SHOTS:-}" ] && mkdir -p "$WINDOW_CHECK_SHOTS" && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/assistant-sql-temp1.png"
  fi
  stop
fi

# ---- an assistant's plot as the user sees it: with the assistant server
# on, a CSV opened with Ctrl+O, then plot_create of a points plot naming the
# CSV's x and y columns posted over loopback by curl; the sheet shows a plot
# card with its corner at A1. With WINDOW_CHECK_SHOTS set, the screenshot
# is kept there.
fake_desktop default
plot_home="$work/home-assistplot"
rm -rf "$plot_home"
mkdir -p "$plot_home/.config/vantorix"
plot_port=$((20000 + RANDOM % 12000))
printf '{"ai":{"mcp_enabled":true,"mcp_port":%d}}\n' "$plot_port" > "$plot_home/.config/vantorix/config.json"
if start assistplot keep; then
  for _ in $(seq 50); do [ -s "$plot_home/.config/vantorix/mcp_token" ] && break; sleep 0.1; done
  plot_token=$(cat "$plot_home/.config/vantorix/mcp_token" 2>/dev/null)
  printf 'x,y\n1,4\n2,5\n3,7\n4,6\n5,9\n' > "$work/points.csv"
  if open_data_file "$work/points.csv" points; then
    wait_probe ' 9$' 10 || fail "assistant plot: points.csv shows no rows"
    reply=$(curl -s -m 20 -H 'Content-Type: application/json' -H "Authorization: Bearer $plot_token" \
      -d '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"plot_create","arguments":{"toml":"[[layer]]\nmark = \"points\"\n[layer.aes]\nx = \"x\"\ny = \"y\"\n"}}}' \
      "http://127.0.0.1:$plot_port/mcp")
    case "$reply" in
      *'Plot created successfully.'*) ;;
      *) fail "assistant plot: plot_create does not answer its success ($reply)" ;;
    esac
    case "$reply" in
      *'\"warning\"'*) fail "assistant plot: the plot of x and y drew no data ($reply)" ;;
    esac
    if wait_probe '^plot-[0-9]+-[0-9]+ '; then
      sleep 0.3
      shot
      [ -n "${WINDOW_CHECK_SHOTS:-}" ] && mkdir -p "$WINDOW_CHECK_SHOTS" && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/assistant-plot-card.png"
      # A1's corner: right of the 48 px row headers, at the top of row 1 (the
      # card's frame hangs up to 8 px inside the cell).
      read -r gx gy _ _ <<<"$(bounds grid-overlays)"
      card=$(last_frame | awk '$1 ~ /^plot-[0-9]+-[0-9]+$/ {print $2, $3, $4, $5; exit}')
      read -r px py pw ph <<<"$card"
      if [ -n "${gx:-}" ] && [ -n "${ph:-}" ]; then
        awk -v gx="$gx" -v gy="$gy" -v px="$px" -v py="$py" -v pw="$pw" -v ph="$ph" 'BEGIN {
          d = px - (gx + 48); e = py - gy
          exit !(d * d <= 16 && e >= -4 && e <= 12 && pw >= 690 && pw <= 710 && ph >= 440 && ph <= 460) }' \
          || fail "assistant plot: the card ($card) is not a 700 x 450 card at A1 (grid at $gx $gy)"
      else
        fail "assistant plot: no grid-overlays or card bounds in the probe"
      fi
    else
      fail "assistant plot: plot_create shows no plot card"
    fi
  fi
  stop
fi

# ---- an assistant's formatting as the user sees it: with the assistant
# server on, a CSV opened with Ctrl+O, then edit_format_range with bold and
# a gold fill on A1:B2 posted over loopback by curl; once the selection is
# moved off, B2's cell shows the fill; then columns A:B auto-fitted by the
# tool, and the window's Undo takes all three steps back. With
# WINDOW_CHECK_SHOTS set, the screenshots are kept there.
fake_desktop default
fmt_home="$work/home-assistformat"
rm -rf "$fmt_home"
mkdir -p "$fmt_home/.config/vantorix"
fmt_port=$((20000 + RANDOM % 12000))
printf '{"ai":{"mcp_enabled":true,"mcp_port":%d}}\n' "$fmt_port" > "$fmt_home/.config/vantorix/config.json"
if start assistformat keep; then
  for _ in $(seq 50); do [ -s "$fmt_home/.config/vantorix/mcp_token" ] && break; sleep 0.1; done
  fmt_token=$(cat "$fmt_home/.config/vantorix/mcp_token" 2>/dev/null)
  printf 'region,amount\nnorth,10\nsouth,5\neast,7\n' > "$work/regions.csv"
  if open_data_file "$work/regions.csv" regions; then
    wait_probe ' south$' 10 || fail "assistant format: regions.csv shows no rows"
    reply=$(curl -s -m 20 -H 'Content-Type: application/json' -H "Authorization: Bearer $fmt_token" \
      -d '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"edit_format_range","arguments":{"range":"A1:B2","bold":true,"fill_color":"#FFD700"}}}' \
      "http://127.0.0.1:$fmt_port/mcp")
    case "$reply" in
      *'{\"formatted\":\"A1:B2\"}'*) ;;
      *) fail "assistant format: edit_format_range does not answer formatted A1:B2 ($reply)" ;;
    esac
    # The selection moved to A1:B2 with the tool: four rows down takes its
    # tint off the two rows.
    xdotool key Down Down Down Down
    sleep 0.4
    shot
    [ -n "${WINDOW_CHECK_SHOTS:-}" ] && mkdir -p "$WINDOW_CHECK_SHOTS" && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/assistant-format-fill.png"
    # The overlay starts at row 1 right of the 48 px row headers: rows 1 and
    # 2 of columns A and B lie within its first 40 px and 120 px.
    read -r gx gy _ _ <<<"$(bounds grid-overlays)"
    if [ -n "${gx:-}" ]; then
      gx=${gx%.*}; gy=${gy%.*}
      gold=$(convert "$work/shot.png" -crop "120x40+$((gx + 48))+$gy" +repage -format %c histogram:info: \
        | awk 'tolower($0) ~ /#ffd700/ {gsub(":", "", $1); n += $1} END {print n + 0}')
      [ "$gold" -ge 2000 ] || fail "assistant format: A1:B2 shows no gold fill ($gold gold pixels)"
    else
      fail "assistant format: no grid-overlays in the frame"
    fi
    # Auto-fit measures in the window's own fonts; the reply gives each
    # column's fitted width.
    reply=$(curl -s -m 20 -H 'Content-Type: application/json' -H "Authorization: Bearer $fmt_token" \
      -d '{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"edit_set_col_widths","arguments":{"cols":"A:B","autofit":true}}}' \
      "http://127.0.0.1:$fmt_port/mcp")
    case "$reply" in
      *'{\"cols\":2,\"widths\":['[0-9]*','[0-9]*']}'*) ;;
      *) fail "assistant format: edit_set_col_widths autofit does not answer two fitted widths ($reply)" ;;
    esac
    # The window's Undo takes the three steps back: the widths, the fill and
    # the bold.
    xdotool key ctrl+z ctrl+z ctrl+z
    sleep 0.4
    shot
    [ -n "${WINDOW_CHECK_SHOTS:-}" ] && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/assistant-format-undone.png"
    if [ -n "${gx:-}" ]; then
      gold=$(convert "$work/shot.png" -crop "120x40+$((gx + 48))+$gy" +repage -format %c histogram:info: \
        | awk 'tolower($0) ~ /#ffd700/ {gsub(":", "", $1); n += $1} END {print n + 0}')
      [ "$gold" -eq 0 ] || fail "assistant format: Undo leaves the gold fill on A1:B2 ($gold gold pixels)"
    fi
  fi
  stop
fi

# ---- the pivot editor as a new user meets it: a CSV of regions, years and
# amounts opened with Ctrl+O, Insert > Pivot Table… and Create open the
# editor beside "Pivot Table 1"; Region dragged to Rows and Amount to Values
# group the block (north's SUM of amount is 12.5) with "row-chip-0" inside
# the Rows slot. With WINDOW_CHECK_SHOTS set, the screenshot is kept there.
drag_el() {
  local a b; a=$(centre "$1"); b=$(centre "$2")
  [ -n "$a" ] && [ -n "$b" ] || { fail "no element $1 or $2 to drag"; return 1; }
  read -r ax ay <<<"$a"; read -r bx2 by2 <<<"$b"
  xdotool mousemove --sync "$ax" "$ay" mousedown 1
  xdotool mousemove --sync $(( (ax + bx2) / 2 )) $(( (ay + by2) / 2 + 3 ))
  xdotool mousemove --sync "$bx2" "$by2"
  sleep 0.2
  xdotool mousemove --sync "$bx2" $(( by2 + 1 )) mouseup 1
}
fake_desktop default
if start pivoteditor; then
  printf 'region,year,amount\nnorth,2024,10\nsouth,2024,5\nnorth,2025,2.5\neast,2025,7\n' > "$work/regions.csv"
  if open_data_file "$work/regions.csv" regions; then
    wait_probe ' east' 10 || fail "pivot editor: regions.csv shows no rows"
    xdotool mousemove --sync $(title_of Insert) click 1
    wait_probe '^menu-item-\[[0-9, ]*\] .* Pivot Table' || fail "pivot editor: no Insert > Pivot Table entry"
    xdotool mousemove --sync $(menu_row 'Pivot Table') click 1
    if wait_probe '^pivot-create '; then
      click pivot-create
      wait_probe '^ptab-0-[0-9]+ .* Pivot Table 1$' || fail "pivot editor: no \"Pivot Table 1\" tab after Create"
      if wait_probe '^pivot-col-region ' 5; then
        sleep 0.5
        drag_el pivot-col-region pivot-rows-slot
        wait_probe '^row-chip-0 ' || fail "pivot editor: no row chip after dropping region on Rows"
        drag_el pivot-col-amount pivot-vals-slot
        wait_probe '^val-chip-0 ' || fail "pivot editor: no value chip after dropping amount on Values"
        wait_probe 'SUM of amount' || fail "pivot editor: the block shows no \"SUM of amount\""
        wait_probe '12\.5' || fail "pivot editor: north's sum 12.5 is not shown"
        read -r sx sy sw sh <<<"$(bounds pivot-rows-slot)"
        read -r cx cy cw ch <<<"$(bounds row-chip-0)"
        awk -v sx="$sx" -v sy="$sy" -v sw="$sw" -v sh="$sh" -v cx="$cx" -v cy="$cy" -v cw="$cw" -v ch="$ch" \
          'BEGIN{exit !(cx >= sx && cy >= sy && cx + cw <= sx + sw && cy + ch <= sy + sh)}' \
          || fail "pivot editor: row-chip-0 ($cx $cy $cw $ch) not inside pivot-rows-slot ($sx $sy $sw $sh)"
        sleep 0.3
        shot
        [ -n "${WINDOW_CHECK_SHOTS:-}" ] && mkdir -p "$WINDOW_CHECK_SHOTS" && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/pivot-editor.png"
      else
        fail "pivot editor: the editor lists no field \"region\""
      fi
    else
      fail "pivot editor: no pivot-create after Insert > Pivot Table…"
    fi
  fi
  stop
fi

# ---- find and present as a new user meets them: "x" typed into A1, B2 and
# C3, Ctrl+F and "x": the card 340 px wide, 8 px below the pane area's top
# and 12 px from its right edge, "1 of 3"; F3 reads "2 of 3" with B2
# selected in the 1 px accent outline. A new Paper's "Present" shows the
# black overlay with its 34 x 34 exit button 20 px from the top and right,
# and Escape ends it. Then a CSV opened as a Data View (the threshold set to
# 10 bytes) shows "Load into memory" in the replace row. With
# WINDOW_CHECK_SHOTS set, the screenshots are kept there.
fake_desktop default
if start findpresent; then
  click grid-overlays
  xdotool key ctrl+Home
  xdotool type --delay 20 'x'
  xdotool key Return Right
  xdotool type --delay 20 'x'
  xdotool key Return Right
  xdotool type --delay 20 'x'
  xdotool key Return
  xdotool key ctrl+f
  if wait_probe '^find-replace-card '; then
    xdotool type --delay 20 'x'
    wait_probe '^fr-counter .*1 of 3$' || fail "find: the counter does not read 1 of 3 ($(last_frame | grep '^fr-counter '))"
    read -r cx cy cw ch <<<"$(bounds find-replace-card)"
    read -r ax ay aw ah <<<"$(bounds pane-content-0)"
    [ "${cw%.*}" = 340 ] || fail "find: the card is $cw px wide, expected 340"
    top=$(awk -v a="$ay" -v c="$cy" 'BEGIN{printf "%d", c - a}')
    [ "$top" = 8 ] || fail "find: the card is $top px below the pane area's top, expected 8"
    gap=$(awk -v a="$ax" -v b="$aw" -v c="$cx" -v d="$cw" 'BEGIN{printf "%d", a + b - c - d}')
    [ "$gap" = 12 ] || fail "find: the card is $gap px from the pane area's right edge, expected 12"
    xdotool key F3
    wait_probe '^fr-counter .*2 of 3$' || fail "find: after F3 the counter does not read 2 of 3"
    wait_probe '^fx-name-box-0 .* B2$' || fail "find: F3 does not select B2 ($(last_frame | grep '^fx-name-box-0 '))"
    sleep 0.3
    shot
    [ -n "${WINDOW_CHECK_SHOTS:-}" ] && mkdir -p "$WINDOW_CHECK_SHOTS" && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/find-2-of-3.png"
    read -r sx sy sw sh <<<"$(bounds selection)"
    if [ -n "${sx:-}" ]; then
      expect_pixel "${sx%.*}" $(awk -v y="$sy" -v h="$sh" 'BEGIN{printf "%d", y + h / 2}') 1f6db5
    else
      fail "find: no selection outline after F3"
    fi
    xdotool key Escape
  else
    fail "find: Ctrl+F shows no find-replace-card"
  fi
  xdotool key ctrl+shift+m
  if wait_probe '^typst-page-0 ' 20; then
    sleep 0.3
    click typst-present
    if wait_probe '^presentation-overlay ' 10; then
      read -r ox oy ow oh <<<"$(bounds presentation-overlay)"
      read -r ex ey ew eh <<<"$(bounds present-exit)"
      [ "${ew%.*}x${eh%.*}" = 34x34 ] || fail "present: the exit button is ${ew}x${eh}, expected 34x34"
      [ "$(awk -v a="$oy" -v b="$ey" 'BEGIN{printf "%d", b - a}')" = 20 ] || fail "present: the exit button is not 20 px from the top"
      [ "$(awk -v a="$ox" -v w="$ow" -v b="$ex" -v v="$ew" 'BEGIN{printf "%d", a + w - b - v}')" = 20 ] \
        || fail "present: the exit button is not 20 px from the right"
      sleep 0.5
      shot
      [ -n "${WINDOW_CHECK_SHOTS:-}" ] && mkdir -p "$WINDOW_CHECK_SHOTS" && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/presenting.png"
      near_black $(( ${ox%.*} + 5 )) $(( ${oy%.*} + ${oh%.*} / 2 ))
      xdotool key Escape
      for _ in $(seq 30); do last_frame | grep -q '^presentation-overlay ' || break; sleep 0.1; done
      last_frame | grep -q '^presentation-overlay ' && fail "present: Escape does not end the presentation"
    else
      fail "present: Present shows no presentation-overlay"
    fi
  else
    fail "present: Ctrl+Shift+M shows no preview page within 20 s"
  fi
  stop
fi
# A run's home whose settings open any file of more than ten bytes as a
# Data View (start it with "keep").
data_view_home() {
  rm -rf "$work/home-$1"
  mkdir -p "$work/home-$1/.config/vantorix"
  printf '{"spreadsheet_threshold":10}\n' > "$work/home-$1/.config/vantorix/config.json"
}
# Writes the lines (printf escapes read) to $work/NAME.csv, opens the file
# and gives its grid the keys: data_view_file NAME LINES.
data_view_file() {
  printf '%b' "$2" > "$work/$1.csv"
  open_data_file "$work/$1.csv" "$1" || return 1
  click data-table-body
}

fake_desktop default
data_view_home finddataview
if start finddataview keep; then
  if data_view_file names 'name\nxa\nxb\nxc\n'; then
    xdotool key ctrl+h
    if wait_probe '^fr-load-mem-btn '; then
      shot
      [ -n "${WINDOW_CHECK_SHOTS:-}" ] && mkdir -p "$WINDOW_CHECK_SHOTS" && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/find-data-view.png"
    else
      fail "find: a Data View's replace row shows no fr-load-mem-btn"
    fi
  fi
  stop
fi

# ---- a formula typed beside a CSV's Data View: its columns are texts, and
# =B2*2 typed with keys into C2 computes the column from their numbers
# (" 7 " is 7; a word gives an empty cell) under the header "derived_c".
fake_desktop default
data_view_home derivedcsv
if start derivedcsv keep; then
  if data_view_file amounts 'region,amount\nnorth,1\nsouth, 7 \neast,abc\nwest,2.5\n'; then
    xdotool key ctrl+Home Down Right Right
    xdotool type --delay 10 '=B2*2'
    xdotool key Return
    if wait_probe '^c-text[0-9]+ .* derived_c$' 10; then
      for want in 2.0 14.0 5.0; do
        last_frame | grep -qE "^c-text[0-9]+ .* ${want//./\\.}\$" || fail "derived csv: the column shows no $want"
      done
      last_frame | grep -q 'DERIVED' && fail "derived csv: a cell shows #DERIVED!"
      echo "derived csv: $(last_frame | grep -cE '^c-text[0-9]+ .* (2|14|5)\.0$') of the column's numbers shown"
    else
      fail "derived csv: =B2*2 beside the Data View made no column \"derived_c\""
    fi
  fi
  stop
fi

# ---- aggregates typed with keys beside a CSV's Data View over cells of
# error texts and infinities answer as the same file in memory: the first
# error, an infinity tested through its text "#INF", a blank target of
# AVERAGEIFS read as 0.
fake_desktop default
data_view_home dverrors
if start dverrors keep; then
  if data_view_file errors 'id,n,k,v,t\n1,3,1,-3,inf\n2,#N/A,2,,3\n3,4,1,-4,nan\n4,5,2,2,x\n'; then
    xdotool key ctrl+Home Down Right Right Right Right Right Right Right
    for f in '=SUM(B2:B5)' '=COUNTIF(E2:E5,">0")' '=AVERAGEIFS(D2:D5,C2:C5,"2")'; do
      xdotool type --delay 10 "$f"
      xdotool key Return
      sleep 0.5
    done
    # Column H's texts from the top: the error, then 2 (3 and "x"; "inf"
    # is "#INF"), then (0 + 2) / 2.
    column_h() {
      read -r hx hw <<< "$(last_frame | awk '$1 == "col-header-7" {print $2, $4; exit}')"
      last_frame | awk -v x0="${hx:-0}" -v w="${hw:-0}" '$1 ~ /^c-text/ && $2 >= x0 && $2 < x0 + w {print $3, $NF}' \
        | sort -n | awk '{printf "%s ", $2}'
    }
    for _ in $(seq 50); do [ "$(column_h)" = "#N/A 2 1 " ] && break; sleep 0.2; done
    [ "$(column_h)" = "#N/A 2 1 " ] || fail "dv errors: column H shows \"$(column_h)\", not \"#N/A 2 1\""
  fi
  stop
fi

# ---- the plot editor panel as a new user meets it: a CSV of two numeric
# columns opened, both columns selected by their headers, Ctrl+Shift+C: the
# panel stands at the right edge with "Builder" underlined, the MARKS
# divider is a 4 px line, the Points card shows a picture, and a click on
# the Line card adds a Line layer card to the panel. With
# WINDOW_CHECK_SHOTS set, the screenshots before and after are kept there.
fake_desktop default
if start plot-panel; then
  seq 1 20 | awk 'BEGIN{print "x,y"} {printf "%d,%d\n", $1, ($1 * 7) % 23}' > "$work/xy.csv"
  if open_data_file "$work/xy.csv" xy; then
    click col-header-0
    c1=$(centre col-header-1)
    xdotool keydown shift; xdotool mousemove --sync $c1 click 1; xdotool keyup shift
    xdotool key ctrl+shift+c
    wait_probe '^mark-picker-points ' 10 || fail "plot panel: no plot-editor-panel with its MARKS after Ctrl+Shift+C"
    sleep 0.5
    shot
    [ -n "${WINDOW_CHECK_SHOTS:-}" ] && mkdir -p "$WINDOW_CHECK_SHOTS" && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/plot-panel-builder.png"
    read -r px py pw ph <<<"$(bounds plot-editor-panel)"
    awk -v x="$px" -v w="$pw" 'BEGIN{exit !(x + w >= 1279 && x + w <= 1281)}' \
      || fail "plot panel: the panel spans $px + $pw, not up to the right edge"
    read -r tx ty tw th <<<"$(bounds plot-tab-builder)"
    read -r sx sy sw sh <<<"$(bounds plot-tab-source)"
    under=$(pixel "$(awk -v x="$tx" -v w="$tw" 'BEGIN{printf "%d", x + w / 2}')" "$(awk -v y="$ty" -v h="$th" 'BEGIN{printf "%d", y + h - 1}')")
    plain=$(pixel "$(awk -v x="$sx" -v w="$sw" 'BEGIN{printf "%d", x + w / 2}')" "$(awk -v y="$sy" -v h="$sh" 'BEGIN{printf "%d", y + h - 1}')")
    [ "$under" != "$plain" ] || fail "plot panel: the Builder tab is not underlined (#$under under both tabs)"
    echo "plot panel: Builder underline #$under, Source #$plain"
    read -r mx my mw mh <<<"$(bounds marks-resize-handle)"
    [ "${mh%.*}" = 4 ] || fail "plot panel: the MARKS divider is ${mh} px high, not 4"
    line=$(pixel "$(awk -v x="$mx" -v w="$mw" 'BEGIN{printf "%d", x + w / 2}')" "${my%.*}")
    [ "$line" = d0d0d0 ] || fail "plot panel: the MARKS divider's line is #$line, not the border colour #d0d0d0"
    read -r hx hy hw hh <<<"$(bounds mark-thumb-points)"
    colours=$(convert "$work/shot.png" -crop "$(printf '%dx%d+%d+%d' "${hw%.*}" "${hh%.*}" "${hx%.*}" "${hy%.*}")" -format %k info:)
    [ "${colours:-0}" -gt 3 ] || fail "plot panel: the Points card's picture frame holds $colours colours, no picture"
    # The panel's pixels before and after: the new card shows in it.
    panel_crop=$(printf '%dx%d+%d+%d' "${pw%.*}" "${ph%.*}" "${px%.*}" "${py%.*}")
    before=$(convert "$work/shot.png" -crop "$panel_crop" rgb:- | md5sum)
    click mark-picker-line
    wait_probe '^layer-name-[0-9]+ .* Line$' 10 || fail "plot panel: a click on mark-picker-line adds no Line card"
    sleep 0.8
    shot
    [ -n "${WINDOW_CHECK_SHOTS:-}" ] && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/plot-panel-line-added.png"
    after=$(convert "$work/shot.png" -crop "$panel_crop" rgb:- | md5sum)
    [ "$before" != "$after" ] || fail "plot panel: the panel did not change after adding a Line layer"
  fi
  stop
fi

# ---- the inspector's JSON as a new user meets it: a JSON-lines file opened
# as a Data View (its doc column JSON, mixed objects and arrays) holds
# {"a":[1,2],"b":{}} in its first value row; the Inspect pill on that cell
# opens the inspector, whose body reads the value pretty-printed with its
# members in order, and 300 ms later the panel's left edge stands at x = 900
# with the border_subtle line.
fake_desktop default
json_home="$work/home-inspectjson"
rm -rf "$json_home"
mkdir -p "$json_home/.config/vantorix"
printf '{"spreadsheet_threshold":10}\n' > "$json_home/.config/vantorix/config.json"
if start inspectjson keep; then
  printf '{"doc":{"a":[1,2],"b":{}}}\n{"doc":[3]}\n' > "$work/docs.ndjson"
  xdotool key ctrl+o
  wait_probe '^open-path-input ' || fail "inspect json: Ctrl+O shows no open-path-input"
  click open-path-input
  xdotool type --delay 5 "$work/docs.ndjson"
  xdotool key Return
  if wait_probe '^inspect-hit-1-0 ' 10; then
    xdotool mousemove --sync $(centre inspect-hit-1-0)
    if wait_probe '^inspect-pill-1-0 '; then
      click inspect-pill-1-0
      xdotool mousemove --sync 640 790
      sleep 0.3
      want='{\n  "a": [1, 2],\n  "b": {}\n}'
      body() { last_frame | grep -m1 '^inspector-body ' | sed -E 's/^([^ ]+ ){5}//'; }
      for _ in $(seq 20); do [ "$(body)" = "$want" ] && break; sleep 0.1; done
      [ "$(body)" = "$want" ] || fail "inspect json: the inspector's body reads '$(body)', not '$want'"
      wait_probe '^inspector-panel 900(\.0+)? [0-9.]+ 380(\.0+)? ' \
        || fail "inspect json: 300 ms after Inspect the panel is not at x = 900 ($(bounds inspector-panel))"
      shot
      [ -n "${WINDOW_CHECK_SHOTS:-}" ] && mkdir -p "$WINDOW_CHECK_SHOTS" && cp "$work/shot.png" "$WINDOW_CHECK_SHOTS/inspector-json.png"
      expect_pixel 900 400 d0d0d0
      wait_probe '^inspect-pill-1-0 ' 1 || fail "inspect json: the inspected cell's pill is not kept out"
      click inspector-close
      sleep 0.3
      last_frame | grep -q '^inspect-pill-1-0 ' && fail "inspect json: the pill stays out after the inspector closes"
    else
      fail "inspect json: hovering the first value shows no inspect-pill-1-0"
    fi
  else
    fail "inspect json: docs.ndjson shows no Inspect area on its first value ($(last_frame | grep -c '^inspect-hit-') areas)"
  fi
  stop
fi

# ---- the theme picker over a HOME whose theme folder holds Nord.JSON,
# nord.json, .json and a.b.json (the folder read: allow_builtin_override on;
# the desktop light, its theme a.b): View > Theme > Browse
# Themes… opens "theme-picker-card" with the cards dark before light, by
# name lower-cased; Down previews (the window left of the card changes);
# Escape puts the look back and writes nothing; the right button does
# nothing and a left press outside cancels; Up (to Nord) and Enter write
# the chosen id into both settings of config.json.
fake_desktop default
tp_home="$work/home-themepicker"
rm -rf "$tp_home"
mkdir -p "$tp_home/.config/vantorix/themes/app"
tp_theme() {  # file, name, appearance, panel and app background
  sed -e "s/\"name\": \"Default Dark\"/\"name\": \"$2\"/" -e "s/\"appearance\": \"dark\"/\"appearance\": \"$3\"/" \
    -e "s/#171717/$4/g" -e "s/\"bg_app\": \"#0d0d0d\"/\"bg_app\": \"$4\"/" \
    "$fixture_dir/picker-theme.json" > "$tp_home/.config/vantorix/themes/app/$1"
}
tp_theme Nord.JSON "Nord Upper" dark "#203a5c"
tp_theme nord.json "nord lower" dark "#3a205c"
tp_theme .json Hidden dark "#5c203a"
tp_theme a.b.json Apple light "#f0e0d0"
printf '{"allow_builtin_override":true,"system_dark_theme":"nord","system_light_theme":"a.b"}\n' \
  > "$tp_home/.config/vantorix/config.json"
tp_config="$tp_home/.config/vantorix/config.json"
if start themepicker keep; then
  tp_open() {
    xdotool mousemove --sync $(title_of View) click 1
    wait_probe '^menu-sub-\[[0-9, ]*\] .* Theme' || { fail "theme picker: no View > Theme submenu"; return 1; }
    xdotool mousemove --sync $(menu_row Theme sub) click 1
    wait_probe '^menu-item-\[[0-9, ]*\] .* Browse Themes' || { fail "theme picker: no Browse Themes… entry"; return 1; }
    xdotool mousemove --sync $(menu_row 'Browse Themes') click 1
    wait_probe '^theme-picker-card ' || { fail "theme picker: Browse Themes… shows no theme-picker-card"; return 1; }
    xdotool mousemove --sync 100 500
    sleep 0.4
  }
  tp_left() { shot; convert "$work/shot.png" -crop 400x700+0+60 rgb:- | md5sum; }
  tp_closed() {
    for _ in $(seq 30); do last_frame | grep -q '^theme-picker-card ' || return 0; sleep 0.1; done
    return 1
  }
  before=$(tp_left)
  cp "$tp_config" "$work/tp-config-before.json"
  if tp_open; then
    order=$(for id in default-dark nord Nord a.b default-light; do bounds "$id" | awk -v id="$id" '{print $2, id}'; done \
      | sort -n | awk '{printf "%s ", $2}')
    [ "$order" = "default-dark nord Nord a.b default-light " ] || fail "theme picker: the cards are in the order '$order'"
    echo "theme picker: cards $order"
    last_frame | grep -q ' Hidden$' && fail "theme picker: .json is listed"
    xdotool key Down
    until_look differs "$before" tp_left || fail "theme picker: Down does not change the window's background"
    xdotool key Escape
    tp_closed || fail "theme picker: Escape does not close the picker"
    until_look same "$before" tp_left || fail "theme picker: Escape does not restore the window's look"
    cmp -s "$tp_config" "$work/tp-config-before.json" || fail "theme picker: Escape wrote config.json"
  fi
  if tp_open; then
    xdotool key Down
    sleep 0.3
    xdotool mousemove --sync 100 500 click 3
    sleep 0.4
    last_frame | grep -q '^theme-picker-card ' || fail "theme picker: the right button closes the picker"
    xdotool mousemove --sync 100 500 click 1
    tp_closed || fail "theme picker: a press outside the card does not cancel"
    until_look same "$before" tp_left || fail "theme picker: a press outside does not restore the window's look"
  fi
  if tp_open; then
    xdotool key Up
    sleep 0.3
    xdotool key Return
    tp_closed || fail "theme picker: Enter does not close the picker"
    sleep 0.4
    grep -q '"system_dark_theme": "Nord"' "$tp_config" && grep -q '"system_light_theme": "Nord"' "$tp_config" \
      || { fail "theme picker: Enter did not write Nord into both settings"; cat "$tp_config"; }
  fi
  stop
fi

# ---- the Chart Theme picker over a chart: a HOME whose plot theme folder
# holds amber.json ("Amber", light: first by name) and whose config.json
# names it as the plot theme; a CSV of two columns charted with
# Ctrl+Shift+C. View > Theme > Chart Theme… opens "plot-theme-picker-modal"
# (320 px wide) over the dimmed window with "Chart Theme" and both groups;
# Down (to Vantorix Dark) changes the plot card's background pixel; Escape
# puts that pixel back and writes nothing; Down and Enter keep the change
# and write "plot_theme_id": "vantor_dark" into config.json. The plot's
# context menu "Theme…" (plot-ctx-theme), Down and Enter change that plot
# alone: its pixel changes and config.json stays as it was.
fake_desktop default
pt_home="$work/home-plottheme"
rm -rf "$pt_home"
mkdir -p "$pt_home/.config/vantorix/themes/plots"
printf '{"name": "Amber", "appearance": "light", "frame": "frame_vantor", "palette": "palette_vantor_light", "typography": "type_vantor"}\n' \
  > "$pt_home/.config/vantorix/themes/plots/amber.json"
pt_config="$pt_home/.config/vantorix/config.json"
printf '{"plot_theme_id": "amber"}\n' > "$pt_config"
if start plottheme keep; then
  pt_open() {
    xdotool mousemove --sync $(title_of View) click 1
    wait_probe '^menu-sub-\[[0-9, ]*\] .* Theme' || { fail "chart theme: no View > Theme submenu"; return 1; }
    xdotool mousemove --sync $(menu_row Theme sub) click 1
    wait_probe '^menu-item-\[[0-9, ]*\] .* Chart Theme' || { fail "chart theme: no Chart Theme… entry"; return 1; }
    xdotool mousemove --sync $(menu_row 'Chart Theme') click 1
    wait_probe '^plot-theme-picker-modal ' || { fail "chart theme: Chart Theme… shows no plot-theme-picker-modal"; return 1; }
    xdotool mousemove --sync 5 790
    sleep 0.4
  }
  pt_closed() {
    for _ in $(seq 30); do last_frame | grep -q '^plot-theme-picker-backdrop ' || return 0; sleep 0.1; done
    return 1
  }
  # The plot card's background, 16 px inside its top-left corner.
  pt_pixel() { shot; pixel "$pt_x" "$pt_y"; }
  seq 1 20 | awk 'BEGIN{print "x,y"} {printf "%d,%d\n", $1, ($1 * 7) % 23}' > "$work/pt.csv"
  # The keys go where the pointer is: over the grid, once it is drawn.
  wait_probe '^data-table-body ' 10
  xdotool mousemove --sync 640 400
  sleep 0.5
  if open_data_file "$work/pt.csv" pt; then
    click col-header-0
    c1=$(centre col-header-1)
    xdotool keydown shift; xdotool mousemove --sync $c1 click 1; xdotool keyup shift
    xdotool key ctrl+shift+c
    wait_probe '^plot-[0-9]+-[0-9]+ ' 10 || fail "chart theme: no plot card after Ctrl+Shift+C"
    sleep 1
    pt_card=$(last_frame | awk '$1 ~ /^plot-[0-9]+-[0-9]+$/ {print $1; exit}')
    read -r pcx pcy _ _ <<<"$(bounds "$pt_card")"
    pt_x=$(awk -v x="${pcx:-0}" 'BEGIN{printf "%d", x + 16}')
    pt_y=$(awk -v y="${pcy:-0}" 'BEGIN{printf "%d", y + 16}')
    xdotool mousemove --sync 5 790
    sleep 0.4
    pt_before=$(pt_pixel)
    cp "$pt_config" "$work/pt-config-before.json"
    if pt_open; then
      read -r _ _ mw _ <<<"$(bounds plot-theme-picker-modal)"
      [ "${mw%.*}" = 320 ] || fail "chart theme: the modal is ${mw:-?} px wide, not 320"
      last_frame | grep -qE '^plot-theme-picker-title .* Chart Theme$' || fail "chart theme: no \"Chart Theme\" header"
      last_frame | grep -qE '^plot-theme-group-dark .* DARK$' && last_frame | grep -qE '^plot-theme-group-light .* LIGHT$' \
        || fail "chart theme: the DARK and LIGHT labels are missing"
      last_frame | grep -q '^amber ' || fail "chart theme: the user's Amber is not listed"
      pt_open_px=$(pt_pixel)
      xdotool key Down
      until_look differs "$pt_open_px" pt_pixel
      pt_dark_px=$(pt_pixel)
      [ "$pt_dark_px" != "$pt_open_px" ] || fail "chart theme: Down to Vantorix Dark leaves the plot's pixel #$pt_open_px"
      echo "chart theme: plot pixel #$pt_before, dimmed #$pt_open_px, Vantorix Dark dimmed #$pt_dark_px"
      xdotool key Escape
      pt_closed || fail "chart theme: Escape does not close the picker"
      until_look same "$pt_before" pt_pixel || fail "chart theme: after Escape the plot's pixel is #$(pixel "$pt_x" "$pt_y"), not #$pt_before"
      cmp -s "$pt_config" "$work/pt-config-before.json" || fail "chart theme: Escape wrote config.json"
    fi
    if pt_open; then
      xdotool key Down
      sleep 0.3
      xdotool key Return
      pt_closed || fail "chart theme: Enter does not close the picker"
      until_look differs "$pt_before" pt_pixel
      pt_kept=$(pt_pixel)
      [ "$pt_kept" != "$pt_before" ] || fail "chart theme: after Enter the plot's pixel is back to #$pt_before"
      grep -q '"plot_theme_id": "vantor_dark"' "$pt_config" || { fail "chart theme: Enter did not write vantor_dark"; cat "$pt_config"; }
    fi
    # One plot's theme: the context menu's Theme…, Down (Vantorix Light)
    # and Enter.
    cp "$pt_config" "$work/pt-config-dark.json"
    pt_kept=$(pt_pixel)
    xdotool mousemove --sync "$pt_x" "$pt_y" click 3
    if wait_probe '^plot-ctx-theme '; then
      click plot-ctx-theme
      if wait_probe '^plot-theme-picker-modal '; then
        xdotool mousemove --sync 5 790
        xdotool key Down
        sleep 0.3
        xdotool key Return
        pt_closed || fail "chart theme: Enter does not close the plot's picker"
        until_look differs "$pt_kept" pt_pixel || fail "chart theme: the plot's own theme leaves its pixel #$pt_kept"
        cmp -s "$pt_config" "$work/pt-config-dark.json" || fail "chart theme: a plot's theme wrote config.json"
      else
        fail "chart theme: Theme… opens no picker"
      fi
    else
      fail "chart theme: a right click on the plot shows no plot-ctx-theme"
    fi
  fi
  stop
fi

# ---- a figure: a CSV's x and y charted with Ctrl+Shift+C, then Builder >
# "Multi-panel layout": two panel cards, and the card draws both panels;
# Panel 2's y pick on the text-headed column puts its text into the plot as
# the y label; the plot menu's Export writes a PNG of the card's size (no
# desktop folder prompt here: the window's path prompt asks instead).
fake_desktop default
if start figure; then
  printf 'x,y,label\n1,4,Sales\n2,5,3\n3,7,6\n4,6,2\n5,9,8\n' > "$work/figure.csv"
  if open_data_file "$work/figure.csv" figure; then
    read -r gx gy _ _ <<<"$(bounds grid-overlays)"
    # A2 (row 1 holds the headers), then A2:B6 with the keys.
    [ -n "${gy:-}" ] && xdotool mousemove --sync "$(awk -v x="$gx" 'BEGIN{printf "%d", x + 60}')" \
      "$(awk -v y="$gy" 'BEGIN{printf "%d", y + 30}')" click 1
    wait_probe '^fx-name-box-0 .* A2$' || fail "figure: a click on A2 did not select it"
    for k in shift+Right shift+Down shift+Down shift+Down shift+Down; do xdotool key "$k"; sleep 0.05; done
    wait_probe '^fx-name-box-0 .* A2:B6$' 3 || true
    xdotool key ctrl+shift+c
    wait_probe '^plot-editor-panel ' || fail "figure: no plot-editor-panel after Ctrl+Shift+C"
    read -r sx sy sw sh <<<"$(bounds plot-builder-scroll)"
    if [ -n "${sh:-}" ]; then
      xdotool mousemove --sync "$(awk -v x="$sx" -v w="$sw" 'BEGIN{printf "%d", x + w / 2}')" \
        "$(awk -v y="$sy" -v h="$sh" 'BEGIN{printf "%d", y + h / 2}')"
      for _ in $(seq 15); do xdotool click 5; done
      sleep 0.3
    fi
    if wait_probe '^convert-to-multi-btn '; then
      click convert-to-multi-btn
      wait_probe '^subplot-header-1 ' && last_frame | grep -q '^subplot-header-0 ' \
        || fail "figure: Multi-panel layout shows no two panel cards"
      sleep 0.6
      card=$(last_frame | awk '$1 ~ /^plot-[0-9]+-[0-9]+$/ {print $2, $3, $4, $5; exit}')
      read -r px py pw ph <<<"$card"
      if [ -n "${ph:-}" ]; then
        shot
        half=$(( ${pw%.*} / 2 - 8 ))
        for left in $(( ${px%.*} + 4 )) $(( ${px%.*} + ${pw%.*} / 2 + 4 )); do
          colours=$(convert "$work/shot.png" -crop "${half}x$(( ${ph%.*} - 40 ))+${left}+$(( ${py%.*} + 30 ))" +repage -format %k info:)
          [ "${colours:-0}" -ge 3 ] || fail "figure: the card's half at x $left shows ${colours:-no} colours, nothing drawn"
        done
      else
        fail "figure: no plot card in the probe"
      fi
      # Panel 2 takes a points layer; its y field picks the label column.
      click subplot-header-1
      wait_probe '^marks-note .*Panel 2' || fail "figure: Panel 2 does not become the active panel"
      click mark-picker-points
      pick=bldr-cr-536871914-aes-y-pick
      if wait_probe "^$pick "; then
        click "$pick"
        if wait_probe '^range-picker-modal '; then
          click plot-range-input
          xdotool key ctrl+a
          xdotool type --delay 10 "C1:C6"
          xdotool key Return
          for _ in $(seq 30); do last_frame | grep -q '^range-picker-modal ' || break; sleep 0.1; done
          last_frame | grep -q '^range-picker-modal ' && fail "figure: Enter leaves the range picker open"
          click plot-tab-source
          wait_probe '^plot-source-input .*y_label = "(Sales|label)"' \
            || fail "figure: the picked column's header is not the plot's y label ($(last_frame | grep '^plot-source-input ' | cut -c1-160))"
          click plot-tab-builder
        else
          fail "figure: Panel 2's y pick opens no range-picker-modal"
        fi
      else
        fail "figure: Panel 2's points layer shows no $pick"
      fi
      # Export from the plot's menu.
      mkdir -p "$work/figure-out"
      xdotool mousemove --sync "$(awk -v x="$px" -v w="$pw" 'BEGIN{printf "%d", x + w / 2}')" \
        "$(awk -v y="$py" -v h="$ph" 'BEGIN{printf "%d", y + h / 2}')" click 3
      if wait_probe '^plot-ctx-export '; then
        click plot-ctx-export
        wait_probe '^plot-export-modal .*' || fail "figure: Export opens no Export Chart dialog"
        last_frame | grep -q '^plot-export-title .* Export Chart$' || fail "figure: the dialog is not titled Export Chart"
        click plot-export-png
        if wait_probe '^open-path-input '; then
          click open-path-input
          xdotool key ctrl+a
          xdotool type --delay 5 "$work/figure-out/chart.png"
          xdotool key Return
          for _ in $(seq 50); do [ -s "$work/figure-out/chart.png" ] && break; sleep 0.1; done
          if [ -s "$work/figure-out/chart.png" ]; then
            read -r iw ih <<<"$(od -An -tu1 -j16 -N8 "$work/figure-out/chart.png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')"
            awk -v iw="$iw" -v ih="$ih" -v pw="$pw" -v ph="$ph" 'BEGIN{d=iw-pw; e=ih-ph; exit !(d*d <= 400 && e*e <= 400)}' \
              || fail "figure: chart.png is ${iw}x${ih}, the card ${pw}x${ph}"
          else
            fail "figure: no chart.png written"
          fi
        else
          fail "figure: PNG asks for no destination"
        fi
      else
        fail "figure: a right click on the card shows no plot-ctx-export"
      fi
    else
      fail "figure: no convert-to-multi-btn in the Builder"
    fi
  fi
  stop
fi

# ---- a new user's language services: Ctrl+Shift+M and "#sh" list the
# sheet snippets; Tools > Macros… and "vantor." list the twelve methods;
# Tools > New Macro puts macro_1's stub into the script editor
fake_desktop default
if start langsvc; then
  xdotool key ctrl+shift+m
  if wait_probe '^typst-editor-input ' 20; then
    click typst-editor-input
    xdotool type --delay 40 '#sh'
    if wait_probe '^code-completion-[0-9]+ ([^ ]+ ){4}sheet' 5; then
      wait_probe '^code-completion-[0-9]+ ([^ ]+ ){4}sheet \(no header\)' 5 \
        || fail "langsvc: \"#sh\" lists sheet but not \"sheet (no header)\""
      sleep 0.3
      last_frame | grep -qE '^code-completion-[0-9]+ ([^ ]+ ){4}plot' && fail "langsvc: \"#sh\" lists plot"
    else
      fail "langsvc: typing \"#sh\" in a Paper shows no completion with sheet"
    fi
    xdotool key Escape
  else
    fail "langsvc: Ctrl+Shift+M shows no Paper editor"
  fi
  tools=$(last_frame | awk '$1 ~ /^titlebar-menu-[0-9]+$/ && $6 == "Tools" {sub("titlebar-menu-", "", $1); print $1; exit}')
  if [ -n "$tools" ]; then
    click "titlebar-menu-$tools"
    if wait_probe "^menu-item-\\[$tools, 0\\] .*Macros"; then
      click_spaced "menu-item-[$tools, 0]"
      if wait_probe '^macro-script-input ' 10; then
        click macro-script-input
        xdotool type --delay 40 'vantor.'
        if wait_probe '^code-completion-11 ([^ ]+ ){4}progress' 5; then
          wait_probe '^code-completion-0 ([^ ]+ ){4}get' 5 || fail "langsvc: \"vantor.\" does not begin with get"
          sleep 0.3
          last_frame | grep -q '^code-completion-12 ' && fail "langsvc: \"vantor.\" lists more than twelve items"
        else
          fail "langsvc: typing \"vantor.\" in Macros shows no list ending in progress as its twelfth item"
        fi
        xdotool key Escape
      else
        fail "langsvc: Tools > Macros… shows no script editor"
      fi
    else
      fail "langsvc: the Tools menu has no Macros… entry"
    fi
    click "titlebar-menu-$tools"
    if wait_probe "^menu-item-\\[$tools, 1\\] .*New Macro"; then
      click_spaced "menu-item-[$tools, 1]"
      wait_probe '^macro-script-input .*function macro_1\(\) \{' 5 \
        || fail "langsvc: New Macro does not show function macro_1() { in the editor"
    else
      fail "langsvc: the Tools menu has no New Macro entry"
    fi
  else
    fail "langsvc: no Tools menu in the title bar"
  fi
  stop
fi

# ---- the plot source's completion as a user types: a chart from a CSV's
# two columns, its Source tab, and type = "po on a new line of its layer
# lists points and pointrange once the typing rests, with the highlighted
# mark's documentation beside the list
fake_desktop default
if start plotsource; then
  seq 1 5 | awk 'BEGIN{print "x,y"} {printf "%d,%d\n", $1, $1 * 3}' > "$work/source.csv"
  if open_data_file "$work/source.csv" source; then
    click col-header-0
    c1=$(centre col-header-1)
    xdotool keydown shift; xdotool mousemove --sync $c1 click 1; xdotool keyup shift
    xdotool key ctrl+shift+c
    if wait_probe '^plot-tab-source ' 10; then
      wait_still plot-tab-source
      click plot-tab-source
      if wait_probe '^plot-source-input ' 15; then
        click plot-source-input
        # A new last line of the chart's layer; each key of one run of typing
        # starts the completion pause over.
        xdotool key ctrl+End Return
        xdotool type --delay 40 'type = "po'
        if wait_probe '^code-completion-1 ([^ ]+ ){4}"pointrange"' 10; then
          last_frame | grep -qE '^code-completion-0 ([^ ]+ ){4}"points"' \
            || fail "plotsource: \"po lists pointrange but not points first"
          wait_probe '^code-completion-docs .*Scatter plot' 3 \
            || fail "plotsource: no documentation of points beside the list"
        else
          fail "plotsource: typing type = \"po in the Source tab shows no list with pointrange"
        fi
        xdotool key Escape
      else
        fail "plotsource: the Source tab shows no plot-source-input"
      fi
    else
      fail "plotsource: no plot-tab-source after Ctrl+Shift+C"
    fi
  fi
  stop
fi

# ---- sharing: the status bar's sharing entry opens its card; "Start
# Sharing…" asks for the folder in the window's own prompt (there is no
# desktop dialog here); the card then shows the hosted folder, and the
# server answers "/version" on its port.
fake_desktop default
block_home="$work/home-sharing"
rm -rf "$block_home"; mkdir -p "$block_home/.config/vantorix"
share_port=$(python3 -c 'import socket
for _ in range(200):
    s = socket.socket(); s.bind(("127.0.0.1", 0)); p = s.getsockname()[1]; s.close()
    t = socket.socket()
    try:
        t.bind(("127.0.0.1", p - 1)); t.close()
        if p > 1025: print(p); break
    except OSError: t.close()')
printf '{"collab": {"server_port": %s, "server_bind_addr": "127.0.0.1"}}\n' "$share_port" \
  > "$block_home/.config/vantorix/config.json"
if start sharing keep; then
  click sharing-toggle
  if wait_probe '^sharing-popover '; then
    [ -n "${WINDOW_CHECK_SHOTS:-}" ] && import -window root "$WINDOW_CHECK_SHOTS/sharing-idle.png"
    click sharing-start
    if wait_probe '^open-path-input '; then
      last_frame | grep -qE '^open-path-title .* Serve This Folder$' || fail "sharing: the prompt is not titled Serve This Folder"
      click open-path-input
      xdotool type --delay 10 "$home/served"
      xdotool key Return
      wait_probe '^title-bar-user-icon ' 15 || fail "sharing: the window did not join its own server"
      click sharing-toggle
      if wait_probe '^sharing-title .* Sharing this folder$' 5; then
        [ -n "${WINDOW_CHECK_SHOTS:-}" ] && import -window root "$WINDOW_CHECK_SHOTS/sharing-hosting.png"
      else
        fail "sharing: the card does not show the hosting state"
      fi
      reply=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$share_port/version")
      [ "$reply" = 200 ] || fail "sharing: /version on port $share_port answered \"$reply\""
      # The status card of the own avatar.
      xdotool mousemove --sync 640 400 click 1
      click title-bar-user-icon
      if wait_probe '^collab-status-popover ' 5; then
        [ -n "${WINDOW_CHECK_SHOTS:-}" ] && import -window root "$WINDOW_CHECK_SHOTS/collab-status.png"
      else
        fail "sharing: the own avatar opens no status card"
      fi
    else
      fail "sharing: Start Sharing shows no folder prompt"
    fi
  else
    fail "sharing: sharing-toggle opens no sharing-popover"
  fi
  stop
fi

if [ "$failures" -gt 0 ]; then
  echo "window_check: $failures check(s) failed"
  exit 1
fi
echo "window_check: all checks passed"
