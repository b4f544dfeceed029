#!/usr/bin/env bash
# The clerk's road through the real program by keyboard alone, under a real window system: a
# virtual X display (Xvfb) with a window manager (openbox), real key events (xdotool) and an
# indicator played on a pseudo-terminal. After every step it checks which window has the focus
# (xdotool getwindowfocus) and which field of the program has it (a plugin of the tests, loaded
# into the program, writes it to a file), and takes a screenshot; where a step stores something,
# the data file says whether it did.
#
#   tests/product/keyboard_road_x11.sh [-d DISPLAY] [-s SHOTS] [-p PROGRAM]
#
# It installs what it needs when missing (Xvfb, openbox, xdotool, ImageMagick, sqlite3) and builds
# the program, the focus plugin and the indicator player in build/ (tests/product/x11_desktop.sh
# says more, and what the options choose). The screenshots, one per step, and road.log go to a
# new folder /tmp/keyboard-road.XXXXXX unless -s names one. The indicator player is taken from
# beside the program's build (tools/indicator_player/indicator_player), or from
# INDICATOR_PLAYER. KEEP_GOING=1 goes on after a step that went wrong (to look at a program that
# fails the road). The suite does not run it: it takes about a minute and a half once the program is
# built (the first run of a fresh clone builds it first, which takes longer; see the README).
set -uo pipefail

name=keyboard-road
packages=(sqlite3)
key_pause=0.25
. "$(dirname "$0")/x11_desktop.sh"
player=${INDICATOR_PLAYER:-$build/tools/indicator_player/indicator_player}
[ -x "$player" ] || { echo "no indicator player at $player"; exit 2; }

start_desktop

# The indicator: frames of the STX model every 200 ms; a new weight is written to its input.
mkfifo "$work/weight"
sleep 100000 >"$work/weight" &
pids+=($!)
"$player" --mode 1 --period 200 --weight 12340 <"$work/weight" >"$work/player.out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/player.out" ] && break; sleep 0.1; done
pty=$(head -n 1 "$work/player.out")
weigh() { echo "$1" >"$work/weight"; sleep 1; }

# Port 1 reads the player: 9600 baud, frames of 11 bytes, the STX model, weights in kilograms
# shown as tonnes (the port settings dialog is not part of this road).
cat >"$home/.config/canemill/HKEY_CURRENT_USER.ini" <<EOF
[Software]
reduvor\\Zorv\\5.0\\SmComm\\1="9600,N,8,1,11,1,1000"
reduvor\\Zorv\\5.0\\SmCommDevice\\1=$pty
EOF

start_program

number=0
# step NAME EXPECTED-TITLE EXPECTED-FIELD KEYS...: sends the keys, waits until the focused
# window's title matches and the program's focus is in the field (a control's id, a button's
# kind and text, a menu's highlighted item), and takes the screenshot NN-NAME.png. A key
# "type:TEXT" types the text.
step() {
  local name=$1 expected=$2 field=$3
  shift 3
  keys "$@"
  local title="" now=""
  for _ in $(seq 40); do
    title=$(xdotool getwindowfocus getwindowname 2>/dev/null)
    now=$(focused_field)
    [[ $title =~ $expected ]] && [ "$now" = "$field" ] && break
    sleep 0.25
  done
  sleep 0.5
  number=$((number + 1))
  local shot
  shot=$(printf "%s/%02d-%s.png" "$shots" "$number" "$name")
  import -window root "$shot"
  if [[ $title =~ $expected ]] && [ "$now" = "$field" ]; then
    say "ok    $name: $* -> focus in “$title” › $now"
  else
    fail "$name: $* -> focus in “$title” › $now, expected /$expected/ › $field"
  fi
}

