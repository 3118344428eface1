#!/usr/bin/env bash
# The game's sound heard for real. A copy of the game plays into an ALSA
# `file` device over `null`, chosen by a copy of allegro.cfg beside it, and the
# capture is measured with sox and e2e_hear (which listens for a sample
# itself): the intro, menu, mission and end-of-mission tunes are audible and
# near each other's level, the shots and the explosions are heard, slow motion
# keeps the music (quieter) and drops the samples, and nothing clips. Without
# a sound device the game says so in one line of stderr; with one it says
# nothing.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
HEAR=$4  # e2e_hear

MAIN=main.dat
BACKGROUND=15  # the background of mission index 0, which the hiscore mode shows
RATE=44100
SHOT_SAMPLE=1  # music.dat objects
BOOM_SAMPLE=3  # the explosion
FRAME_BYTES=4  # 16-bit stereo
MARGIN=$((RATE * FRAME_BYTES / 10))  # a tenth of a second of audio either side of a mark
SILENT=-200  # dBFS given for digital silence

start_xvfb
make_run_dir
cp "$GAME" "$RUN/zorvath"
GAME=$RUN/zorvath
AUDIO=$WORK/audio.raw

# use_sound_device NAME: the copy's allegro.cfg sends the sound to NAME, 16-bit
# stereo at 44.1 kHz; the rest of the build's settings stay.
use_sound_device() {
    grep -q '^\[sound\]' "$RUN_DIR/allegro.cfg" || die "the build's allegro.cfg has no [sound] section"
    awk -v device="$1" -v rate="$RATE" '{ print } /^\[sound\]/ {
        print "alsa_device = " device; print "sound_freq = " rate; print "sound_bits = 16"; print "sound_stereo = 1" }' \
        "$RUN_DIR/allegro.cfg" >"$RUN/allegro.cfg"
}

cat >"$WORK/capture.conf" <<EOF
pcm.zorvath_capture {
    type file
    slave.pcm { type null }
    file "$AUDIO"
    format "raw"
}
EOF
CAPTURE=(env "ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:$WORK/capture.conf")

# --- No sound device: one plain line, and the game runs.
use_sound_device zorvath_no_such_device
start_game "${CAPTURE[@]}"
wait_window 60
focus_window
hold Escape 0.3
wait_exit 30
[ "$GAME_STATUS" -eq 0 ] || die "Escape in the intro without sound: exit status $GAME_STATUS"
expect "without a sound device stderr holds one line saying so, not: $(cat "$WORK/game.err")" \
    [ "$(cat "$WORK/game.err")" = "No sound card found: the game runs without sound." ]
note "without a sound device: '$(cat "$WORK/game.err")'"

# --- The capture device.
use_sound_device zorvath_capture

audio_size() {
    stat -c %s "$AUDIO" 2>/dev/null || echo 0
}

# stats FROM TO [sox effect...]: "rms peak" in dBFS of the capture between two
# byte offsets (Allegro writes unsigned samples).
stats() {
    local from=$(($1 / FRAME_BYTES)) frames=$((($2 - $1) / FRAME_BYTES))
    shift 2
    [ "$frames" -gt $((RATE / 4)) ] || die "less than a quarter of a second of audio between two marks"
    sox -t raw -r "$RATE" -e unsigned -b 16 -c 2 "$AUDIO" -n trim "${from}s" "${frames}s" "$@" stats 2>&1 |
        awk -v silent="$SILENT" '
            function db(v) { return v == "-inf" ? silent : v }
            $1 == "RMS" && $2 == "lev" { rms = db($4) }
            $1 == "Pk" && $2 == "lev" { peak = db($4) }
            END { if (rms == "" || peak == "") exit 1; print rms, peak }'
}

# A stretch of the capture between two sizes, less a margin at either end:
# prints "from to".
inside() {
    echo $(($1 + MARGIN)) $(($2 - MARGIN))
}

# measure NAME FROM TO: notes and keeps (as NAME_RMS and NAME_PEAK) the levels
# of a stretch, which must not clip.
measure() {
    local name=$1 rms peak
    read -r rms peak < <(stats "$2" "$3") || die "sox could not measure $name"
    printf -v "${name}_RMS" %s "$rms"
    printf -v "${name}_PEAK" %s "$peak"
    note "$name: RMS $rms dBFS, peak $peak dBFS ($(awk -v n=$(($3 - $2)) -v s="$SECOND" 'BEGIN { printf "%.1f", n / s }') s of audio)"
    # Allegro's mixer clips at full scale, so a clipped sample reads 0 dBFS.
    [ "$(awk -v p="$peak" 'BEGIN { print (p < -0.1) }')" = 1 ] ||
        die "$name clips: peak $peak dBFS (bytes $2 to $3 of audio.raw)"
}

