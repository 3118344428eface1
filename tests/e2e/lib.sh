# Shared by the end-to-end tests: a private X server, a private copy of the
# run directory, the game started in it, keys sent to its window and
# screenshots of its 800 x 600 area looked at with e2e_probe.
#
# The machine may be heavily loaded, so nothing here waits a fixed time and
# then looks: the tests wait for what they check (a window, a screen, a tick
# of the game read off the scrolling picture) with generous deadlines, and
# time is only compared with ticks through the stamps taken around each
# screenshot.
#
# E2E_SLOW=SECONDS makes the test side slow on purpose: a random pause of up
# to that long before each screenshot and after each key event. A check that
# counts on the test being quick (or on the game being slow) then fails on
# every machine, not only on a loaded or an idle one.
#
# A test script calls e2e_init with the arguments CTest gives it:
#   RUN_DIR (holds zorvath, allegro.cfg and data/), PROBE (e2e_probe), SHOTS_DIR.

set -euo pipefail

# Screen colours of the game, as red green blue.
GOLD="232 202 30"
WHITE="255 255 255"
RED="200 0 0"
GREY="55 55 55"

e2e_init() {
    RUN_DIR=$1
    PROBE=$2
    TEST_NAME=$(basename "$0" .sh)
    SHOTS=$3/$TEST_NAME
    GAME=$RUN_DIR/zorvath
    [ -x "$GAME" ] || die "no game binary at $GAME"
    [ -d "$RUN_DIR/data" ] || die "no data directory at $RUN_DIR/data"
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/zorvath-e2e.XXXXXX")
    rm -rf "$SHOTS"
    mkdir -p "$SHOTS" "$WORK/nobin"
    XVFB_PID=
    GAME_PID=
    trap e2e_cleanup EXIT
    trap 'die "stopped by a signal or the time limit"' INT TERM
    T0=$(date +%s.%N)
    # CTest gives the time limit, short of its own TIMEOUT: the watchdog ends
    # the test, with its cleanup and the log of where it was, before CTest
    # would kill it outright and leave the game and the X server running.
    # Run by hand, a test has no limit.
    WATCHDOG_PID=
    if [ -n "${E2E_TIME_LIMIT:-}" ]; then
        (
            trap 'kill "$nap" 2>/dev/null; exit 0' TERM
            sleep "$E2E_TIME_LIMIT" &
            nap=$!
            wait "$nap" && kill -TERM $$
        ) 2>/dev/null &
        WATCHDOG_PID=$!
    fi
}

e2e_cleanup() {
    local status=$?
    [ -z "$WATCHDOG_PID" ] || kill "$WATCHDOG_PID" 2>/dev/null || true
    stop_game
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
    if [ -f "$WORK/game.out" ]; then
        cp "$WORK/game.out" "$SHOTS/game.out"
        cp "$WORK/game.err" "$SHOTS/game.err"
    fi
    if [ "$status" -ne 0 ] && [ -f "$WORK/game.out" ]; then
        echo "--- game stdout" >&2
        tail -n 40 "$WORK/game.out" >&2 || true
        echo "--- game stderr" >&2
        tail -n 40 "$WORK/game.err" >&2 || true
    fi
    rm -rf "$WORK"
    exit "$status"
}

# Both go to the test's output and to SHOTS/log.txt, beside its screenshots.
die() {
    local message="FAIL [$(elapsed)s]: $*"
    echo "$message" >&2
    if [ -d "${SHOTS:-}" ]; then
        echo "$message" >>"$SHOTS/log.txt"
        # The last screenshot shows where the test was.
        if [ -f "${SHOT:-}" ]; then convert "$SHOT" "$SHOTS/failed-last-shot.png" 2>/dev/null || true; fi
        # A test may keep more of what it saw (once: it may fail itself).
        if declare -F on_failure >/dev/null && [ -z "${FAILING:-}" ]; then
            FAILING=1
            on_failure || true
        fi
    fi
    exit 1
}

