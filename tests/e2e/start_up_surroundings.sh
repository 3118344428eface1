#!/usr/bin/env bash
# What a desktop launcher or a shared machine may start the game with:
# - standard error closed, standard output and error closed, all three
#   closed: each one closed reads and writes /dev/null while the game runs,
#   the menu shows, "quit game" saves the career and exits 0, and a SIGTERM
#   ends the game with status 143;
# - a career file data/kel.dat that is a FIFO nobody writes or reads: the
#   intro and the menu show, "quit game" says the save failed and exits 0,
#   the FIFO stays, and a SIGTERM ends the game with 143;
# - a file-size limit of 0 (ulimit -f 0): "quit game" says the save failed
#   and exits 0, and the career file keeps its bytes, with no temporary file.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

SEEDED="4 0 0 0 0 0 1 "  # not as the game writes it, so that a save shows
SAVE_FAILED="Could not save the career in data/kel.dat:"

to_quit_game() {
    press_until Return menu_at 0
    press_until Down menu_at 1
    press_until Down menu_at 2
    press_until Down menu_at 3
}

# ended_by_term WHAT: a SIGTERM in the main menu ends the game with 143.
ended_by_term() {
    press_until Return menu_at 0
    kill -TERM "$GAME_PID"
    wait_exit 30
    [ "$GAME_STATUS" -eq 143 ] || die "$1: status $GAME_STATUS after SIGTERM, not 143"
}

seed_career() {
    rm -f "$RUN/data/kel.dat"
    printf '%s' "$SEEDED" >"$RUN/data/kel.dat"
}

no_temp_file() {
    ! temp_file_left || die "$1: data/kel.dat.tmp was left"
}

# start_closing FD...: the game with those standard streams closed.
start_closing() {
    local closing="" fd
    for fd in "$@"; do
        closing+=" $fd>&-"
    done
    start_game bash -c "exec$closing \"\$@\"" closer
}

# The X connection must not have taken a closed stream's descriptor.
expect_on_dev_null() {
    local what=$1 fd to
    shift
    for fd in "$@"; do
        to=$(readlink "/proc/$GAME_PID/fd/$fd" || true)
        [ "$to" = /dev/null ] || die "$what: descriptor $fd of the running game is '$to', not /dev/null"
    done
}

closed_streams() {
    local what="closed $*" fds=$*
    seed_career
    start_closing "$@"
    wait_window 120
    expect_on_dev_null "$what" "$@"
    to_quit_game
    keep "menu-closed-${fds// /-}"
    quit_from_menu
    expect_career 4 0 0 0 0 0 1
    start_closing "$@"
    wait_window 120
    ended_by_term "$what"
    note "$what: the menu, quit with the career saved, SIGTERM with 143"
}

fifo_career() {
    rm -f "$RUN/data/kel.dat"
    mkfifo "$RUN/data/kel.dat"
    start_game
    wait_window 120
    to_quit_game
    keep menu-fifo-career
    quit_from_menu
    [ -p "$RUN/data/kel.dat" ] || die "FIFO career: data/kel.dat is no longer a FIFO"
    grep -Fxq "$SAVE_FAILED No such device or address" "$WORK/game.err" ||
        die "FIFO career: the failed save was not told: $(head -c 2000 "$WORK/game.err")"
    no_temp_file "FIFO career"
    start_game
    wait_window 120
    ended_by_term "FIFO career"
    [ -p "$RUN/data/kel.dat" ] || die "FIFO career: data/kel.dat is no longer a FIFO after SIGTERM"
    note "FIFO career: the menu, quit with the save refused, SIGTERM with 143"
}

# Standard error goes through a FIFO to a file outside the limit: a file
# of the game's own would be cut off by it.
file_size_limit() {
    local told=$WORK/limit.fifo reader
    seed_career
    mkfifo "$told"
    cat "$told" >"$WORK/limit.err" &
    reader=$!
    start_game bash -c 'ulimit -f 0 && exec 2>"$0" "$@"' "$told"
    wait_window 120
    to_quit_game
    quit_from_menu
    wait "$reader"
    grep -Fxq "$SAVE_FAILED File too large" "$WORK/limit.err" ||
        die "file-size limit: the failed save was not told: $(head -c 2000 "$WORK/limit.err")"
    [ "$(cat "$RUN/data/kel.dat")" = "$SEEDED" ] ||
        die "file-size limit: data/kel.dat changed to '$(od -An -c "$RUN/data/kel.dat" | tr -s ' ')'"
    no_temp_file "file-size limit"
    note "file-size limit: quit with the save refused and the career kept"
}

start_xvfb
make_run_dir
closed_streams 2
closed_streams 1 2
closed_streams 0 1 2
fifo_career
file_size_limit
echo "closed streams, a FIFO career and a file-size limit each left the game playable and its career whole"