# hear WHAT NAME FROM TO: keeps as NAME_WHAT how clearly a sample (WHAT is
# SHOT or BOOM) is heard in a stretch, 0 (not there) to 1 (there alone).
hear() {
    local object=${1}_SAMPLE level
    level=$(ASAN_OPTIONS=detect_leaks=0 "$HEAR" "$AUDIO" "$RATE" "$3" "$4" "$RUN/data/music.dat" "${!object}") ||
        die "e2e_hear could not listen to $2"
    printf -v "${2}_$1" %s "$level"
    note "$2: the ${1,,} sample heard with correlation $level"
}

# at_least A B DB: A is at least DB above B (all in dB).
at_least() {
    [ "$(awk -v a="$1" -v b="$2" -v d="$3" 'BEGIN { print (a - b >= d) }')" = 1 ]
}

# wait_audio BYTES: waits until the capture has grown by BYTES from now.
wait_audio() {
    local want=$(($(audio_size) + $1)) deadline=$(($(date +%s) + 60))
    while [ "$(audio_size)" -lt "$want" ]; do
        game_running || die "the game ended while its sound was captured"
        [ "$(date +%s)" -lt "$deadline" ] || die "the capture did not grow by $1 bytes within 60 s"
        sleep 0.1
    done
}
SECOND=$((RATE * FRAME_BYTES))

# The mission's scroll position in the last shot, or -1 when its background
# does not show (the end-of-mission screen, a frame torn by the copy).
scroll_now() {
    local scroll matched visible
    read -r scroll matched visible < <(probe tile "$SHOT" "$RUN/data/$MAIN" "$BACKGROUND")
    if [ $((matched * 100)) -ge $((visible * 50)) ]; then echo "$scroll"; else echo -1; fi
}

# The end-of-mission screen: its white title and score on black.
end_screen_shows() {
    [ "$(count_colour "$SHOT" 0 240 800 170 "$WHITE")" -ge 300 ] &&
        [ "$(count_colour "$SHOT" 0 0 800 600 "0 0 0")" -ge 400000 ]
}

# A failed check keeps the capture for a second look, beside fight.log.
on_failure() {
    cp "$AUDIO" "$SHOTS/audio.raw" 2>/dev/null
    echo "the capture is kept as audio.raw (unsigned 16-bit stereo at $RATE Hz); stretches were" \
        "intro '${intro_from:-} ${intro_to:-}' shots '${shots_from:-} ${shots_to:-}'" \
        "slow motion '${slow:-}' explosion '${boom:-}'" >>"$SHOTS/log.txt"
}

rm -f "$AUDIO"
start_game "${CAPTURE[@]}"
wait_window 60
until_true 60 0.2 [ "$(audio_size)" -gt 0 ] || die "nothing was captured: is the capture device set up?"

# The intro, from its first seconds until Enter.
intro_from=$(audio_size)
wait_audio $((4 * SECOND))
intro_to=$(audio_size)
press_until Return menu_at 0
# shellcheck disable=SC2046
measure INTRO $(inside "$intro_from" "$intro_to")

# The main menu.
menu_from=$(audio_size)
wait_audio $((4 * SECOND))
menu_to=$(audio_size)
# shellcheck disable=SC2046
measure MENU $(inside "$menu_from" "$menu_to")
press_until Down menu_at 1
press_until Down menu_at 2