note() {
    echo "[$(elapsed)s] $*" | tee -a "$SHOTS/log.txt"
}

elapsed() {
    local now
    now=$(date +%s.%N)
    awk -v a="${T0:-$now}" -v b="$now" 'BEGIN { printf "%.1f", b - a }'
}

# Seconds since the given date +%s.%N stamp.
seconds_since() {
    local now
    now=$(date +%s.%N)
    awk -v a="$1" -v b="$now" 'BEGIN { printf "%.2f", b - a }'
}

# expect "description" test-command...: a named check.
expect() {
    local what=$1
    shift
    "$@" || die "$what"
}

start_xvfb() {
    local fdfile=$WORK/display
    # A number left by a server started before must not be taken for this
    # one's: the redirection below empties the file only once Xvfb is forked.
    rm -f "$fdfile"
    # No autorepeat: on a loaded machine a hold may last longer than the
    # repeat delay, and a repeated press would act twice in the menus.
    Xvfb -displayfd 3 -screen 0 1024x768x16 -nolisten tcp -noreset -r 3>"$fdfile" 2>"$WORK/xvfb.err" &
    XVFB_PID=$!
    local _
    local deadline=$(( $(date +%s) + 60 ))
    until [ -s "$fdfile" ] || [ "$(date +%s)" -ge "$deadline" ]; do
        sleep 0.05
    done
    [ -s "$fdfile" ] || die "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$fdfile")"
}

# A private run directory: the built data and allegro.cfg, copied so that a
# test may remove or spoil files and the career file is its own.
make_run_dir() {
    RUN=$WORK/run
    mkdir -p "$RUN"
    cp -r "$RUN_DIR/data" "$RUN/data"
    rm -f "$RUN/data/kel.dat"
    if [ -f "$RUN_DIR/allegro.cfg" ]; then
        cp "$RUN_DIR/allegro.cfg" "$RUN/"
    fi
}

# start_game [wrapper...]: starts the game in the run directory, in the
# background. It runs with no xmessage on the PATH, so a start-up message goes
# to standard output; Allegro and X keep memory until exit, so no leak check.
start_game() {
    (cd "$RUN" && exec "$@" env PATH="$WORK/nobin" ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}" "$GAME") \
        >"$WORK/game.out" 2>"$WORK/game.err" &
    GAME_PID=$!
    GAME_STARTED=$(date +%s.%N)
}

game_running() {
    [ -n "$GAME_PID" ] && kill -0 "$GAME_PID" 2>/dev/null
}

stop_game() {
    if game_running; then
        kill "$GAME_PID" 2>/dev/null || true
        local deadline=$(( $(date +%s) + 10 ))
        while game_running && [ "$(date +%s)" -lt "$deadline" ]; do
            sleep 0.1
        done
        kill -9 "$GAME_PID" 2>/dev/null || true
    fi
    if [ -n "$GAME_PID" ]; then
        wait "$GAME_PID" 2>/dev/null || true
    fi
    GAME_PID=
}

game_ended() {
    ! game_running
}

# wait_exit SECONDS: waits for the game to end and sets GAME_STATUS.
wait_exit() {
    until_true "$1" 0.1 game_ended || die "the game did not exit within $1 s"
    reap_game
}

# press_until_exit KEY SECONDS: presses KEY until the game ends, within
# SECONDS, and sets GAME_STATUS. The game reads the keys once a tick, so a
# press during a stall is lost and is sent again; a press that comes while
# the game is ending changes nothing.
press_until_exit() {
    local key=$1 deadline=$(( $(date +%s) + $2 ))
    while :; do
        focus_window
        hold "$key" 0.3
        until_true "$EXIT_PRESS_WAIT" 0.1 game_ended && break
        [ "$(date +%s)" -lt "$deadline" ] || die "pressing $key did not end the game within $2 s"
        note "the game still runs after $key: again"
    done
    reap_game
}
EXIT_PRESS_WAIT=5  # seconds a press may take to end the game before it is sent again

