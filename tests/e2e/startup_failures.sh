#!/usr/bin/env bash
# The game started with one of its data files or fonts missing or spoilt:
# it shows the start-up message for that failure, exits with status 1, and
# has opened exactly the files it gets to before the failure is found (all
# four data files are loaded before they are tested, both fonts before they
# are tested, and no font after a data-file failure). Every open is seen
# with strace. A back buffer or menu backdrop that cannot be made is the
# buffer failure, before any data file is opened: the library given as the
# fourth argument, preloaded, makes one bitmap fail.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
SHIM=$4

DATA_MESSAGE="Oh dear. You ruined the datafiles."
FONT_MESSAGE="<_< What happened to the fonts, honey?"
BUFFER_MESSAGE="Could not create buffer - check your stuff"
FILES="main.dat player.dat exp.dat music.dat QUARVEN.TTF tessarim.ttf kel.dat"

# What the trace says of data/NAME: "ok" (opened), "failed" (tried, not
# there) or "no" (never tried).
opened() {
    local name=$1 trace=$2
    if grep -E "\"([^\"]*/)?data/$name\"" "$trace" | grep -Eq '\) = [0-9]+$'; then
        echo ok
    elif grep -Eq "\"([^\"]*/)?data/$name\"" "$trace"; then
        echo failed
    else
        echo no
    fi
}

# run_case NAME "MESSAGE" "EXPECTED OPENS" SPOIL-COMMAND...: EXPECTED OPENS
# gives, for each of FILES in order, ok, failed or no.
run_case() {
    local name=$1 message=$2 expected=$3
    shift 3
    make_run_dir
    (cd "$RUN/data" && "$@")
    # One trace file per thread, so no call is split across lines.
    start_game timeout 120 strace -ff -qq -o "$WORK/trace" -e trace=openat,open "${GAME_ENV[@]}"
    wait_exit 150
    cat "$WORK"/trace.* >"$SHOTS/$name.trace"
    rm -f "$WORK"/trace.*
    cp "$WORK/game.out" "$SHOTS/$name.stdout"
    [ "$GAME_STATUS" -eq 1 ] || die "$name: exit status $GAME_STATUS, not 1"
    if grep -q "Sanitizer" "$WORK/game.err"; then
        die "$name: the sanitizer reported a fault"
    fi
    local lines
    lines=$(grep -c . "$WORK/game.out" || true)
    grep -Fxq -- "$message" "$WORK/game.out" && [ "$lines" -eq 1 ] ||
        die "$name: the message is not '$message' alone"
    local seen="" file
    for file in $FILES; do
        seen="$seen $(opened "$file" "$SHOTS/$name.trace")"
    done
    seen=${seen# }
    [ "$seen" = "$expected" ] ||
        die "$name: opened [$FILES] = [$seen], expected [$expected]"
    note "$name: status 1, '$message', opened [$seen]"
    rm -rf "$RUN"
}

GAME_ENV=()

# bitmap_case NAME N: the Nth bitmap the game asks for is not made. The
# sanitizer's runtime is then not the first library loaded, which it allows.
bitmap_case() {
    GAME_ENV=(env LD_PRELOAD="$SHIM" KEL_FAIL_CREATE_BITMAP="$2")
    ASAN_OPTIONS=verify_asan_link_order=0 run_case "$1" "$BUFFER_MESSAGE" "no no no no no no no" true
    GAME_ENV=()
}

truncate_half() {
    local size
    size=$(stat -c %s "$1")
    truncate -s $((size / 2)) "$1"
}

start_xvfb

#        case                    message          main player exp music QUARVEN tessarim kel  spoil
run_case main_dat_missing       "$DATA_MESSAGE"  "failed ok ok ok no no no"         rm main.dat
run_case player_dat_missing     "$DATA_MESSAGE"  "ok failed ok ok no no no"         rm player.dat
run_case exp_dat_missing        "$DATA_MESSAGE"  "ok ok failed ok no no no"         rm exp.dat
run_case music_dat_missing      "$DATA_MESSAGE"  "ok ok ok failed no no no"         rm music.dat
run_case quarven_missing        "$FONT_MESSAGE"  "ok ok ok ok failed ok no"         rm QUARVEN.TTF
run_case tessarim_missing       "$FONT_MESSAGE"  "ok ok ok ok ok failed no"         rm tessarim.ttf
run_case data_and_font_missing  "$DATA_MESSAGE"  "ok ok failed ok no no no"         rm exp.dat tessarim.ttf
# Spoilt files are found before they could crash the game.
run_case main_dat_cut_in_half   "$DATA_MESSAGE"  "ok ok ok ok no no no"             truncate_half main.dat
run_case exp_dat_too_few        "$DATA_MESSAGE"  "ok ok ok ok no no no"             cp player.dat exp.dat
run_case music_dat_garbage      "$DATA_MESSAGE"  "ok ok ok ok no no no" \
    sh -c 'yes zorvath | head -c 4000 > music.dat'
bitmap_case no_back_buffer 1
bitmap_case no_menu_backdrop 2
echo "all start-up failures behave"
