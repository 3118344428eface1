#!/usr/bin/env bash
# The signals that ask the game to end, sent from outside at random moments:
# in the intro, the main menu, a briefing, a mission (after tick 300, with
# enemies about and the ship firing) and the "game over" screen. Each time
# the game ends by that very signal (status 128 + n, never 134 or 139)
# within seconds, says nothing on standard error (no sanitizer report, not
# Allegro's "Shutting down" line), leaves data/kel.dat byte for byte as it
# was and no data/kel.dat.tmp, and leaves the X server as it found it: the
# screen's size and mode, the keyboard and pointer settings, no window.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

# The career: not as the game writes it, so that any save shows, with a
# hiscore-mode best that no run here comes near (a kill is worth 12 points
# at most), so that a run lost by its health before the signal saves
# nothing either.
SEEDED="1000000 0 0 0 0 0 1 "
# SIGQUIT dumps core by default: none of a game that ended as asked.
ulimit -c 0

# The rounds, as moment:signal; each signal comes at most moments.
ROUNDS="intro:INT menu:TERM briefing:QUIT mission:INT game-over:TERM
intro:QUIT menu:INT mission:TERM briefing:HUP
intro:TERM mission:QUIT game-over:INT menu:QUIT"

# Everything of the server's state the game could change and a client's
# exit would not undo by itself, and its windows.
x_state() {
    xdpyinfo | grep -E '^  (dimensions|resolution|depth of root window):'
    xrandr -q | grep -E '^Screen|\*'
    xset q
}

windows() {
    xwininfo -root -children | grep -E '^ +0x' || true
}

no_window_left() {
    [ "$(windows)" = "$WINDOWS_BEFORE" ]
}

# A random pause of up to $1 tenths of a second, so that the signal falls
# anywhere in what the screen draws.
random_pause() {
    local tenths=$((RANDOM % ($1 + 1)))
    sleep "$((tenths / 10)).$((tenths % 10))"
}

game_over_shown() {
    peek
    game_over_shows
}

# enemies_after TICK: shots of the mission until one after TICK shows
# enemies; fails when the enemies win first.
enemies_after() {
    until [ "${TICK:-0}" -gt "$1" ] && [ -n "$(find_enemies "$SHOT")" ]; do
        peek_mission_tick "$BACKGROUND" || return 1
    done
}

start_hiscore_mode() {
    press_until Return menu_at 0
    press_until Down menu_at 1
    press_until Down menu_at 2
    press_until Return in_mission
    tick_origin "$RELEASED_AT"
}

# go_to MOMENT: from the start of the game to where the signal falls.
go_to() {
    case $1 in
    intro)
        random_pause 30
        ;;
    menu)
        press_until Return menu_at 0
        random_pause 10
        ;;
    briefing)
        press_until Return menu_at 0
        press_until Down menu_at 1
        press_until Return in_briefing
        random_pause 10
        ;;
    mission)
        start_hiscore_mode
        key_down s
        until enemies_after $((ENEMY_WAIT + RANDOM % NORMAL_RATE)); do
            key_up s
            note "the enemies won before a shot showed them: the hiscore mode again"
            press_until Escape menu_at 2
            press_until Return in_mission
            tick_origin "$RELEASED_AT"
            key_down s
        done
        ;;
    game-over)
        start_hiscore_mode
        until_true 120 0.5 game_over_shown || die "the enemies did not win the mission within 120 s"
        random_pause 10
        ;;
    esac
}

start_xvfb
make_run_dir
X_BEFORE=$(x_state)
WINDOWS_BEFORE=$(windows)
printf '%s' "$SEEDED" >"$RUN/data/kel.dat"
cp "$RUN/data/kel.dat" "$WORK/kel.dat.seeded"

for round in $ROUNDS; do
    moment=${round%:*} signal=${round#*:}
    number=$(kill -l "$signal")
    # Started as from a terminal: a script's background job would have
    # SIGINT and SIGQUIT ignored, and the game keeps ignored signals ignored.
    start_game env --default-signal=INT,QUIT
    wait_window 120
    go_to "$moment"
    sent=$(date +%s.%N)
    kill -s "$signal" "$GAME_PID"
    wait_exit 30
    key_up s
    note "$moment, SIG$signal: status $GAME_STATUS after $(seconds_since "$sent") s"
    [ "$GAME_STATUS" -eq $((128 + number)) ] ||
        die "$moment, SIG$signal: exit status $GAME_STATUS, not $((128 + number))"
    ! grep -E 'Sanitizer|runtime error|Shutting down Allegro' "$WORK/game.err" ||
        die "$moment, SIG$signal: standard error: $(head -c 2000 "$WORK/game.err")"
    cmp -s "$RUN/data/kel.dat" "$WORK/kel.dat.seeded" ||
        die "$moment, SIG$signal: data/kel.dat changed to '$(od -An -c "$RUN/data/kel.dat" | tr -s ' ')'"
    ! temp_file_left || die "$moment, SIG$signal: data/kel.dat.tmp was left"
    until_true 10 0.1 no_window_left || die "$moment, SIG$signal: windows left: $(windows)"
    [ "$(x_state)" = "$X_BEFORE" ] ||
        die "$moment, SIG$signal: the X server's state changed: $(diff <(echo "$X_BEFORE") <(x_state) | tr '\n' ' ')"
done
echo "each signal ended the game by itself, leaving the career and the X server as they were"
