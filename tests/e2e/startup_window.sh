#!/usr/bin/env bash
# The game started in a directory with the built data opens its 800 x 600
# area and plays the intro: the scrolling layer moves down a pixel a tick at
# 60 ticks a second, the credits and the title come in at their ticks, and
# the intro ends by itself in the main menu after about 21.7 s. Escape in the
# main menu ends the game with status 0, having written the career file.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

# text_shown SHOT Y H: gold glyphs in the centred line at Y, H rows high.
text_shown() {
    [ "$(count_colour "$1" 100 "$2" 600 "$3" "$GOLD")" -ge 30 ]
}

# The intro texts: name, the tick window first < t <= last, the line's y and height.
INTRO_TEXTS="Tovikal_software_presents 700 899 250 40
Beta_testing_by_Pellumar 800 899 300 40
Zorvath 950 99999 250 80
KEL_project_2006 1050 99999 340 40"

# expect_texts NAME TICK: each intro text shows exactly in its tick window.
# A text that should not show is only looked for where no shown text lies.
expect_texts() {
    local name=$1 t=$2 text first last y h shown="" y2 h2
    while read -r text first last y h; do
        if [ "$t" -gt "$first" ] && [ "$t" -le "$last" ]; then
            shown="$shown $y:$h"
        fi
    done <<<"$INTRO_TEXTS"
    while read -r text first last y h; do
        # A tick or two from a window's edge may be either side of it.
        if [ $((t - first)) -ge -2 ] && [ $((t - first)) -le 2 ]; then continue; fi
        if [ $((t - last)) -ge -2 ] && [ $((t - last)) -le 2 ]; then continue; fi
        if [ "$t" -gt "$first" ] && [ "$t" -le "$last" ]; then
            text_shown "$SHOT" "$y" "$h" || die "$name: tick $t but no '$text'"
            continue
        fi
        local covered=0 other
        for other in $shown; do
            y2=${other%:*} h2=${other#*:}
            if [ "$y" -lt $((y2 + h2)) ] && [ "$y2" -lt $((y + h)) ]; then covered=1; fi
        done
        [ "$covered" = 1 ] || ! text_shown "$SHOT" "$y" "$h" || die "$name: tick $t but '$text' shows"
    done <<<"$INTRO_TEXTS"
}

start_xvfb
make_run_dir
start_game
wait_window 120

# The intro's tick count starts with the timer, just after the game starts.
tick_origin "$GAME_STARTED"
until_true 60 0.1 peek_tick_once "$BACKGROUND" || die "the intro's scrolling layer did not show within 60 s"

# Screens of the intro at its ticks, read off the scrolling layer: the first
# frames, two seconds on, the credits (ticks 701 to 899), the title (from
# 951), the project line (from 1051) and near the end. Each is aimed early
# in its window; on a slow machine it may come later, and is checked for
# the tick it shows. They are looked at afterwards, so that a slow look
# cannot make a later shot late.
names=(intro-start intro-scrolled intro-credits intro-title intro-project)
aims=(0 $((TICK + 120 < 1200 ? TICK + 120 : 1200)) 812 962 1062)
ends=(699 699 899 1050 1299)
shots=() ticks=()
for i in "${!names[@]}"; do
    # A shot that a slow start has already carried past an aim stands for it.
    if [ "$i" -gt 0 ] && [ "$TICK" -lt "${aims[$i]}" ]; then
        wait_tick "$BACKGROUND" "${aims[$i]}" "${names[$i]}"
    fi
    shots+=("$(saved_shot)") ticks+=("$TICK")
    # Readings for the rate to be taken from one that lags little.
    [ "$i" -gt 0 ] || follow_tick "$BACKGROUND" "$RATE_EDGE"
done
# One more shot near the end, if a slow look has not already taken the
# time for it: the intro may well have ended by then.
nap=$(awk -v t="$TICK" -v since="$(seconds_since "$SHOT_TIME")" -v rate="$NORMAL_RATE" 'BEGIN { w = (1200 - t) / rate - since; print (w > 0 ? w : -1) }')
if [ "$nap" != -1 ]; then
    sleep "$nap"
    peek
    if read_tick "$BACKGROUND"; then
        names+=(intro-end) shots+=("$(saved_shot)") ticks+=("$TICK") ends+=(1299)
    fi
fi
follow_tick "$BACKGROUND" "$RATE_EDGE"
# Of the last second's readings, the one that lags least says best when the
# intro's 1300 ticks are through.
read -r _ last_time _ <<<"${READINGS[-1]}"
read -r last_tick last_time _ < <(least_lagging "$(awk -v t="$last_time" -v edge="$RATE_EDGE" 'BEGIN { printf "%.6f", t - edge }')" "$last_time")

# The intro ends by itself in the main menu once its 1300 ticks have run.
until_true 60 0.3 menu_at 0 || die "the intro did not end in the main menu"
after=$(seconds_since "$last_time")
keep menu-after-intro
# The last intro shot was grabbed after last_time, showing tick last_tick or later.
[ "$(awk -v t="$after" -v n=$((1300 - last_tick)) -v rate="$NORMAL_RATE" 'BEGIN { print (t >= n / rate - 0.2) }')" = 1 ] ||
    die "the main menu came $after s after tick $last_tick of the intro, before its 1300 ticks had run"
note "the main menu came $after s after tick $last_tick of the intro"

expect_rate "the intro"
note "the scrolling layer moved $RATE_LO to $RATE_HI pixels a second over $RATE_SPAN s"
[ "$(probe nonblack "${shots[0]%% *}" 0 0 800 600)" -ge 400000 ] || die "intro-start: the 800x600 area is mostly black"
for i in "${!names[@]}"; do
    recall_shot "${shots[$i]}"
    keep "${names[$i]}"
    expect_texts "${names[$i]}" "${ticks[$i]}"
    late=""
    [ "${ticks[$i]}" -le "${ends[$i]}" ] || late=" (late: meant for a tick up to ${ends[$i]})"
    note "${names[$i]}: tick ${ticks[$i]}$late"
done

press_until_exit Escape 30
[ "$GAME_STATUS" -eq 0 ] || die "Escape in the main menu: exit status $GAME_STATUS"
expect_career 0 0 0 0 0 0 0
echo "the game starts, plays its intro and quits"
