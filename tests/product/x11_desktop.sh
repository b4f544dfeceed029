# The part shared by the scripts that drive the real program under a real window system: what
# they need (installed and built when missing), a virtual X display (Xvfb) with a window manager
# (openbox), the program started on it with the tests' focus plugin, the log of what was checked,
# and the program's first start and its exit. A script sets `name` (e.g. keyboard-road, its log
# being road.log), `packages` (the Debian packages of the commands it needs besides Xvfb and
# openbox) and `key_pause` (the seconds after each key), then sources this file with its own
# arguments:
#
#   [-d DISPLAY] [-s SHOTS] [-p PROGRAM]
#
#   -d  the X display to start the virtual display on (":95"); by default Xvfb takes the first
#       free one itself, so that two runs at once never meet on one display.
#   -s  the folder of the screenshots and the log; by default a new folder /tmp/NAME.XXXXXX of
#       this run.
#   -p  the program; by default build/product/canemill of this checkout, configured and built
#       first (with the focus plugin and the indicator player) when anything is missing or old.
#
# Nothing is started before start_desktop.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
display=""
shots=""
program=""
while getopts "d:s:p:" option; do
  case $option in
    d) display=$OPTARG ;;
    s) shots=$OPTARG ;;
    p) program=$OPTARG ;;
    *) echo "usage: $0 [-d DISPLAY] [-s SHOTS] [-p PROGRAM]"; exit 2 ;;
  esac
done

# The commands: Xvfb, openbox and the script's own, installed like the build's packages (what is
# missing is named and its installation shown).
echo "checking the packages ..."
bash "$here/scripts/setup.sh" xvfb openbox x11-utils xdotool imagemagick "${packages[@]}" || exit 2

# Ninja's progress ("[n/N] ...") as a line each twentieth of the way, as the build gets there;
# anything else it prints (a compiler's error) as it comes. Ninja writes a line as each step
# ends; read here a line at a time (awk would read the pipe a whole buffer at a time and hold
# the lines until it is full).
build_progress() {
  local line step shown=0
  while IFS= read -r line; do
    if [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
      step=$((20 * BASH_REMATCH[1] / BASH_REMATCH[2]))
      [ "$step" = "$shown" ] && continue
      shown=$step
      printf "  %3d%%  %d of %d\n" $((5 * step)) "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
    else
      printf '%s\n' "$line"
    fi
  done
}

# The program with the focus plugin and the indicator player beside it, in this checkout's
# build folder unless another program is named; two runs at once build one after the other. The
# first run of a fresh clone builds the whole program first.
if [ -z "$program" ]; then
  build=$here/build
  mkdir -p "$build"
  (
    flock -n 9 || { echo "waiting for another run's build in $build ..."; flock 9; }
    if [ ! -f "$build/build.ninja" ]; then
      echo "configuring the build in $build ..."
      cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
    fi
    echo "building the program, the focus plugin and the indicator player in $build ..."
    cmake --build "$build" --target canemill smfocustrace indicator_player | build_progress
  ) 9>"$build/.x11-scripts.lock" || { echo "the program does not build in $build"; exit 2; }
  program=$build/product/canemill
fi
program=$(realpath "$program")
build=$(dirname "$(dirname "$program")")
plugins=$build/tests/product/plugins
[ -x "$program" ] || { echo "no program at $program"; exit 2; }
[ -f "$plugins/generic/libsmfocustrace.so" ] ||
  { echo "no focus plugin in $plugins (cmake --build $build --target smfocustrace)"; exit 2; }

if [ -n "$shots" ]; then
  shots=$(realpath -m "$shots")
  mkdir -p "$shots"
else
  shots=$(mktemp -d "/tmp/$name.XXXXXX")
fi
log=$shots/${name#*-}.log
rm -f "$shots"/*.png "$log"
work=$(mktemp -d "/tmp/$name-work.XXXXXX")
home=$work/home
mkdir -p "$home/.config/canemill"
failures=0
pids=()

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

# The virtual display, on the display asked for or on the first free one (Xvfb writes its
# number once it listens), and openbox on it.
start_desktop() {
  if [ -n "$display" ]; then
    [ -e "/tmp/.X${display#:}-lock" ] && { echo "display $display is in use"; exit 2; }
    Xvfb "$display" -nolisten tcp -screen 0 1366x768x24 >"$work/xvfb.out" 2>&1 &
  else
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1366x768x24 3>"$work/display" >"$work/xvfb.out" 2>&1 &
  fi
  pids+=($!)
  local xvfb=$!
  for _ in $(seq 100); do
    [ -z "$display" ] && [ -s "$work/display" ] && display=:$(head -n 1 "$work/display")
    [ -n "$display" ] && xdpyinfo -display "$display" >/dev/null 2>&1 && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  sleep 0.2
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "the virtual display does not start: $(tail -n 1 "$work/xvfb.out")"
    exit 2
  fi
  export DISPLAY=$display
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
  say "display $DISPLAY; screenshots and log in $shots"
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
