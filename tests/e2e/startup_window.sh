#!/usr/bin/env bash
# The game started in a directory with the built data opens its 800 x 600
# area and plays the intro: the scrolling layer moves down a pixel a tick at
# 60 ticks a second, the credits and the title come in at their ticks, and
# the intro ends by itself in the main menu after about 21.7 s. Escape in the
# main menu ends the game with status 0, having written the career file.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

MAIN=main.dat
SCROLLING_LAYER=15

# The intro tick shown in the shot: the scrolling layer's position (the tick
# modulo 600), unwrapped with the time since the window opened.
intro_tick() {
    local scroll matched visible guess
    read -r scroll matched visible < <(probe tile "$SHOT" "$RUN/data/$MAIN" "$SCROLLING_LAYER")
    # The texts cover some of it, and a shot taken while a frame is being put
    # on the screen shows two scroll positions.
    [ $((matched * 100)) -ge $((visible * 60)) ] ||
        die "the intro's scrolling layer does not show in $1 ($matched of $visible pixels)"
    guess=$(awk -v a="$OPENED" -v b="$SHOT_TIME" 'BEGIN { printf "%d", (b - a) * 60 }')
    awk -v s="$scroll" -v g="$guess" 'BEGIN { k = int((g - s) / 600 + (g >= s ? 0.5 : -0.5)); print s + 600 * k }'
}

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
wait_window 60
OPENED=$(date +%s.%N)

# sleep_until SECONDS: until SECONDS have passed since the window opened.
sleep_until() {
    sleep "$(awk -v t="$(seconds_since "$OPENED")" -v want="$1" 'BEGIN { w = want - t; print (w > 0 ? w : 0) }')"
}

# The shots are taken at their times first and looked at afterwards, so
# that a slow look cannot make a later shot late: the first frames, two
# seconds on, the credits (ticks 701 to 899), the title (from 951) and the
# project line (from 1051).
names=(intro-start intro-scrolled intro-credits intro-title intro-project)
times=(1.0 3.0 13.8 16.2 18.0)
shots=() stamps=()
for i in "${!names[@]}"; do
    sleep_until "${times[$i]}"
    shot "${names[$i]}"
    shots+=("$SHOT") stamps+=("$SHOT_TIME")
done

# The intro ends by itself after 1300 ticks, in the main menu.
until_true 30 0.3 menu_at 0 || die "the intro did not end in the main menu"
after=$(seconds_since "$OPENED")
keep menu-after-intro
[ "$(awk -v t="$after" 'BEGIN { print (t >= 20.5) }')" = 1 ] || die "the intro ended after $after s, before its 1300 ticks"
note "the main menu came $after s after the window opened"

# The first frame shot: the base layer and the scrolling layer fill the area.
[ "$(probe nonblack "${shots[0]}" 0 0 800 600)" -ge 400000 ] || die "intro-start: the 800x600 area is mostly black"
ticks=()
for i in "${!names[@]}"; do
    SHOT=${shots[$i]} SHOT_TIME=${stamps[$i]}
    ticks+=("$(intro_tick "${names[$i]}")")
    expect_texts "${names[$i]}" "${ticks[$i]}"
    note "${names[$i]}: tick ${ticks[$i]}"
done
rate=$(awk -v t0="${stamps[0]}" -v t1="${stamps[1]}" -v n=$((ticks[1] - ticks[0])) 'BEGIN { printf "%d", n / (t1 - t0) }')
[ "$rate" -ge 45 ] && [ "$rate" -le 75 ] || die "the intro ran $rate ticks a second, not 60"
note "the scrolling layer moved $rate pixels a second"

focus_window
hold Escape 0.3
wait_exit 30
[ "$GAME_STATUS" -eq 0 ] || die "Escape in the main menu: exit status $GAME_STATUS"
expect_career 0 0 0 0 0 0 0
echo "the game starts, plays its intro and quits"