# run_mission: one run of the hiscore mode from the menu: its tune alone in the
# first ticks, before any enemy, then the ship's shots, then a fight, firing
# from where it started, until the ship is lost. The fight is logged shot by shot as
# "seconds capture-size scroll screenshot" in FIGHT_LOG. Fails (returns 1) when the quiet
# start or the shots ran into the enemies' time, so that they are not clean.
run_mission() {
    focus_window
    hold Return 0.3
    sleep 0.4
    quiet_from=$(audio_size)
    local quiet_time
    quiet_time=$(date +%s.%N)
    sleep 1
    quiet_to=$(audio_size)
    xdotool keydown s
    shots_from=$(audio_size)
    sleep 1
    shots_to=$(audio_size)
    local shots_time
    shots_time=$(date +%s.%N)
    peek
    local scroll
    scroll=$(scroll_now)
    # The press is seen while the key is held, so a shot of the mission says
    # that it ran all through both stretches; its tick, less the ticks since
    # the shots stopped, says that the enemies' time (tick 300) had not come.
    scroll=$(awk -v s="$scroll" -v a="$shots_time" -v b="$SHOT_TIME" 'BEGIN { print (s < 0 ? -1 : int(s - 60 * (b - a))) }')
    if [ "$scroll" -lt 0 ] || [ "$scroll" -gt 300 ]; then
        note "the quiet start and the shots ended about mission tick $scroll: again"
        xdotool keyup s
        return 1
    fi
    note "shots until tick $scroll"
    FIGHT_LOG=$WORK/fight.log
    : >"$FIGHT_LOG"
    local deadline=$(($(date +%s) + 120))
    while :; do
        [ "$(date +%s)" -lt "$deadline" ] || die "the ship was not lost within 120 s of fighting"
        local size
        size=$(audio_size)
        peek
        if end_screen_shows; then
            break
        fi
        echo "$(awk -v a="$quiet_time" -v b="$SHOT_TIME" 'BEGIN { printf "%.2f", b - a }') $size $SHOT" >>"$FIGHT_LOG.shots"
    done
    xdotool keyup s
    # The shots are looked at once the fight is over, so that they come often.
    local t shot
    while read -r t size shot; do
        SHOT=$shot
        echo "$t $size $(scroll_now) $shot" >>"$FIGHT_LOG"
    done <"$FIGHT_LOG.shots"
    rm -f "$FIGHT_LOG.shots"
    over_from=$(audio_size)
    cat "$FIGHT_LOG" >>"$SHOTS/fight.log"
    echo >>"$SHOTS/fight.log"
    keep end-screen
    return 0
}

# slow_motion_stretch: the longest run of fight shots between which the play
# field scrolled at about 30 pixels (ticks) a second, as "from to" capture
# sizes from the end of its first interval to the start of its last, so that
# all of it lies in slow motion; nothing when there was none of 1.5 s.
slow_motion_stretch() {
    awk '$3 >= 0 {
            if (have) {
                dt = $1 - t; ds = ($3 - s + 600) % 600
                if (dt > 0 && ds / dt < 42 && ds / dt > 18) {
                    if (!run) { run = 1; t0 = $1; from = $2 }
                    else if (t - t0 > best) { best = t - t0; bf = from; bt = size }
                } else run = 0
            }
            have = 1; t = $1; s = $3; size = $2
        }
        END { if (best >= 1.5) print bf, bt }' "$FIGHT_LOG"
}

# explosion_stretch: the audio from a fight shot that shows an explosion (not
# a hit spark) while the mission runs on at its normal rate, kept as
# explosion.png, to the end of the fight: "from to" capture sizes, or nothing.
# The mixer writes ahead of the screen by a varying amount, so the stretch
# starts two seconds back (an explosion shows for a quarter of a second). It
# runs on to the fight's end, or for half a minute of audio at most, because
# one explosion may start under a burst of shots that drowns it, while the
# fight brings more.
explosion_stretch() {
    local size shot end to
    end=$(tail -n 1 "$FIGHT_LOG" | awk '{ print $2 }')
    awk '$3 >= 0 { print }' "$FIGHT_LOG" | awk '
        { t[NR] = $1; size[NR] = $2; s[NR] = $3; shot[NR] = $4 }
        function normal(a, b,   dt, ds) { dt = t[b] - t[a]; ds = (s[b] - s[a] + 600) % 600; return dt > 0 && ds / dt >= 50 }
        END { for (i = 1; i < NR; i++) if (normal(i, i + 1)) print size[i], shot[i] }' |
        while read -r size shot; do
            if [ -n "$(probe find "$shot" "$RUN/data/exp.dat" 0 14)" ]; then
                convert "$shot" "$SHOTS/explosion.png"
                to=$((end + 2 * SECOND))
                [ "$to" -le $((size + 30 * SECOND)) ] || to=$((size + 30 * SECOND))
                echo $((size > 2 * SECOND ? size - 2 * SECOND : 0)) "$to"
                break
            fi
        done
}

slow='' boom=''
for attempt in $(seq 12); do
    if run_mission; then
        [ -n "$slow" ] || slow=$(slow_motion_stretch)
        [ -n "$boom" ] || boom=$(explosion_stretch)
        [ -n "$slow" ] && [ -n "$boom" ] && break
        note "after fight $attempt: slow motion at '$slow', an explosion at the normal rate at '$boom'; fight again"
    fi
    [ "$attempt" -lt 12 ] || die "no slow motion or no heard explosion in twelve fights of the hiscore mode"
    # Back to the menu: from the end screen or the mission, if there.
    menu_at 2 || press_until Escape menu_at 2
