#!/usr/bin/env bash
# Where the program's windows open, under a real window system: a virtual X display (Xvfb) with a
# window manager (openbox), real key events (xdotool). It measures each window's frame (the
# client area as the X server has it, less the frame the window manager says it drew) and takes
# a screenshot of it, and checks:
#   - a card opens where it was left, at the same place every time: the 甘蔗品种目录's 修改 card
#     five times, its 增加 card on the first level and below a variety;
#   - a box opens centred over the window it answers (within 2 px): the 数据恢复 dialog's
#     question and its "数据恢复成功！" box, four restores in a row;
#   - Ctrl+F6 into a document window after 窗口 ▸ 纵向平铺 from maximised windows gives the
#     focus back to the field the clerk left it on (the 蔗款结算 slip list).
#
#   tests/product/window_places_x11.sh [-d DISPLAY] [-s SHOTS] [-p PROGRAM]
#
# It installs what it needs when missing (Xvfb, openbox, xdotool, xwininfo, xprop, ImageMagick,
# sqlite3) and builds the program and the focus plugin in build/ (tests/product/x11_desktop.sh
# says more, and what the options choose). The screenshots and places.log go to a new folder
# /tmp/window-places.XXXXXX unless -s names one. KEEP_GOING=1 goes on after a check that failed.
# The suite does not run it: it takes about a minute and a half once the program is built (the first
# run of a fresh clone builds it first, which takes longer; see the README).
set -uo pipefail

name=window-places
packages=(sqlite3)
key_pause=0.3
. "$(dirname "$0")/x11_desktop.sh"

start_desktop
start_program


# at NAME EXPECTED-TITLE EXPECTED-FIELD KEYS...: sends the keys and waits until the focused
# window's title matches and the program's focus is in the field; a field written
# "FIELD@DOCUMENT" is in that document window.
at() {
  local name=$1 expected=$2 field=$3
  shift 3
  keys "$@"
  local title="" now=""
  for _ in $(seq 40); do
    title=$(xdotool getwindowfocus getwindowname 2>/dev/null)
    now=$(focused_field)
    [[ $field == *@* ]] && now="$now@$(focused_window)"
    [[ $title =~ $expected ]] && [ "$now" = "$field" ] && break
    sleep 0.25
  done
  sleep 0.5
  if [[ $title =~ $expected ]] && [ "$now" = "$field" ]; then
    echo "ok    $name: focus in “$title” › $now" >>"$log"
  else
    fail "$name: $* -> focus in “$title” › $now, expected /$expected/ › $field"
  fi
}

# frame [WINDOW]: "x y width height" of the frame of the focused window (or the window with
# that id): its client area less the frame the window manager drew around it.
frame() {
  local id=${1:-$(xdotool getwindowfocus)}
  local x y w h extents l r t b
  read -r x y w h < <(xwininfo -id "$id" |
    awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
         /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, w, h}')
  extents=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ',')
  read -r l r t b <<<"${extents:-0 0 0 0}"
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

# shot NAME: the screenshot NAME.png.
shot() { import -window root "$shots/$1.png"; }

# place NAME: the focused window's frame, logged and shot; kept in $placed.
placed=""
place() {
  placed=$(frame)
  say "place $1: frame $placed (x y width height)"
  shot "$1"
}

# same_places NAME PLACE...: every place has the same top-left corner.
same_places() {
  local name=$1 first=$2 p
  shift
  for p in "$@"; do
    if [ "$(cut -d' ' -f1-2 <<<"$p")" != "$(cut -d' ' -f1-2 <<<"$first")" ]; then
      fail "$name: opened at $(printf '%s; ' "$@")"
      return
    fi
  done
  say "ok    $name: every opening at $(cut -d' ' -f1-2 <<<"$first")"
}

# centred NAME BOX OVER: the centre of the frame BOX is within 2 px of the centre of OVER.
centred() {
  local name=$1 bx by bw bh ox oy ow oh
  read -r bx by bw bh <<<"$2"
  read -r ox oy ow oh <<<"$3"
  local dx=$(((2 * bx + bw - 2 * ox - ow) / 2)) dy=$(((2 * by + bh - 2 * oy - oh) / 2))
  if [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ]; then
    say "ok    $name: centred over its window ($dx,$dy px off)"
  else
    fail "$name: $dx px right and $dy px below the centre of the window it answers"
  fi
}

# First start: a new account set with its year file, then the log-in as 102.
first_start at

