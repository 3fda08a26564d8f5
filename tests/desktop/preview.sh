#!/usr/bin/env bash
# The standard report preview on a desktop with a window manager, driven as a reader does: Page Down,
# a zoom picked from the zoom menu, a search for a Cyrillic word that is only on page 3, and a click
# on the result, which shows page 3. The program (tests/desktop/PreviewDesktop.cpp) tells where its
# buttons are and what its status bar and result list show.  preview.sh PROGRAM
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${KIV_ON_DESKTOP:-}" ]; then
  KIV_ON_DESKTOP=1 exec "$root/tools/desktop" "$0" "$@"
fi
command -v xdotool >/dev/null || { echo "SKIP: xdotool is not installed (run tools/setup)"; exit 77; }

work=$(mktemp -d /tmp/kiv-preview-XXXXXX)
program=""
cleanup() {
  [ -z "$program" ] || kill "$program" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  sed 's/^/  program: /' "$work/out"
  tail -40 "$work/err" | sed 's/^/  stderr: /'
  exit 1
}
shot() { [ -z "${KIV_SCREENSHOT_DIR:-}" ] || import -window root "$KIV_SCREENSHOT_DIR/$1.png"; }

"$1" >"$work/out" 2>"$work/err" &
program=$!

# Waits for the last line that starts with $1 to be "$1 $2", or to be "$1" when $2 is empty. The bound,
# a minute, only ends a run whose program never answers: a loaded machine answers in seconds.
expect() {
  local want="$1${2:+ $2}"
  for _ in $(seq 1 600); do
    [ "$(grep -E "^$1( |$)" "$work/out" | tail -1)" = "$want" ] && return 0
    kill -0 "$program" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# Clicks the middle of what the program last placed under the name $1 (a tool button's hint).
click() {
  local x y w h
  read -r x y w h < <(grep "^place $1 [0-9-]* [0-9-]* [0-9]* [0-9]*$" "$work/out" | tail -1 |
    awk '{ print $(NF-3), $(NF-2), $(NF-1), $NF }')
  [ -n "${h:-}" ] || fail "the program did not say where '$1' is"
  xdotool mousemove $((x + w / 2)) $((y + ${2:-$((h / 2))})) click 1
}

# Prints the id of the first visible window whose name matches $1, waiting up to $2 tenths of a second.
find_window() {
  local id
  for _ in $(seq 1 "$2"); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Waits up to a minute for the window $1 (captioned $2) to hold the X server's keyboard focus, where
# xdotool's keys go, asking the window manager every few seconds to activate it while it does not.
keyboard() {
  local end=$((SECONDS + 60)) asked=0
  while [ "$SECONDS" -lt "$end" ]; do
    [ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" = "$2" ] && return 0
    kill -0 "$program" 2>/dev/null || return 1
    [ $((asked++ % 25)) -ne 0 ] || xdotool windowactivate "$1" 2>/dev/null || true
    sleep 0.1
  done
  echo "keyboard focus: '$(xdotool getwindowfocus getwindowname 2>/dev/null)'"
  return 1
}
# Waits up to a minute for the window manager to have maximised the window $1 and for the program to
# have reported a client area inside the X server's window for it, short of it by no more than the
# form's border: the places reported with it are then final.
settled() {
  local end=$((SECONDS + 60)) state="" x=0 y=0 w=0 h=0 cx cy cw ch
  while [ "$SECONDS" -lt "$end" ]; do
    state=$(xprop -id "$1" _NET_WM_STATE 2>/dev/null) || true
    if [[ "$state" == *_NET_WM_STATE_MAXIMIZED_VERT* && "$state" == *_NET_WM_STATE_MAXIMIZED_HORZ* ]]; then
      read -r x y w h < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF }
        /Absolute upper-left Y/ { y = $NF } /Width:/ { w = $NF } /Height:/ { h = $NF }
        END { print x, y, w, h }')
      read -r cx cy cw ch < <(grep "^place Window " "$work/out" | tail -1 | awk '{ print $3, $4, $5, $6 }')
      [ -n "${ch:-}" ] && [ "$cx" -ge "$x" ] && [ "$cy" -ge "$y" ] &&
        [ $((cx + cw)) -le $((x + w)) ] && [ $((cy + ch)) -le $((y + h)) ] &&
        [ $((w - cw)) -le 4 ] && [ $((h - ch)) -le 4 ] && return 0
    fi
    kill -0 "$program" 2>/dev/null || return 1
    sleep 0.1
  done
  echo "window state: $state"
  echo "X server's window: $x $y $w $h; the program's client area: $(grep "^place Window " "$work/out" | tail -1)"
  return 1
}

caption="Просмотр отчёта: Складская ведомость"
window=$(find_window "^$caption\$" 600) || fail "the preview did not appear"
expect status "Страница 1 из 5 | Масштаб 100%" || fail "the preview did not open on page 1 at 100 %"
# The window is maximised once it is active.
settled "$window" || fail "the preview was not maximised, or the program did not see it"
keyboard "$window" "$caption" || fail "the preview never had the keyboard"

xdotool key Next
expect status "Страница 2 из 5 | Масштаб 100%" || fail "Page Down did not show page 2"

# The zoom menu lists 50 % to 200 % in steps of 10: the eleventh item is 150 %.
click "Выбрать масштаб"
# The menu takes the keys once it is open.
expect menu open || fail "the zoom menu did not open"
for _ in $(seq 1 11); do xdotool key Down; done
xdotool key Return
expect status "Страница 2 из 5 | Масштаб 150%" || fail "the zoom menu did not set 150 %"
shot preview-zoom

click "Найти текст в отчёте"
search=$(find_window '^Поиск текста$' 600) || fail "the search dialog did not open"
keyboard "$search" "Поиск текста" || fail "the search dialog never had the keyboard"
word="ведомость"
# The last text the search field showed.
typed() { grep -E "^typed( |$)" "$work/out" | tail -1 | sed 's/^typed //; s/^typed$//'; }
for attempt in 1 2 3; do
  # A space typed after the word comes once every letter before it has come (the X server keeps their
  # order): then the field shows what reached it, however slowly.
  xdotool type --delay 150 "$word "
  for _ in $(seq 1 600); do
    [[ "$(typed)" == *" " ]] && break
    kill -0 "$program" 2>/dev/null || fail "the program ended"
    sleep 0.1
  done
  [[ "$(typed)" == *" " ]] || fail "the search field never showed what was typed"
  if [ "$(typed)" = "$word " ]; then
    xdotool key BackSpace
    expect typed "$word" || fail "the space after the search text was not taken back"
    break
  fi
  # A letter lost on its way through the keymap (a Cyrillic one is mapped for the moment it is typed):
  # the field is cleared, and the word typed again.
  xdotool key ctrl+a BackSpace
  for _ in $(seq 1 600); do
    [ -z "$(typed)" ] && break
    sleep 0.1
  done
  [ "$attempt" -lt 3 ] || fail "the search text could not be typed: '$(typed)'"
done
shot preview-search
xdotool key Return
expect results "| Страница 3" || fail "the search did not find the word on page 3 alone"

click Results 8
expect status "Страница 3 из 5 | Масштаб 150%" || fail "clicking the result did not show page 3"
shot preview-found

keyboard "$window" "$caption" || fail "the preview did not have the keyboard back"
xdotool key Escape
expect closed || fail "Esc did not close the preview"
wait "$program" || fail "the program ended with an error"
program=""
echo "PASS"