data_file=$home/Vornel数据/001
# check NAME SQL EXPECTED: the data file answers the query as expected.
check() {
  local file answer
  file=$(ls "$data_file"/*.tsd 2>/dev/null | head -n 1)
  answer=$(sqlite3 "$file" "$2" 2>&1)
  if [ "$answer" = "$3" ]; then
    say "ok    $1: $answer"
  else
    say "FAIL  $1: “$answer”, expected “$3”"
    failures=$((failures + 1))
    [ "${KEEP_GOING:-0}" = 1 ] || exit 1
  fi
}

# First start: a new account set with its year file, then the log-in.
first_start step

# One clerk weighs gross and tare: 过磅单的毛、皮员可相同吗 becomes 1.
step parameters '^系统参数表$' '1000' alt+s Return
step parameter-15 '^修改系统参数：$' '1001' Down Down Down Down Down Down Down Down Down Down Down Down \
  Down Down Down alt+m
step parameter-warning "$box_title" 'QPushButton“是(&Y)”' type:1 alt+s
step parameter-stored '^系统参数表$' '1000' alt+y
step parameters-closed "$main_title" '1301' alt+x

# A farmer.
step farmers '^农户目录$' '1004' alt+s Down Return
step add-farmer '^增加$' '1012' alt+a
step farmer-stored '^增加$' '1012' Tab type:张三 alt+s
step add-closed '^农户目录$' '1004' Escape
step farmers-closed "$main_title" '1301' alt+x

# The gross weight from the indicator.
step gross-date '^过磅$' '1003' Home Return
step gross-card "$(doc_title 称毛重)" '1079' alt+s
sleep 1
# Tab from the place goes on to the gross weight, before the buttons.
step gross-field "$(doc_title 称毛重)" '1084' type:1 Tab Tab Tab
step gross-warning "$box_title" 'QPushButton“是(&Y)”' ctrl+1 alt+s
step gross-stored "$(doc_title 称毛重)" '1079' alt+y
check gross-ticket "Select DH||' '||rtrim(KNO0)||' '||MU0 From gbSheet" "00001 1 12.34"
step file-menu "$(doc_title 称毛重)" '关闭(&C)' alt+f
step file-menu-closed "$(doc_title 称毛重)" '1079' Escape Escape
step gross-closed "$main_title" '1301' ctrl+F4

# The tare weight, and the cane price typed.
weigh 2340
step tare-date '^过磅$' '1003' Home Down Return
step tare-card "$(doc_title 除皮)" '1090' alt+s
sleep 1
step tare-form "$(doc_title 除皮)" 'CSmListViewCtrl' ctrl+1 F6
# Variety, tare, impurity, ratio, then the cane price.
step cane-price "$(doc_title 除皮)" '1089' Tab Tab Tab Tab Tab type:300
step tare-warning "$box_title" 'QPushButton“是(&Y)”' alt+s
step tare-stored "$(doc_title 除皮)" '1086' alt+y
check tare-ticket "Select MU1||' '||PR0||' '||(rtrim(OPR1)<>'') From gbSheet" "2.34 300.0 1"
step tare-closed "$main_title" '1301' ctrl+F4

# The slip settled, then paid and reviewed from the slip list.
step settle-date '^蔗款结算$' '1003' Home Down Down Down Return
step settle-card "$(doc_title 蔗款结算)" '1015' alt+s
step household "$(doc_title 蔗款结算)" '1004' type:1 alt+s
step tickets "$(doc_title 蔗款结算)" '1300' alt+s
step settled "$(doc_title 蔗款结算)" '1015' alt+s
check slip "Select rtrim(JN0) From gbSheet" "00001"
step slip-list "$(doc_title 蔗款结算)" 'CSmListViewCtrl' F6 Up
step paid "$(doc_title 蔗款结算)" 'CSmListViewCtrl' alt+k
check payment "Select rtrim(OPR4)<>'' From gbSheet" "1"
step list-menu "$(doc_title 蔗款结算)" '（无）' shift+F10
step reviewed "$(doc_title 蔗款结算)" 'CSmListViewCtrl' Down Down Down Return
check review "Select rtrim(OPR6)<>'' From gbSheet" "1"
step refreshed "$(doc_title 蔗款结算)" 'CSmListViewCtrl' F5

# A report beside the card, through the template box.
step template-box "$(doc_title 蔗款结算)" '1301' alt+2
step report-query '.' '1020' Home Down Down Down Down Down Down Down Down Down Down Down Return
step report "$(doc_title 甘蔗收购统计表)" 'CTsReportView' alt+o
# The report saved as a text file through the wizard: a column chosen, Next twice to the file
# name; Alt with a letter the page does not use types nothing into the name, Alt+F finishes.
step text-menu "$(doc_title 甘蔗收购统计表)" '关闭(&C)' alt+f
step text-item "$(doc_title 甘蔗收购统计表)" '保存为文本文档 ...' Down
step text-columns '^保存为文本文档$' '1002' Return
step text-preview '^保存为文本文档$' '1003' space alt+n
step text-name '^保存为文本文档$' '1005' alt+n
step text-alt-keys '^保存为文本文档$' '1005' alt+a alt+z
step text-saved "$box_title" 'QPushButton“确定”' alt+f
step text-done "$(doc_title 甘蔗收购统计表)" 'CTsReportView' Return
text_files=$(cd "$home" && ls -- *.TXT* 2>/dev/null | paste -sd,)
if [ "$text_files" = "甘蔗收购统计表.TXT" ]; then
  say "ok    text-file: $text_files"
else
  fail "text-file: “$text_files”, expected “甘蔗收购统计表.TXT”"
fi
# And the freight card: three windows.
step freight-date '^运费结算$' '1003' alt+2 Home Down Down Down Down Return
step freight-card "$(doc_title 运费结算)" '1015' alt+s

# The windows in turn in the order they opened, each where the clerk left it; closing one goes
# back to the window the clerk came from: the slip card comes back in its slip list.
step next-window "$(doc_title 蔗款结算)" 'CSmListViewCtrl' ctrl+F6
step next-again "$(doc_title 甘蔗收购统计表)" 'CTsReportView' ctrl+F6
step report-closed "$(doc_title 蔗款结算)" 'CSmListViewCtrl' ctrl+F4 Up
step previous-window "$(doc_title 运费结算)" '1015' ctrl+shift+F6
step freight-closed "$(doc_title 蔗款结算)" 'CSmListViewCtrl' ctrl+F4
step card-closed "$main_title" '1301' ctrl+F4

# A report of the designer made from the box's report page, saved through 保存母表 and again by
# Ctrl+S: after each save the keys are in the sheet, on the cell they left (the cell under it
# takes the next number).
cells="Select group_concat(c,'|') From (Select nx||','||ny||' '||sValue As c From bbInfo5 \
Where nNo=1 And sFlg='0' Order By nx,ny)"
step report-page "$main_title" '2003' ctrl+Tab
step new-report "$(doc_title 新报表)" 'CRiloView' ctrl+n
step rows-columns '^行、栏操作$' '1025' alt+o Down Down Down Down Down Return
step sheet-made "$(doc_title 新报表)" 'CRiloView' Tab ctrl+a type:4 Tab Tab ctrl+a type:3 alt+s
step cell-typed "$(doc_title 新报表)" 'CRiloView' Right Down type:12 Return
step save-master '^保存母表$' '1045' ctrl+s
step report-saved "$(doc_title '\(1\)测试表')" 'CRiloView' Tab type:测试表 alt+s
check report-cells "$cells" "2,2 12"
step saved-again "$(doc_title '\(1\)测试表')" 'CRiloView' Down type:5 Return ctrl+s
check report-cells-again "$cells" "2,2 12|2,4 5"
step designer-closed "$main_title" '2003' ctrl+F4

KEEP_GOING=1 quit_program
say "$failures step(s) went wrong; screenshots in $shots"
[ "$failures" -eq 0 ]