# ---- The variety card: 修改 five times, 增加 on the first level and below a variety.
at varieties '^甘蔗品种目录$' '1065' alt+s Down Down Down Down Return
at add-variety '^增加$' '1066' alt+a
place variety-add-1
first_add=$placed
at variety-stored '^增加$' '1066' Tab type:桂糖 alt+s
place variety-add-2
adds=("$first_add" "$placed")
at add-closed '^甘蔗品种目录$' '1065' Escape
modifies=()
for n in 1 2 3 4 5; do
  at "modify-$n" '^修改$' '1066' alt+m
  place "variety-modify-$n"
  modifies+=("$placed")
  at "modify-$n-closed" '^甘蔗品种目录$' '1065' Escape
done
same_places "修改 card" "${modifies[@]}"
# Below the variety (→ on it, as 进子项), 增加 three times.
at children '^甘蔗品种目录$' '1065' Right
for n in 1 2 3; do
  at "child-add-$n" '^增加$' '1066' alt+a
  place "variety-child-add-$n"
  adds+=("$placed")
  at "child-add-$n-closed" '^甘蔗品种目录$' '1065' Escape
done
same_places "增加 card on both levels" "${adds[@]}"
same_places "增加 and 修改 card (one template)" "${adds[0]}" "${modifies[0]}"
at varieties-back '^甘蔗品种目录$' '1065' alt+x
at varieties-closed "$main_title" '1301' alt+x

# ---- Ctrl+F6 after 纵向平铺 from maximised windows: 蔗款结算 with the focus in its slip list,
# then 运费结算; both open maximised, and Ctrl+F6 goes from one to the other and back.
at settle-date '^蔗款结算$' '1003' Home Down Down Down Return
at settle-card "$(doc_title 蔗款结算)" '1015' alt+s
at slip-list "$(doc_title 蔗款结算)" 'CSmListViewCtrl' F6
at freight-date '^运费结算$' '1003' alt+2 Home Down Down Down Down Return
at freight-card "$(doc_title 运费结算)" '1015' alt+s
at maximised-slips "$(doc_title 蔗款结算)" 'CSmListViewCtrl@蔗款结算' ctrl+F6
at maximised-freight "$(doc_title 运费结算)" '1015@运费结算' ctrl+F6
at tiled "$main_title" '1015@运费结算' alt+w v
shot tiled
at back-to-slips "$main_title" 'CSmListViewCtrl@蔗款结算' ctrl+F6
shot back-to-slips
at back-to-freight "$main_title" '1015@运费结算' ctrl+F6
at back-to-slips-again "$main_title" 'CSmListViewCtrl@蔗款结算' ctrl+shift+F6
at slips-closed "$main_title" '1015@运费结算' ctrl+F4
at freight-closed "$main_title" '1301' ctrl+F4

# ---- The restore's boxes, as 101: a backup, then four restores of it into a data file whose
# identification code differs from the backup's, each asking first.
at relogin '^打开Vornel数据文件$' '1049' alt+1
at as-administrator '^打开Vornel数据文件$' '1051' shift+Tab Up
at administrator "$main_title" '1301' alt+o
at backup '^数据备份$' '1“&S.卸出数据”' alt+x Down Down Down Down Down Return
at unloaded '^数据备份$' '1“&S.拷贝”' alt+s
at copied '^数据备份$' '1“&S.拷贝”' alt+s
at backup-closed "$main_title" '1301' alt+x
data_file=$(ls "$home"/Vornel数据/001/*.tsd | head -n 1)
for n in 1 2 3 4; do
  sqlite3 "$data_file" "Update SysTab Set AN='OTHER'"
  at "restore-$n" '^数据恢复$' '1“&S.恢复数据”' alt+x Down Down Down Down Down Down Return
  dialog=$(frame)
  [ "$n" = 1 ] && shot restore-dialog
  at "restore-$n-question" "$box_title" 'QPushButton“否(&N)”' alt+s
  place "restore-$n-question"
  centred "restore $n: the question" "$placed" "$dialog"
  at "restore-$n-done" "$box_title" 'QPushButton“确定”' alt+y
  place "restore-$n-done"
  centred "restore $n: 数据恢复成功！" "$placed" "$dialog"
  at "restore-$n-closed" '^数据恢复$' '1“&S.重新注册”' Return
  at "restore-$n-relogin" '^打开Vornel数据文件$' '1049' Escape
  at "restore-$n-back" "$main_title" '1301' alt+o
done

KEEP_GOING=1 quit_program
say "$failures check(s) went wrong; screenshots in $shots"
[ "$failures" -eq 0 ]
