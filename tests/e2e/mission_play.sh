#!/usr/bin/env bash
# A mission played for real: the hiscore mode is started from the main menu;
# the ship starts at (350, 500), moves left and fires; the background scrolls
# a pixel a tick at 60 ticks a second while the status panel stays put; no
# enemy shows in the first 300 ticks and enemies come in after them; Escape
# leaves the mission for the main menu, and Escape there ends the game.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

MAIN=main.dat
BACKGROUND=15   # the background of mission index 0, which the hiscore mode shows
PANEL_INSIDE="20 515 168 70"
HEAT_BAR="30 565 100 15"

# The mission tick shown in the shot: the background's scroll position (the
# tick modulo 600), unwrapped with the time since the mission started.
mission_tick() {
    local scroll matched visible guess
    read -r scroll matched visible < <(probe tile "$SHOT" "$RUN/data/$MAIN" "$BACKGROUND")
    [ $((matched * 100)) -ge $((visible * 60)) ] ||
        die "the mission background does not show in $1 ($matched of $visible pixels)"
    guess=$(awk -v a="$MISSION_START" -v b="$SHOT_TIME" 'BEGIN { printf "%d", (b - a) * 60 }')
    awk -v s="$scroll" -v g="$guess" 'BEGIN { k = int((g - s) / 600 + (g >= s ? 0.5 : -0.5)); print s + 600 * k }'
}

# shot_at NAME SECONDS: a screenshot once SECONDS have passed since the mission started.
shot_at() {
    local wait
    wait=$(awk -v t="$(seconds_since "$MISSION_START")" -v want="$2" 'BEGIN { w = want - t; print (w > 0 ? w : 0) }')
    sleep "$wait"
    shot "$1"
}

expect_no_enemies() {
    local seen
    seen=$(find_enemies "$SHOT")
    [ -z "$seen" ] || die "$1: enemies in tick $2: $(echo "$seen" | tr '\n' ';')"
}

player_at() {
    find_player "$SHOT"
}

start_xvfb
make_run_dir
start_game
wait_window 60

press_until Return menu_at 0
press_until Down menu_at 1
press_until Down menu_at 2
press_until Return in_mission
MISSION_START=$PRESSED_AT
note "the hiscore mode runs"

# The shots are taken first and looked at once the mission has been left, so
# that neither a slow look makes a later shot late nor the enemies, who win
# within seconds, end the mission first: the start, in the shot that found
# the ship; after Left, held for 0.3 s, late in the first 300 ticks; while S
# is held; and from then on until enemies show.
keep play-start
a_shot=$SHOT a_time=$SHOT_TIME
focus_window
hold Left 0.3
shot_at play-moved 2.8
b_shot=$SHOT b_time=$SHOT_TIME
focus_window
xdotool keydown s
sleep 0.6
shot play-firing
xdotool keyup s
c_shot=$SHOT c_time=$SHOT_TIME

seen=
while [ -z "$seen" ]; do
    [ "$(awk -v t="$(seconds_since "$MISSION_START")" 'BEGIN { print (t < 30) }')" = 1 ] ||
        die "no enemy within 30 s of the mission's start"
    sleep 0.2
    peek
    tick=$(mission_tick "the shot of $(seconds_since "$MISSION_START") s")
    seen=$(find_enemies "$SHOT")
    [ -z "$seen" ] || [ "$tick" -gt 300 ] || die "enemies in tick $tick: $(echo "$seen" | tr '\n' ';')"
done
keep play-enemies
note "play-enemies: tick $tick, $(seconds_since "$MISSION_START") s in: $(echo "$seen" | tr '\n' ';')"

# Escape leaves the mission for the main menu, its item still selected. The
# enemies win within seconds, so the ship may be lost by now: then Escape
# closes the "game over" screen, and the hiscore-mode best may have changed.
press_until Escape menu_at 2
keep menu-after-mission
career_hiscore=$(head -n1 "$RUN/data/kel.dat" 2>/dev/null || echo 0)