reap_game() {
    GAME_STATUS=0
    wait "$GAME_PID" || GAME_STATUS=$?
    GAME_PID=
}

# wait_window SECONDS: waits until the game shows its 800 x 600 area (in
# fullscreen mode a child of a root-sized window, in windowed mode the window
# with the class "allegro" itself), focuses it and notes where the area lies
# on the root window (OX, OY).
wait_window() {
    local deadline=$(( $(date +%s) + $1 )) area= before=
    # The same place twice running: a window may show before it is moved
    # to where it stays.
    while [ -z "$area" ] || [ "$area" != "$before" ]; do
        game_running || die "the game ended before its window opened"
        [ "$(date +%s)" -lt "$deadline" ] || die "no 800x600 game area within $1 s"
        sleep 0.2
        before=$area
        # No server yet (or no more) is no window yet: the checks above say why.
        area=$(xwininfo -root -tree 2>/dev/null | awk '$0 ~ / 800x600\+-?[0-9]+\+-?[0-9]+ / { print $1, $NF; exit }') || area=
    done
    WINDOW=${area%% *}
    local at=${area#* }
    at=${at#+}
    OX=${at%%+*}
    OY=${at#*+}
    focus_window
    note "game area: window $WINDOW at +$OX+$OY"
}

focus_window() {
    xdotool mousemove $((OX + 400)) $((OY + 300)) 2>/dev/null || true
    xdotool windowfocus "$WINDOW" 2>/dev/null || true
}

# hold KEY [SECONDS]: presses a key long enough for a once-per-tick poll to see it.
hold() {
    key_down "$1"
    sleep "${2:-0.15}"
    key_up "$1"
}

# key_down / key_up KEY...: the keys went down by KEY_DOWN_AT, up by RELEASED_AT.
key_down() {
    xdotool keydown "$@"
    KEY_DOWN_AT=$(date +%s.%N)
    tester_pause
}

key_up() {
    xdotool keyup "$@"
    RELEASED_AT=$(date +%s.%N)
    tester_pause
}

# A random pause of up to E2E_SLOW seconds, when that is set.
tester_pause() {
    [ -n "${E2E_SLOW:-}" ] || return 0
    sleep "$(awk -v most="$E2E_SLOW" -v r="$RANDOM" 'BEGIN { printf "%.3f", most * r / 32767 }')"
}

# peek: a screenshot of the game area into SHOT (a BMP file, which e2e_probe
# reads). The screen was grabbed between SHOT_TIME and SHOT_DONE. The shot
# before, which this shell took, goes: a shot still needed is kept with
# saved_shot.
peek() {
    tester_pause
    game_running || die "the game ended before a screenshot"
    # Named by the shell too: a check run in a subshell counts on its own.
    local own=$WORK/peek-$BASHPID-
    [[ ${LAST_PEEK:-} != "$own"* ]] || rm -f "$LAST_PEEK"
    SHOT=$own$((++PEEKS)).bmp
    LAST_PEEK=$SHOT
    read -r SHOT_TIME SHOT_DONE < <(probe grab "$SHOT" "$OX" "$OY") && [ -n "$SHOT_DONE" ] ||
        die "could not take a screenshot"
}
PEEKS=0

# keep NAME: keeps the last screenshot as SHOTS/NAME.png.
keep() {
    convert "$SHOT" "$SHOTS/$1.png"
}

# shot NAME: a screenshot, kept as SHOTS/NAME.png.
shot() {
    peek
    keep "$1"
}

probe() {
    ASAN_OPTIONS=detect_leaks=0 "$PROBE" "$@"
}

# count_colour SHOT X Y W H "R G B"
count_colour() {
    local shot=$1 x=$2 y=$3 w=$4 h=$5
    # shellcheck disable=SC2086
    probe count "$shot" "$x" "$y" "$w" "$h" $6
}

# The menu item the red marker stands beside, or -1 when there is no marker.
marker_item() {
    local shot=$1 item
    for item in 0 1 2 3; do
        if [ "$(count_colour "$shot" 28 $((200 + 50 * item)) 30 25 "$RED")" -ge 10 ]; then
            echo "$item"
            return
        fi
    done
    echo -1
}

# Sightings of the player ship (any player state): lines 'state x y'.
find_player() {
    probe find "$1" "$RUN/data/player.dat" 0 11
}

# Sightings of weapon 1's shots (main.dat object 3) in flight, above the
# ship's line (the weapon icon of the status panel shows the same picture).
player_shots() {
    probe find "$1" "$RUN/data/main.dat" 3 3 | awk 'NF == 3 && $3 < 500'
}

# Sightings of enemies (main.dat objects 7 to 11): lines 'object x y'.
find_enemies() {
    probe find "$1" "$RUN/data/main.dat" 7 11
}

# until_true SECONDS STEP command...: retries a check until it holds.
until_true() {
    local deadline=$(( $(date +%s) + $1 )) step=$2
    shift 2
    until "$@"; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep "$step"
    done
}

# press_until KEY CHECK...: presses KEY and waits for CHECK to hold; a press
# that the game did not see (it polls the keys once a tick) is sent again.
# The wait is long, since a second press that the game does see (a second
# Down, Enter or Escape) would act twice; the key was released at RELEASED_AT.
press_until() {
    local key=$1 try
    shift
    for try in 1 2 3; do
        focus_window
        hold "$key" 0.3
        if until_true 30 0.2 "$@"; then
            return 0
        fi
        note "no sign of '$*' after $key (try $try)"
    done
    die "pressing $key did not lead to '$*'"
}

# State checks on a fresh screenshot.
menu_at() {
    peek
    [ "$(marker_item "$SHOT")" = "$1" ]
}

# The briefing: the white mission title at (50, 50) on the glyph grid, no marker.
in_briefing() {
    peek
    [ "$(marker_item "$SHOT")" = -1 ] &&
        [ "$(count_colour "$SHOT" 50 50 400 25 "$WHITE")" -ge 20 ] &&
        [ "$(count_colour "$SHOT" 0 0 800 600 "$GREY")" -ge 1000 ]
}

# A mission: the player ship is on the screen.
in_mission() {
    peek
    [ -n "$(find_player "$SHOT")" ]
}

# A mission just started, in a quick look, so that its first shots come
# early: the level ship at its start, (350, 500).
ship_at_start() {
    local matched visible
    peek
    read -r matched visible < <(probe at "$SHOT" "$RUN/data/player.dat" 0 350 500)
    [ "$visible" -gt 0 ] && [ $((matched * 100)) -ge $((visible * 85)) ]
}

# The "game over" screen in SHOT: its white title, and no ship.
game_over_shows() {
    [ "$(count_colour "$SHOT" 200 240 400 90 "$WHITE")" -ge 200 ] && [ -z "$(find_player "$SHOT")" ]
}

# The menu item "quit game" ends the game: status 0.
quit_from_menu() {
    press_until_exit Return 30
    [ "$GAME_STATUS" -eq 0 ] || die "the game exited with status $GAME_STATUS after 'quit game'"
}

# A save's temporary file (or a link of that name) is in data/.
temp_file_left() {
    [ -e "$RUN/data/kel.dat.tmp" ] || [ -L "$RUN/data/kel.dat.tmp" ]
}

# The career file holds the seven values given, one per line, no newline after the last.
expect_career() {
    local file=$RUN/data/kel.dat expected
    [ -f "$file" ] || die "no career file data/kel.dat"
    expected=$(printf '%s\n' "$@")
    [ "$(cat "$file")" = "$expected" ] && [ "$(tail -c 1 "$file" | od -An -c | tr -d ' ')" != '\n' ] ||
        die "data/kel.dat holds '$(od -An -c "$file" | tr -s ' ')', not the seven values $*"
    note "data/kel.dat: $(tr '\n' ' ' <"$file")"
}

# Following the game's ticks. The intro's scrolling layer and a mission's
# background move down a pixel a tick, so a screenshot shows the tick modulo
# 600. tick_origin TIME starts following a run whose tick 0 came at about
# TIME: the first reading is unwrapped with the wall clock, which only has to
# be right within five seconds, and every later one counts on from the
# reading before it. So the ticks are read, not assumed to pass at 60 a
# second. Between two readings the game ran somewhere between its slow-motion
# rate and its normal rate, so readings up to about fifteen seconds apart (on
# a machine that starves the test) are unwrapped with the wall clock too.
# Every reading since the origin is kept in READINGS as "tick time done".
tick_origin() {
    TICK_ORIGIN=$1
    TICK= TICK_SCROLL= TICK_SEEN_AT=
    READINGS=()
}
NORMAL_RATE=60
SLOW_RATE=30
# main.dat's full-screen picture that moves down a pixel a tick: the
# background of mission index 0, which the hiscore mode shows, and the
# intro's scrolling layer.
BACKGROUND=15
ENEMY_WAIT=300  # ticks of a mission before its enemies first move
# Ticks by which the frame on the screen may lag the tick that is due, in
# the unwrapping of readings far apart: the game may be starved for a while.
UNWRAP_LAG=60

# read_tick PICTURE: the tick shown in SHOT, into TICK, where object PICTURE
# of main.dat is the full-screen scrolling picture; fails (leaving TICK as it
# was) when the picture does not show: covered, or caught while a frame was
# being put on the screen.
read_tick() {
    local scroll matched visible
    read -r scroll matched visible < <(probe tile "$SHOT" "$(layer_picture "$1")" "$1")
    count_tick "$scroll" "$matched" "$visible"
}

# layer_picture N: main.dat's object N on its own, made once: a reading
# loads it far quicker than the whole data file.
layer_picture() {
    local file=$WORK/layer-$1.bmp
    [ -f "$file" ] || probe picture "$RUN/data/main.dat" "$1" "$file" || die "cannot take picture $1 out of main.dat"
    echo "$file"
}

# count_tick SCROLL MATCHED VISIBLE: the tick of the shot in SHOT from its
# scroll position, counted on from the reading before: the fewest whole
# turns of 600 that the slow-motion rate needs in the time between them.
count_tick() {
    local scroll=$1 matched=$2 visible=$3 passed
    TILE_MATCH="$matched of $visible"
    [ "${visible:-0}" -gt 0 ] && [ $((matched * 100)) -ge $((visible * 60)) ] || return 1
    if [ -z "$TICK" ]; then
        TICK=$(awk -v s="$scroll" -v a="$TICK_ORIGIN" -v b="$SHOT_TIME" -v rate="$NORMAL_RATE" 'BEGIN {
            g = (b - a) * rate; k = int((g - s) / 600 + (g >= s ? 0.5 : -0.5)); if (k < 0) k = 0; print s + 600 * k }')
    else
        passed=$(awk -v d=$(((scroll - TICK_SCROLL + 600) % 600)) -v a="$TICK_SEEN_AT" -v b="$SHOT_TIME" \
            -v slow="$SLOW_RATE" -v normal="$NORMAL_RATE" -v lag="$UNWRAP_LAG" 'BEGIN {
            fewest = (b - a) * slow - lag; most = (b - a) * normal + lag
            while (d < fewest) d += 600
            print (d + 600 <= most ? -1 : d) }')
        [ "$passed" -ge 0 ] ||
            die "two readings of the ticks $(awk -v a="$TICK_SEEN_AT" -v b="$SHOT_TIME" 'BEGIN { printf "%.1f", b - a }') s apart: the count is lost"
        TICK=$((TICK + passed))
    fi
    TICK_SCROLL=$scroll
    TICK_SEEN_AT=$SHOT_TIME
    READINGS+=("$(stamp)")
}

# peek_tick PICTURE WHAT: a screenshot that shows the scrolling picture, and
# its tick; a shot that does not show it is taken again a few times.
peek_tick() {
    local try
    for try in 1 2 3 4 5; do
        peek
        read_tick "$1" && return 0
    done
    keep "unreadable-$2"
    die "$2: the scrolling picture does not show ($TILE_MATCH pixels) in five shots (the last kept as unreadable-$2.png)"
}

# wait_tick PICTURE T WHAT: screenshots until one shows tick T or later (it
# is left in SHOT and TICK). From each reading it sleeps until T is due, less
# the time the look itself took, so that the next shot comes soon after T;
# far from T it looks again every few seconds to keep following the count.
wait_tick() {
    local picture=$1 target=$2 what=$3 nap
    while :; do
        peek_tick "$picture" "$what"
        [ "$TICK" -lt "$target" ] || return 0
        nap=$(awk -v t="$TICK" -v want="$target" -v since="$(seconds_since "$SHOT_TIME")" -v rate="$NORMAL_RATE" 'BEGIN {
            w = (want - t) / rate - since; if (w > 5) w = 3; print (w > 0 ? w : 0) }')
        sleep "$nap"
    done
}

# Stamps of the last reading: tick, grabbed after, grabbed before.
stamp() {
    echo "$TICK $SHOT_TIME $SHOT_DONE"
}

# least_lagging FROM TO: of the READINGS taken between the two times, the
# one whose tick stands furthest ahead of the clock at the normal rate. A
# frame only ever lags its tick, by as much as the machine keeps the game
# waiting, so that reading lags least. Prints its stamps, or nothing.
least_lagging() {
    printf '%s\n' "${READINGS[@]}" | awk -v from="$1" -v to="$2" -v rate="$NORMAL_RATE" '
        $2 >= from && $2 <= to && (!n++ || $1 - rate * $2 > best) { best = $1 - rate * $2; pick = $0 }
        END { if (n) print pick }'
}

# rate_known WHAT [LAST_TICK]: bounds on the rate of the READINGS' ticks
# (up to LAST_TICK), RATE_LO to RATE_HI ticks a second over RATE_SPAN
# seconds, taken from the least lagging reading of the first second to that
# of the last second. The screens were grabbed somewhere within their
# stamps, and a frame may lag its tick by up to RATE_SLACK ticks. So over a
# span of T seconds between the middles of the two readings' stamps, which
# are U seconds wide together, ticks at rate R give bounds
# T (R U + 2 RATE_SLACK) / (T^2 - U^2 / 4) apart. Fails when the span is
# shorter than RATE_LEAST_SPAN, the span at which they would be as far apart
# as NORMAL_RATE and FAST_RATE: too short to tell one rate from the other.
rate_known() {
    local what=$1 last_tick=${2:-} first last mid from to bounds
    RATE_LO=- RATE_HI=- RATE_SPAN=0 RATE_LEAST_SPAN=-
    [ "${#READINGS[@]}" -ge 2 ] || return 1
    read -r _ first _ <<<"${READINGS[0]}"
    read -r _ last _ < <(printf '%s\n' "${READINGS[@]}" | awk -v until="$last_tick" 'until == "" || $1 <= until' | tail -n 1)
    mid=$(awk -v a="$first" -v b="$last" 'BEGIN { printf "%.6f", (a + b) / 2 }')
    from=$(least_lagging "$first" "$(awk -v a="$first" -v m="$mid" -v edge="$RATE_EDGE" 'BEGIN { printf "%.6f", (a + edge < m ? a + edge : m) }')")
    to=$(least_lagging "$(awk -v b="$last" -v m="$mid" -v edge="$RATE_EDGE" 'BEGIN { printf "%.6f", (b - edge > m ? b - edge : m) }')" "$last")
    [ -n "$from" ] && [ -n "$to" ] && [ "$from" != "$to" ] || return 1
    bounds=$(awk -v a="$from" -v b="$to" -v slack="$RATE_SLACK" -v apart=$((FAST_RATE - NORMAL_RATE)) 'BEGIN {
        split(a, p, " "); split(b, q, " ")
        n = q[1] - p[1]; longest = q[3] - p[2]; shortest = q[2] - p[3]
        span = (longest + shortest) / 2; u = longest - shortest
        lo = (n - slack) / longest; hi = shortest > 0 ? (n + slack) / shortest : 9999
        w = n / span * u + 2 * slack
        least = (w + sqrt(w * w + apart * apart * u * u)) / (2 * apart)
        printf "%.1f %.1f %.2f %.2f %d", lo, (hi > 9999 ? 9999 : hi), span, least, (span >= least) }')
    read -r RATE_LO RATE_HI RATE_SPAN RATE_LEAST_SPAN bounds <<<"$bounds"
    [ "$bounds" = 1 ]
}
FAST_RATE=66  # ticks a second that a rate check must tell from NORMAL_RATE
RATE_EDGE=1   # seconds at either end of the readings in which the least lagging one is sought
RATE_SLACK=3  # ticks that even the least lagging frame may lag

# expect_rate WHAT [LAST_TICK]: the ticks of the READINGS (up to LAST_TICK)
# came at NORMAL_RATE: it lies within the bounds of rate_known, which lie
# closer together than NORMAL_RATE and FAST_RATE.
expect_rate() {
    rate_known "$@" ||
        die "$1: the readings span $RATE_SPAN s, too short to tell $NORMAL_RATE ticks a second from $FAST_RATE (that takes $RATE_LEAST_SPAN s with their stamps)"
    awk -v lo="$RATE_LO" -v hi="$RATE_HI" -v rate="$NORMAL_RATE" 'BEGIN { exit !(lo <= rate && rate <= hi) }' ||
        die "$1 ran $RATE_LO to $RATE_HI ticks a second over $RATE_SPAN s, not $NORMAL_RATE"
}

# follow_tick PICTURE SECONDS: readings of the tick one after the other for
# SECONDS, so that a rate taken from that end of the READINGS has one that
# lags little; it stops at a shot that does not show the picture.
follow_tick() {
    local since
    since=$(date +%s.%N)
    while awk -v t="$(seconds_since "$since")" -v s="$2" 'BEGIN { exit !(t < s) }'; do
        peek_tick_once "$1" || return 0
    done
}

# peek_mission_tick PICTURE: a shot of the mission, and its tick; fails when
# the "game over" screen shows instead, the enemies having won already.
peek_mission_tick() {
    local deadline=$(( $(date +%s) + 30 ))
    until peek_tick_once "$1"; do
        ! game_over_shows || return 1
        [ "$(date +%s)" -lt "$deadline" ] || die "the mission's background did not show for 30 s ($TILE_MATCH pixels)"
    done
}

# peek_tick_once PICTURE: one screenshot, and its tick if the picture shows.
peek_tick_once() {
    peek
    read_tick "$1"
}

# saved_shot / recall_shot "SAVED": a screenshot and its stamps, to be read
# later; the shot is kept under a name of its own, which the next screenshot
# does not remove. forget_shot "SAVED" removes it once it is no longer needed.
saved_shot() {
    local kept=${SHOT%.bmp}-saved.bmp
    ln -f "$SHOT" "$kept"
    echo "$kept $SHOT_TIME $SHOT_DONE"
}

recall_shot() {
    read -r SHOT SHOT_TIME SHOT_DONE <<<"$1"
}

forget_shot() {
    rm -f "${1%% *}"
}
