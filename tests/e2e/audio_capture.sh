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
press_until_exit Escape 30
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

# capture_until BYTES TICK: waits until the capture has grown by BYTES from
# now, or until the mission's tick TICK is due, whichever comes first: a
# loaded machine mixes the sound slower, while the enemies come in tick 301.
# The ticks are aimed at 60 a second from the mission's start, as no slow
# motion can come before the enemies; a reading checks them afterwards.
capture_until() {
    local want=$(($(audio_size) + $1))
    while [ "$(audio_size)" -lt "$want" ]; do
        game_running || die "the game ended while its sound was captured"
        [ "$(awk -v a="$TICK_ORIGIN" -v now="$(date +%s.%N)" -v rate="$NORMAL_RATE" 'BEGIN { print int((now - a) * rate) }')" -lt "$2" ] ||
            return 0
        sleep 0.1
    done
}
STRETCH=$((6 * SECOND / 5))  # of audio, in the quiet start and in the shots
SHORTEST=$SECOND             # of audio, in either of them, for a run to count
QUIET_UNTIL=120 SHOTS_UNTIL=240  # the ticks by which they end at the latest

# An explosion (not a hit spark) in the last shot.
explosion_shows() {
    [ -n "$(probe find "$SHOT" "$RUN/data/exp.dat" 0 14)" ]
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
# from where it started, until the ship is lost. The fight is logged shot by
# shot as "grabbed-after grabbed-before capture-size tick" in FIGHT_LOG (the
# times in seconds since the quiet start, the tick - where the background
# does not show). Until one has been found, the first shot of an explosion
# at the normal rate is kept as explosion.png and the size of the capture
# then as BOOM_AT; the shots are kept for that until the fight is over, and
# looked at then, so that the fight's shots come often (the oldest is looked
# at during the fight when too many wait).
# Fails (returns 1) when the quiet start or the shots ran into the enemies'
# time, so that they are not clean, or are too short to measure.
run_mission() {
    press_until Return ship_at_start
    # The ticks that fall due while Return is held are the mission's first.
    tick_origin "$KEY_DOWN_AT"
    local start
    start=$(saved_shot)
    quiet_time=$(date +%s.%N)
    quiet_from=$(audio_size)
    capture_until "$STRETCH" "$QUIET_UNTIL"
    quiet_to=$(audio_size)
    key_down s
    shots_from=$(audio_size)
    capture_until "$STRETCH" "$SHOTS_UNTIL"
    shots_to=$(audio_size)
    local shots_time
    shots_time=$(date +%s.%N)
    # A shot of the mission with shots of weapon 1 in flight says that it ran
    # all through both stretches and that the game had S; its tick, less the
    # ticks since the shots stopped, says that the enemies' time (tick 300)
    # had not come. The start's tick is read first, to count on from.
    peek
    local after tick=-1
    after=$(saved_shot)
    recall_shot "$start"
    if read_tick "$BACKGROUND"; then
        recall_shot "$after"
        if read_tick "$BACKGROUND" && [ -n "$(player_shots "$SHOT")" ]; then
            tick=$(awk -v t="$TICK" -v a="$shots_time" -v b="$SHOT_TIME" -v rate="$NORMAL_RATE" 'BEGIN { print int(t - rate * (b - a)) }')
        fi
    fi
    forget_shot "$start"
    forget_shot "$after"
    if [ "$tick" -lt 0 ] || [ "$tick" -gt "$ENEMY_WAIT" ] ||
        [ $((quiet_to - quiet_from)) -lt "$SHORTEST" ] || [ $((shots_to - shots_from)) -lt "$SHORTEST" ]; then
        note "the quiet start and the shots ended about mission tick $tick, with $((quiet_to - quiet_from)) and $((shots_to - shots_from)) bytes of audio, or no shot flew: again"
        key_up s
        return 1
    fi
    note "shots until tick $tick"
    FIGHT_LOG=$WORK/fight.log
    : >"$FIGHT_LOG"
    local deadline=$(($(date +%s) + 120)) size candidates=()
    while :; do
        [ "$(date +%s)" -lt "$deadline" ] || die "the ship was not lost within 120 s of fighting"
        size=$(audio_size)
        peek
        if read_tick "$BACKGROUND"; then
            tick=$TICK
            [ -n "$BOOM_AT" ] || candidates+=("$(saved_shot) $size")
        else
            tick=-
            ! end_screen_shows || break
        fi
        awk -v a="$quiet_time" -v b="$SHOT_TIME" -v c="$SHOT_DONE" -v size="$size" -v tick="$tick" \
            'BEGIN { printf "%.3f %.3f %d %s\n", b - a, c - a, size, tick }' >>"$FIGHT_LOG"
        if [ "${#candidates[@]}" -gt "$MOST_WAITING" ]; then
            first_explosion "${candidates[0]}"
            candidates=("${candidates[@]:1}")
        fi
    done
    key_up s
    over_from=$(audio_size)
    keep end-screen
    first_explosion "${candidates[@]}"
    cat "$FIGHT_LOG" >>"$SHOTS/fight.log"
    echo >>"$SHOTS/fight.log"
    return 0
}

MOST_WAITING=20  # shots of 1.44 MB each

# first_explosion "SAVED SIZE"...: the first of the saved shots that shows an
# explosion (not a hit spark) at the normal rate sets BOOM_AT, unless one has
# already; all go.
first_explosion() {
    local candidate
    for candidate in "$@"; do
        recall_shot "$candidate"
        if [ -z "$BOOM_AT" ] && normal_rate_after && explosion_shows; then
            keep explosion
            BOOM_AT=${candidate##* }
        fi
        forget_shot "$candidate"
    done
}

# Slow motion runs the game at 30 ticks a second instead of 60. The rate is
# taken over at least RATE_WINDOW seconds between the stamps of two
# readings, so that neither their rounding nor a frame that lags (by up to
# half a second, seen on a loaded machine) can make the one rate look like
# the other.
RATE_WINDOW=3
SLOW_BELOW=42 SLOW_ABOVE=18 NORMAL_ABOVE=50
SLOW_MOTION_TICKS=300
SLOW_MOTION_LAG=20  # ticks a frame may lag in slow motion: over half a second
NORMAL_WINDOW=1     # seconds

# normal_rate_after: the game ran on at its normal rate over the RATE_WINDOW
# after the reading of SHOT: an explosion it shows was not the one that
# brought slow motion, which silences the samples.
normal_rate_after() {
    printf '%s\n' "${READINGS[@]}" | awk -v at="$SHOT_TIME" -v window="$RATE_WINDOW" -v above="$NORMAL_ABOVE" '
        $2 == at { tick = $1; mid = ($2 + $3) / 2; done = $3 }
        done != "" && $2 >= done + window { normal = ($1 - tick) / (($2 + $3) / 2 - mid) > above; exit }
        END { exit !normal }'
}

# slow_motion_stretch: the longest stretch of the fight in slow motion, as
# "from to" capture sizes, or nothing when there was none of 1.5 s. Each
# reading starts a window that ends at the first reading RATE_WINDOW or more
# after it; a window whose rate is surely about 30 ticks a second lies
# mostly in slow motion, which lasts far longer than a window. Of a run of
# such windows, the stretch from the end of the first to the start of the
# last lies all in slow motion, but for one thing: slow motion lasts 300
# ticks and may start again at once, or after a moment at the normal rate
# that no window sees, with the samples heard in that moment. So the
# stretch also ends before 300 ticks are up from the tick by which that
# slow motion surely had not begun. A window of NORMAL_WINDOW before the
# run that surely holds time at the normal rate tells it: slow motion began
# after that time, so no later than the window's last tick less the most
# ticks that the rest of the window could hold. Frames lag their ticks by
# up to SLOW_MOTION_LAG, which could make a window look faster than it was
# and the stretch's last tick look earlier.
slow_motion_stretch() {
    awk -v window="$RATE_WINDOW" -v below="$SLOW_BELOW" -v above="$SLOW_ABOVE" -v slack="$RATE_SLACK" \
        -v normal_window="$NORMAL_WINDOW" -v normal="$NORMAL_RATE" -v slow_rate="$SLOW_RATE" -v began="$ENEMY_WAIT" \
        -v ticks="$SLOW_MOTION_TICKS" -v lag="$SLOW_MOTION_LAG" '
        $4 != "-" { n++; after[n] = $1; before[n] = $2; size[n] = $3; tick[n] = $4 }
        END {
            j = k = 1
            for (i = 1; i <= n; i++) {
                while (k <= n && after[k] - before[i] < normal_window) k++
                if (k <= n && !run) not_yet(tick[k] - tick[i], before[k] - after[i], tick[k])
                while (j <= n && after[j] - before[i] < window) j++
                if (j > n) break
                d = tick[j] - tick[i]
                slow = (d + slack) / (after[j] - before[i]) < below && (d - slack) / (before[j] - after[i]) > above
                if (!slow) { run = 0; continue }
                if (!run) { run = 1; first_end = j; ends = began + ticks - lag }
                if (tick[i] < ends && after[i] - after[first_end] > best) { best = after[i] - after[first_end]; from = size[first_end]; to = size[i] }
            }
            if (best >= 1.5) print from, to
        }
        # A window of D ticks over at most T seconds, ending at tick LAST,
        # that holds more ticks than slow motion could give: slow motion
        # that follows began after the time at the normal rate in it.
        function not_yet(d, t, last,    rest) {
            if (d - slack - lag <= slow_rate * t) return
            rest = normal * t - (d - slack - lag)
            if (last - rest > began) began = last - rest
        }' "$FIGHT_LOG"
}

# explosion_stretch: the audio from the explosion kept in this fight to the
# end of the fight, as "from to" capture sizes. The mixer writes ahead of the
# screen by a varying amount, so the stretch starts two seconds back (an
# explosion shows for a quarter of a second). It runs on to the fight's end,
# or for half a minute of audio at most, because one explosion may start
# under a burst of shots that drowns it, while the fight brings more.
explosion_stretch() {
    local end to
    end=$(tail -n 1 "$FIGHT_LOG" | awk '{ print $3 }')
    to=$((end + 2 * SECOND))
    [ "$to" -le $((BOOM_AT + 30 * SECOND)) ] || to=$((BOOM_AT + 30 * SECOND))
    echo $((BOOM_AT > 2 * SECOND ? BOOM_AT - 2 * SECOND : 0)) "$to"
}

# Runs of the hiscore mode, whose fights bring slow motion now and then; on
# a loaded machine a run may also be too slow to give a clean start.
RUNS=24
slow='' boom='' BOOM_AT=''
for attempt in $(seq "$RUNS"); do
    if run_mission; then
        [ -n "$slow" ] || slow=$(slow_motion_stretch)
        [ -n "$boom" ] || [ -z "$BOOM_AT" ] || boom=$(explosion_stretch)
        [ -n "$slow" ] && [ -n "$boom" ] && break
        note "after fight $attempt: slow motion at '$slow', an explosion at the normal rate at '$boom'; fight again"
    fi
    [ "$attempt" -lt "$RUNS" ] || die "no slow motion or no heard explosion in $RUNS runs of the hiscore mode"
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
fight_from=$(head -n 1 "$FIGHT_LOG" | awk '{ print $3 }')
fight_to=$(tail -n 1 "$FIGHT_LOG" | awk '{ print $3 }')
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
press_until_exit Escape 30
[ "$GAME_STATUS" -eq 0 ] || die "Escape in the main menu: exit status $GAME_STATUS"
expect "with a sound device stderr stays empty, not: $(cat "$WORK/game.err")" [ ! -s "$WORK/game.err" ]
echo "the game sounds as it should"