done

# The end-of-mission screen.
wait_audio $((3 * SECOND))
over_to=$(audio_size)
# shellcheck disable=SC2046
measure END_SCREEN $(inside "$over_from" "$over_to")

# shellcheck disable=SC2046
measure MISSION $(inside "$quiet_from" "$quiet_to")
# shellcheck disable=SC2046
measure SHOTS $(inside "$shots_from" "$shots_to")
fight_from=$(head -n 1 "$FIGHT_LOG" | awk '{ print $2 }')
fight_to=$(tail -n 1 "$FIGHT_LOG" | awk '{ print $2 }')
# shellcheck disable=SC2046
measure FIGHT $(inside "$fight_from" "$fight_to")
# shellcheck disable=SC2046,SC2086
measure SLOW_MOTION $(inside $slow)
# shellcheck disable=SC2086
measure EXPLOSION $boom

for screen in INTRO MENU MISSION END_SCREEN; do
    rms=${screen}_RMS
    expect "the $screen tune is audible (RMS ${!rms} dBFS)" at_least "${!rms}" -32 0
done
expect "the tunes lie within 4 dB of each other" \
    [ "$(printf '%s\n' "$INTRO_RMS" "$MENU_RMS" "$MISSION_RMS" "$END_SCREEN_RMS" |
        sort -g | sed -n '1p;$p' | tr '\n' ' ' | awk '{ print ($2 - $1 <= 4) }')" = 1 ]
# Measured: shots 0.96 to 0.97 where they are fired; one explosion 0.16 to 0.94,
# as the shots around it drown it or not, the best in a fight 0.5 to 0.94;
# where a sample is never played, 0.10 to 0.17.
# shellcheck disable=SC2046
hear SHOT SHOTS $(inside "$shots_from" "$shots_to")
expect "the shots are heard (correlation with the shot sample $SHOTS_SHOT)" at_least "$SHOTS_SHOT" 0.5 0
# shellcheck disable=SC2086
hear BOOM EXPLOSION $boom
expect "the explosion is heard (correlation with the explosion sample $EXPLOSION_BOOM)" at_least "$EXPLOSION_BOOM" 0.35 0
# shellcheck disable=SC2046
hear BOOM SHOTS $(inside "$shots_from" "$shots_to")
expect "no explosion is heard before the enemies come (correlation $SHOTS_BOOM)" at_least 0.25 "$SHOTS_BOOM" 0
# shellcheck disable=SC2046,SC2086
hear SHOT SLOW_MOTION $(inside $slow)
# shellcheck disable=SC2046,SC2086
hear BOOM SLOW_MOTION $(inside $slow)
# The tune at 100/255 is 8 dB down; silence would read far below.
expect "slow motion keeps the music (RMS $SLOW_MOTION_RMS dBFS)" at_least "$SLOW_MOTION_RMS" -45 0
expect "slow motion drops the samples: no shot heard in it (correlation $SLOW_MOTION_SHOT)" \
    at_least 0.3 "$SLOW_MOTION_SHOT" 0
expect "slow motion drops the samples: no explosion heard in it (correlation $SLOW_MOTION_BOOM)" \
    at_least 0.25 "$SLOW_MOTION_BOOM" 0
expect "slow motion plays the tune at about 100/255 of its level (mission $MISSION_RMS, slow motion $SLOW_MOTION_RMS dBFS)" \
    at_least "$MISSION_RMS" "$SLOW_MOTION_RMS" 4
expect "slow motion leaves the tune at about 100/255 of its level, not less (mission $MISSION_RMS, slow motion $SLOW_MOTION_RMS dBFS)" \
    at_least "$SLOW_MOTION_RMS" "$MISSION_RMS" -14

# Enter closes the end screen; Escape in the menu ends the game, and a game
# that had sound said nothing about it.
press_until Return menu_at 2
focus_window
hold Escape 0.3
wait_exit 30
[ "$GAME_STATUS" -eq 0 ] || die "Escape in the main menu: exit status $GAME_STATUS"
expect "with a sound device stderr stays empty, not: $(cat "$WORK/game.err")" [ ! -s "$WORK/game.err" ]
echo "the game sounds as it should"