# So Escape is tried once more where nothing else can end the mission: in
# a new run of the hiscore mode, before its enemies come.
for attempt in 1 2 3; do
    press_until Return in_mission
    again_start=$PRESSED_AT
    press_until Escape menu_at 2
    escape_at=$(awk -v a="$again_start" -v b="$PRESSED_AT" 'BEGIN { printf "%.1f", b - a }')
    [ "$(awk -v t="$escape_at" 'BEGIN { print (t < 4.5) }')" = 1 ] && break
    note "Escape came $escape_at s into the run, when enemies may have been there; again"
    [ "$attempt" -lt 3 ] || die "Escape could not be sent within 4.5 s of a run's start"
    career_hiscore=$(head -n1 "$RUN/data/kel.dat" 2>/dev/null || echo 0)
done
note "Escape left a new run of the hiscore mode $escape_at s in"

# The start: the ship level at its starting place, weapon 1's icon in the disc.
SHOT=$a_shot SHOT_TIME=$a_time
a_tick=$(mission_tick play-start)
[ "$(player_at)" = "0 350 500" ] || die "play-start: the ship is at '$(player_at)', not state 0 at (350, 500)"
expect_no_enemies play-start "$a_tick"
read -r matched visible < <(probe at "$SHOT" "$RUN/data/$MAIN" 3 163 540)
[ $((matched * 100)) -ge $((visible * 95)) ] || die "play-start: no weapon 1 icon at (163, 540)"
note "play-start: tick $a_tick, ship at (350, 500)"

# After Left the ship is 4 pixels a tick further left; the background has
# scrolled at 60 ticks a second, the status panel is as it was, no enemy yet.
SHOT=$b_shot SHOT_TIME=$b_time
b_tick=$(mission_tick play-moved)
read -r state x y < <(player_at) || die "play-moved: no ship"
[ "$y" -eq 500 ] && [ "$x" -le 320 ] && [ "$x" -ge 200 ] ||
    die "play-moved: the ship is at ($x, $y) after Left, not left of (350, 500)"
[ "$b_tick" -ge 150 ] && [ "$b_tick" -le 300 ] || die "play-moved was taken in tick $b_tick, not in ticks 150 to 300"
expect_no_enemies play-moved "$b_tick"
[ "$(probe diff "$a_shot" "$b_shot" 0 0 800 480)" -ge 20000 ] || die "the play field did not change between ticks $a_tick and $b_tick"
# shellcheck disable=SC2086
[ "$(probe diff "$a_shot" "$b_shot" $PANEL_INSIDE)" -eq 0 ] || die "the status panel changed while nothing happened"
rate=$(awk -v t0="$a_time" -v t1="$b_time" -v n=$((b_tick - a_tick)) 'BEGIN { printf "%d", n / (t1 - t0) }')
[ "$rate" -ge 45 ] && [ "$rate" -le 75 ] || die "the mission ran $rate ticks a second, not 60"
note "play-moved: tick $b_tick, ship at ($x, $y) in state $state; $rate ticks a second"

# While S is held shots of weapon 1 fly up from the ship and the heat bar shrinks.
SHOT=$c_shot SHOT_TIME=$c_time
c_tick=$(mission_tick play-firing)
bullets=$(probe find "$SHOT" "$RUN/data/$MAIN" 3 3)
near=$(echo "$bullets" | awk -v x="$x" 'NF == 3 && $3 < 500 && $2 >= x - 30 && $2 <= x + 130' | wc -l)
[ "$near" -ge 2 ] || die "play-firing: $near shots of weapon 1 above the ship ($(echo "$bullets" | tr '\n' ';'))"
# shellcheck disable=SC2086
[ "$(probe diff "$b_shot" "$SHOT" $HEAT_BAR)" -gt 0 ] || die "play-firing: the heat bar did not change"
[ "$c_tick" -gt 300 ] || expect_no_enemies play-firing "$c_tick"
note "play-firing: tick $c_tick, $near shots above the ship"

# Escape in the main menu ends the game.
focus_window
hold Escape 0.3
wait_exit 30
[ "$GAME_STATUS" -eq 0 ] || die "Escape in the main menu: exit status $GAME_STATUS"
# An abandoned mission records nothing.
expect_career "$career_hiscore" 0 0 0 0 0 0
echo "the mission plays"
