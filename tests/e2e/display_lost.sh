#!/usr/bin/env bash
# The X server killed under the game: in the main menu, in a mission, and
# while "quit game" saves the career, alone and with a SIGHUP at the same
# moment (as a logout brings). Each time the game ends within seconds, with
# status 1 (129 when the SIGHUP came first) and one line on standard error
# that says the display was lost (no sanitizer report, no Xlib message), and
# leaves a whole career: the old one, or the new one when a save was under
# way, and no temporary file.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

SEEDED="4 0 0 0 0 0 1 "  # not as the game writes it, so that a save shows
LOST_LINE="The display was lost: the game ends."
NO_SOUND_LINE="No sound card found: the game runs without sound."  # this machine has none
ROUNDS="menu menu+HUP mission quit-save quit-save+HUP"
# The save is held at its fsync until the test lets it go, so that the
# display goes while the save is under way however long the machine starves
# the test. The hold outlasts any test: one that fails meanwhile kills the game.
SAVE_HOLD=3600s

start_hiscore_mode() {
    press_until Down menu_at 1
    press_until Down menu_at 2
    press_until Return in_mission
}

# Holds the game at its next fsync (a career save makes two) until
# release_saves, which ends strace: its tracee then goes on.
hold_saves() {
    strace -p "$GAME_PID" -e trace=fsync -e inject=fsync:delay_enter=$SAVE_HOLD \
        -o /dev/null 2>"$WORK/strace.err" &
    STRACE_PID=$!
    until_true 30 0.1 traced || die "strace could not attach to the game: $(cat "$WORK/strace.err")"
}

release_saves() {
    kill -TERM "$STRACE_PID"
    wait "$STRACE_PID" 2>/dev/null || true
    STRACE_PID=
}

traced() {
    [ "$(awk '/^TracerPid:/ { print $2 }' "/proc/$GAME_PID/status")" != 0 ]
}

# Enter on "quit game" until the save is seen under way: a press that the
# game did not see (it reads the keys once a tick) is sent again.
quit_into_the_save() {
    local try
    for try in 1 2 3; do
        focus_window
        hold Return 0.3
        until_true 20 0.02 temp_file_left && return 0
        game_running || die "the game ended before its save was seen under way"
        note "no save under way after Return (try $try)"
    done
    die "Return on 'quit game' started no save"
}

# go_to MOMENT: from the start of the game to where the display goes.
go_to() {
    press_until Return menu_at 0
    case $1 in
    menu) ;;
    mission) start_hiscore_mode ;;
    quit-save)
        press_until Down menu_at 1
        press_until Down menu_at 2
        press_until Down menu_at 3
        hold_saves
        quit_into_the_save
        ;;
    esac
}

said_display_lost() {
    grep -q -x -F "$LOST_LINE" "$WORK/game.err"
}

# The statuses a round may end with: 1 for the lost display, 129 for a
# SIGHUP that came first. With the save held, the SIGHUP surely came before
# the game could end; in the menu the display may have been found gone first.
expected_statuses() {
    case $1 in
    quit-save+HUP) echo 129 ;;
    menu+HUP) echo 1 129 ;;
    *) echo 1 ;;
    esac
}

expect_whole_career() {
    local moment=$1 seeded_bytes
    seeded_bytes=$(cat "$WORK/kel.dat.seeded")
    if [ "$moment" = quit-save ]; then
        expect_career 4 0 0 0 0 0 1
    else
        [ "$(cat "$RUN/data/kel.dat")" = "$seeded_bytes" ] ||
            die "$moment: data/kel.dat changed to '$(od -An -c "$RUN/data/kel.dat" | tr -s ' ')'"
    fi
    ! temp_file_left || die "$moment: data/kel.dat.tmp was left"
}

make_run_dir
printf '%s' "$SEEDED" >"$WORK/kel.dat.seeded"
STRACE_PID=

for round in $ROUNDS; do
    moment=${round%+*}
    with_hup=
    [ "$moment" = "$round" ] || with_hup=1
    cp "$WORK/kel.dat.seeded" "$RUN/data/kel.dat"
    start_xvfb
    start_game
    wait_window 120
    go_to "$moment"
    lost=$(date +%s.%N)
    kill -KILL "$XVFB_PID"
    [ -z "$with_hup" ] || kill -HUP "$GAME_PID"
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
    if [ -n "$STRACE_PID" ]; then
        until_true 30 0.1 said_display_lost || die "$round: the game said nothing of the lost display while its save was held"
        release_saves
    fi
    wait_exit 30
    note "$round: status $GAME_STATUS after $(seconds_since "$lost") s"
    ends=$(expected_statuses "$round")
    [[ " $ends " == *" $GAME_STATUS "* ]] || die "$round: status $GAME_STATUS, not ${ends// / or }"
    [ "$(grep -v -x "$NO_SOUND_LINE" "$WORK/game.err")" = "$LOST_LINE" ] ||
        die "$round: standard error, not the one line '$LOST_LINE': $(head -c 2000 "$WORK/game.err")"
    expect_whole_career "$moment"
done
echo "the lost display ended the game at once each time, and the career stayed whole"
