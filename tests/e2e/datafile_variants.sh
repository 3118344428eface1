#!/usr/bin/env bash
# The game started with data files that Allegro's dat tool made differently
# from the build (another stored depth, an extra object after the used ones,
# compression, read by a user who cannot write the temporary folder) opens its
# window and plays; one with a tune or sample that would crash or hang
# Allegro's players stops at start-up with the data-file message and status 1.
# Extra argument: the folder of the dat-tool variants.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
VARIANTS=$4
[ -d "$VARIANTS" ] || die "no data-file variants at $VARIANTS"

DATA_MESSAGE="Oh dear. You ruined the datafiles."
PLAYING_TICKS=60    # the intro is seen to run this far

# use VARIANT AS: puts a variant in the run directory's data folder.
use() {
    cp "$VARIANTS/$1" "$RUN/data/$2"
}

# The intro plays: the window opens before the data files are loaded, so
# its scrolling layer is followed until it has moved on by PLAYING_TICKS.
expect_playing() {
    local name=$1 first
    wait_window 120
    tick_origin "$GAME_STARTED"
    until_true 120 0.1 peek_tick_once "$BACKGROUND" || die "$name: the intro's scrolling layer did not show within 120 s"
    first=$TICK
    wait_tick "$BACKGROUND" $((first + PLAYING_TICKS)) "$name"
    grep -q "Sanitizer" "$WORK/game.err" && die "$name: the sanitizer reported a fault"
    keep "$name"
    stop_game
    note "$name: window open and playing"
    rm -rf "$RUN"
}

# Where the body of top-level object N of an uncompressed data file starts.
be32() {
    od -An -tu1 -j"$2" -N4 "$1" | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }'
}
prop_kind=$(( (0x70 << 24) | (0x72 << 16) | (0x6F << 8) | 0x70 ))  # "prop"
body_offset() {
    local file=$1 n=$2 at=12 object=0
    while :; do
        while [ "$(be32 "$file" $at)" -eq $prop_kind ]; do
            at=$((at + 12 + $(be32 "$file" $((at + 8)))))
        done
        [ $object -eq "$n" ] && break
        at=$((at + 12 + $(be32 "$file" $((at + 4)))))
        object=$((object + 1))
    done
    echo $((at + 12))
}

# spoil FILE OBJECT OFFSET BYTES: overwrites bytes (printf escapes) in an object's body.
spoil() {
    local at
    at=$(( $(body_offset "$1" "$2") + $3 ))
    printf "$4" | dd of="$1" bs=1 seek="$at" conv=notrunc status=none
}

expect_refused() {
    local name=$1
    start_game
    wait_exit 150
    [ "$GAME_STATUS" -eq 1 ] || die "$name: exit status $GAME_STATUS, not 1"
    grep -q "Sanitizer" "$WORK/game.err" && die "$name: the sanitizer reported a fault"
    grep -Fxq -- "$DATA_MESSAGE" "$WORK/game.out" || die "$name: no data-file message"
    note "$name: status 1, '$DATA_MESSAGE'"
    rm -rf "$RUN"
}

start_xvfb

make_run_dir
# The intro's layer as the build made it, which every variant must show.
layer_picture "$BACKGROUND" >/dev/null
use player_bpp32.dat player.dat
use main_plus_PAL.dat main.dat
start_game
expect_playing player_stored_at_32_bit_main_with_a_palette

make_run_dir
use player_bpp-32.dat player.dat
use main_plus_RLE.dat main.dat
use music_c2.dat music.dat
start_game
expect_playing player_with_alpha_main_with_a_sprite_music_compressed

# Every file compressed, read by nobody, whose temporary folder is locked.
# Root may write anywhere, so then the game runs as nobody (uid 65534), from
# a copy of the game in the run directory: the build tree may lie in a
# folder that nobody cannot enter, as a home folder often is.
NOBODY=(setpriv --reuid=65534 --regid=65534 --clear-groups)
make_run_dir
use main_c2.dat main.dat
use player_c1.dat player.dat
use exp_c2.dat exp.dat
use music_c1.dat music.dat
LOCKED=$WORK/locked
mkdir -p "$LOCKED"
chmod 0555 "$LOCKED"
name=compressed_read_by_a_user_who_cannot_write_tmp
if [ "$(id -u)" -eq 0 ]; then
    cp "$GAME" "$RUN/zorvath"
    chmod 0755 "$WORK"
    chmod -R a+rX "$RUN"
    chmod 0555 "$RUN" "$RUN/data"
    if "${NOBODY[@]}" test -x "$RUN/zorvath" -a -r "$RUN/data/main.dat"; then
        GAME=$RUN/zorvath start_game "${NOBODY[@]}" env TMPDIR="$LOCKED"
        expect_playing "$name"
    else
        note "$name: SKIPPED, uid 65534 cannot reach $RUN (the temporary folder ${TMPDIR:-/tmp} is closed to it)"
        rm -rf "$RUN"
    fi
else
    chmod 0555 "$RUN/data"
    start_game env TMPDIR="$LOCKED"
    expect_playing "$name"
fi
chmod -R u+w "$WORK" 2>/dev/null || true

# Tunes and samples that Allegro's players would divide by zero with or
# play for ever. Division 0 used to end the game with SIGFPE.
make_run_dir
spoil "$RUN/data/music.dat" 5 0 '\000\000'
expect_refused intro_tune_of_division_0

make_run_dir
spoil "$RUN/data/music.dat" 0 0 '\000\000'
expect_refused mission_tune_of_division_0

make_run_dir
spoil "$RUN/data/music.dat" 1 2 '\000\000'
expect_refused shot_sample_of_0_hz
echo "all data-file variants behave"
