# The part shared by the scripts that drive the real program under a real window system: a
# virtual X display (Xvfb) with a window manager (openbox), the program started on it with the
# tests' focus plugin, the log of what was checked, and the program's first start and its exit.
# A script sets `name` (its folder under /tmp and its log, e.g. keyboard-road), `tools` (the
# commands it needs besides Xvfb, openbox, xdotool and import) and `key_pause` (the seconds after
# each key), then sources this file with its own arguments: [PROGRAM] [SHOTS]. Nothing is started
# before start_desktop.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
program=$(realpath "${1:-$here/build/product/canemill}")
shots=$(realpath -m "${2:-/tmp/$name}")
build=$(dirname "$(dirname "$program")")
plugins=$build/tests/product/plugins
for tool in Xvfb openbox xdotool import "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool"; exit 2; }
done
[ -x "$program" ] || { echo "missing: $program"; exit 2; }
[ -f "$plugins/generic/libsmfocustrace.so" ] || { echo "missing: the focus plugin in $plugins"; exit 2; }

mkdir -p "$shots"
log=$shots/${name#*-}.log
rm -f "$shots"/*.png "$log"
work=$(mktemp -d "/tmp/$name-XXXXXX")
home=$work/home
mkdir -p "$home/.config/canemill"
failures=0
pids=()

display=90
while [ -e /tmp/.X11-unix/X$display ] || [ -e /tmp/.X$display-lock ]; do display=$((display + 1)); done
export DISPLAY=:$display

# Ends what the script started, by process number, the program first (so that it leaves its
# port's lock behind it).
finish() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  wait 2>/dev/null
  cp "$work/program.out" "$shots/program.out" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

say() { echo "$*" | tee -a "$log"; }
# A check that went wrong: counted, and the end of the script unless KEEP_GOING=1.
fail() {
  say "FAIL  $*"
  failures=$((failures + 1))
  [ "${KEEP_GOING:-0}" = 1 ] || exit 1
}

start_desktop() {
  Xvfb "$DISPLAY" -screen 0 1366x768x24 >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
  openbox >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
}

# Starts the program in its own home; `app` is its process number.
start_program() {
  (cd "$home" && exec env HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_PLUGIN_PATH="$plugins" \
    QT_QPA_GENERIC_PLUGINS="smfocustrace:$work/focus" "$program") \
    >"$work/program.out" 2>&1 &
  app=$!
  pids+=($app)
}

main_title='^Vornel糖厂甘蔗结算软件\(A5\.0\)：.*\.tsd\)$'
box_title='^Vornel糖厂甘蔗结算软件$'
doc_title() { echo "^Vornel糖厂甘蔗结算软件\\(A5\\.0\\)：.*\\.tsd\\) - \\[$1\\]\$"; }
# The program's own focus, which the focus plugin keeps in a file: the field (a control's id, a
# button's kind and text, a menu's highlighted item) and its window (a document window by its
# title).
focused_field() { head -n 1 "$work/focus" 2>/dev/null | cut -f 1; }
focused_window() { head -n 1 "$work/focus" 2>/dev/null | cut -f 2; }

# keys KEYS...: sends the keys ("type:TEXT" types the text), each followed by `key_pause`.
keys() {
  local key
  for key in "$@"; do
    if [[ $key == type:* ]]; then
      xdotool type --delay 120 "${key#type:}"
    else
      xdotool key --clearmodifiers "$key"
    fi
    sleep "$key_pause"
  done
}

# first_start STEP: waits for the program's first window, the log-in of a first start without
# any data file, then makes a new account set with its year file and logs in, each step through
# the script's own STEP command (STEP NAME EXPECTED-TITLE EXPECTED-FIELD KEYS...).
first_start() {
  local step=$1
  for _ in $(seq 60); do
    [[ $(xdotool getwindowfocus getwindowname 2>/dev/null) =~ 打开Vornel数据文件 ]] && break
    sleep 0.25
  done
  "$step" first-start '^打开Vornel数据文件$' '1090'
  "$step" new-year-file '^建立新年度数据文件$' '1155' alt+n
  "$step" create-question "$box_title" 'QPushButton“是(&Y)”' alt+s
  "$step" created "$box_title" 'QPushButton“确定”' Return
  "$step" back-on-password '^打开Vornel数据文件$' '1049' Return
  "$step" logged-in "$main_title" '1301' alt+o
}

# quit_program: 文件 ▸ 退出 from the main window; the program is to end.
quit_program() {
  xdotool key --clearmodifiers alt+f
  sleep 0.5
  xdotool key x
  for _ in $(seq 40); do kill -0 "$app" 2>/dev/null || break; sleep 0.25; done
  if kill -0 "$app" 2>/dev/null; then
    fail "exit: the program is still running"
  else
    say "ok    exit: the program ended"
  fi
}
