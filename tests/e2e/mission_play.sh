#!/usr/bin/env bash
# A mission played for real: the hiscore mode is started from the main menu;
# the ship starts at (350, 500), moves left and fires; the background scrolls
# a pixel a tick at 60 ticks a second while the status panel stays put; no
# enemy shows in the first 300 ticks and enemies come in after them; Escape
# leaves the mission for the main menu; flown into the bottom-left corner
# the ship shows through the status panel; Escape in the menu ends the game.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

MAIN=main.dat
BACKGROUND=15   # the background of mission index 0, which the hiscore mode shows
HEALTH_BAR="30 545 100 15"
HEAT_BAR="30 565 100 15"
PANEL="10 510 188 80"
# The ship held left and down stops at (-2, 518), in the bottom-left corner
# under the status panel.
CORNER_X=-2 CORNER_Y=518

expect_no_enemies() {
    local seen
    seen=$(find_enemies "$SHOT")
    [ -z "$seen" ] || die "$1: enemies in tick $2: $(echo "$seen" | tr '\n' ';')"
}

player_at() {
    find_player "$SHOT"
}

# start_run: Enter on "hiscore mode" starts a run: a shot shows the ship at
# its start. The shot's tick is read later, from the time Enter was released.
start_run() {
    press_until Return ship_at_start
    tick_origin "$RELEASED_AT"
}

# A quick look, so that the run's first shots come early: the level ship at
# (350, 500).
ship_at_start() {
    local matched visible
    peek
    read -r matched visible < <(probe at "$SHOT" "$RUN/data/player.dat" 0 350 500)
    [ "$visible" -gt 0 ] && [ $((matched * 100)) -ge $((visible * 85)) ]
}

# The ship banked left (player state 2, as holding Left leaves it) at the
# corner: 'matched visible' of its pixels that fall inside the panel.
ship_in_corner() {
    # shellcheck disable=SC2086
    probe at "$SHOT" "$RUN/data/player.dat" 2 "$CORNER_X" "$CORNER_Y" $PANEL
}

# corner_reached: a shot that shows the ship in the corner.
corner_reached() {
    local matched visible
    peek
    read -r matched visible < <(ship_in_corner)
    [ "$visible" -gt 0 ] && [ $((matched * 100)) -ge $((visible * 40)) ]
}

start_xvfb
make_run_dir
start_game
wait_window 120

press_until Return menu_at 0
press_until Down menu_at 1
press_until Down menu_at 2
# The shots are taken first and looked at afterwards, so that neither a slow
# look makes a later shot late nor the enemies, who win within seconds, end
# the mission first: the start, in the shot that found the ship; after Right;
# a few while S is held; and from then on until enemies show. Each one's
# tick is read off the scrolling background, counting on from the shot
# before, which only needs the shots to be taken close together. A run in
# which the ship was found only after tick 300, when the enemies come, or
# that ended before these first shots, is left and tried again.
first_shots() {
    start_run
    a_saved=$(saved_shot)
    hold Right 0.3
    peek
    b_saved=$(saved_shot)
    xdotool keydown s
    firing_saved=()
    for _ in 1 2 3; do
        peek
        firing_saved+=("$(saved_shot)")
    done
    xdotool keyup s
    read_ticks "$BACKGROUND" "$a_saved" "$b_saved" "${firing_saved[@]}"
    local i
    for i in 0 1 2 3 4; do
        [ -n "${TICKS[$i]}" ] || return 1
    done
    [ "${TICKS[0]}" -le 300 ]
}
for attempt in 1 2 3; do
    first_shots && break
    note "the first shots of run $attempt came too late (ticks ${TICKS[*]}); again"
    [ "$attempt" -lt 3 ] || die "the first shots of a run came too late in three runs"
    press_until Escape menu_at 2
done
note "the hiscore mode runs"
a_tick=${TICKS[0]} a_shot=${a_saved%% *} a_stamp="${TICKS[0]} ${a_saved#* }"
b_tick=${TICKS[1]} b_shot=${b_saved%% *}
firing_ticks=("${TICKS[@]:2:3}")
e_stamp="${TICKS[1]} ${b_saved#* }"
for i in 0 1 2; do
    [ "${firing_ticks[$i]}" -gt 300 ] || e_stamp="${firing_ticks[$i]} ${firing_saved[$i]#* }"
done

# Shots until tick 600, by when enemies have come in, or until the play
# field gives way to the "game over" screen; looked for enemies afterwards.
waiting_saved=() waiting_ticks=() unreadable=0
while [ "$TICK" -lt 600 ] && [ "$unreadable" -lt 3 ]; do
    peek
    # One shot may be caught while a frame is being put on the screen.
    if ! read_tick "$BACKGROUND"; then
        unreadable=$((unreadable + 1))
        continue
    fi
    unreadable=0
    waiting_saved+=("$(saved_shot)") waiting_ticks+=("$TICK")
    # The rate is taken before any enemy can explode, so before slow motion.
    [ "$TICK" -gt 300 ] || e_stamp=$(stamp)
done
last_saved=$(saved_shot)
seen=
for i in "${!waiting_saved[@]}"; do
    SHOT=${waiting_saved[$i]%% *} tick=${waiting_ticks[$i]}
    seen=$(find_enemies "$SHOT")
    [ -z "$seen" ] || [ "$tick" -gt 300 ] || die "enemies in tick $tick: $(echo "$seen" | tr '\n' ';')"
    [ -z "$seen" ] || break
done
if [ -n "$seen" ]; then
    keep play-enemies
    note "play-enemies: tick $tick: $(echo "$seen" | tr '\n' ';')"
else
    # On a slow machine the shots may all have caught the enemies half
    # hidden, until the enemies had won: the "game over" screen after tick
    # 300 shows that they came then, in the last shot, which no reading saved.
    recall_shot "$last_saved"
    [ "$unreadable" -ge 3 ] && [ "$(count_colour "$SHOT" 200 240 400 90 "$WHITE")" -ge 200 ] ||
        die "no enemy by tick $TICK of the mission"
    keep game-over
    note "no enemy seen in the shots up to tick $TICK, but the ship was lost after it: game over"
fi

# Escape leaves the mission for the main menu, its item still selected. The
# enemies win within seconds, so the ship may be lost by now: then Escape
# closes the "game over" screen.
press_until Escape menu_at 2
keep menu-after-mission

# So Escape is tried once more where nothing else can end the mission: in
# a new run of the hiscore mode, whose enemies are first placed in tick 301,
# above the screen.
for attempt in 1 2 3; do
    start_run
    start_saved=$(saved_shot)
    press_until Escape menu_at 2
    recall_shot "$start_saved"
    read_tick "$BACKGROUND" || die "the mission's background does not show at the start of a run ($TILE_MATCH pixels)"
    start_tick=$TICK start_at=$SHOT_TIME
    # The tick due when the game could first see Escape, with a margin.
    escape_tick=$(awk -v t="$start_tick" -v a="$start_at" -v b="$KEY_DOWN_AT" 'BEGIN { printf "%d", t + (b - a) * 60 + 6 }')
    [ "$escape_tick" -gt 300 ] || break
    note "Escape may have come as late as tick $escape_tick of the run, when enemies may have been there; again"
    [ "$attempt" -lt 3 ] || die "Escape could not be sent before tick 300 of a run"
done
note "Escape left a new run of the hiscore mode by tick $escape_tick"

# In a third run the ship flies into the bottom-left corner, where it shows
# through the status panel; from its start that takes 88 ticks, well before
# the enemies come.
start_run
focus_window
xdotool keydown Left Down
sleep 1.5
until_true 20 0 corner_reached || { keep play-corner; die "play-corner: the ship does not show in the corner under the status panel"; }
corner_shot=$SHOT
xdotool keyup Left Down
press_until Escape menu_at 2
# A run whose ship was lost may have changed the hiscore-mode best: the one
# recorded after the last run is what must stay.
career_hiscore=$(head -n1 "$RUN/data/kel.dat" 2>/dev/null || echo 0)

# The start: the ship level at its starting place, weapon 1's icon in the disc.
SHOT=$a_shot
keep play-start
[ "$(player_at)" = "0 350 500" ] || die "play-start: the ship is at '$(player_at)', not state 0 at (350, 500)"
expect_no_enemies play-start "$a_tick"
read -r matched visible < <(probe at "$SHOT" "$RUN/data/$MAIN" 3 163 540)
[ $((matched * 100)) -ge $((visible * 95)) ] || die "play-start: no weapon 1 icon at (163, 540)"
note "play-start: tick $a_tick, ship at (350, 500)"

# After Right the ship is further right by steps of 4 pixels; the play field
# has scrolled, the status panel and its full bars are as they were, no
# enemy yet while the enemies wait (300 ticks). (Right, because on a loaded
# machine a hold may last several times as long, and to the left the ship
# soon goes under the status panel.)
SHOT=$b_shot
keep play-moved
read -r state x y < <(player_at) || die "play-moved: no ship"
[ "$y" -eq 500 ] && [ "$x" -gt 350 ] && [ "$x" -le 742 ] && [ $(((x - 350) % 4)) -eq 0 ] ||
    die "play-moved: the ship is at ($x, $y) after Right, not in steps of 4 right of (350, 500)"
[ "$b_tick" -le 300 ] && expect_no_enemies play-moved "$b_tick"
[ "$(probe diff "$a_shot" "$b_shot" 0 0 800 480)" -ge 20000 ] || die "the play field did not change between ticks $a_tick and $b_tick"
changed=$(probe diff_under "$a_shot" "$b_shot" "$RUN/data/$MAIN" 0 10 510)
# shellcheck disable=SC2086
changed=$((changed + $(probe diff "$a_shot" "$b_shot" $HEALTH_BAR) + $(probe diff "$a_shot" "$b_shot" $HEAT_BAR)))
[ "$changed" -eq 0 ] || die "the status panel changed while nothing happened ($changed pixels)"
note "play-moved: tick $b_tick, ship at ($x, $y) in state $state"

expect_rate "the mission" "$a_stamp" "$e_stamp"
note "the mission ran $RATE_LO to $RATE_HI ticks a second over $RATE_SPAN s"

# While S is held shots of weapon 1 fly up from the ship and the heat bar
# shrinks: the first shot with two of them in flight.
c_shot=
for i in "${!firing_saved[@]}"; do
    SHOT=${firing_saved[$i]%% *} c_tick=${firing_ticks[$i]}
    [ -n "$c_tick" ] || continue
    bullets=$(probe find "$SHOT" "$RUN/data/$MAIN" 3 3)
    if [ "$(echo "$bullets" | awk 'NF == 3 && $3 < 500' | wc -l)" -ge 2 ]; then
        c_shot=$SHOT
        break
    fi
done
[ -n "$c_shot" ] || die "play-firing: no shot showed two shots of weapon 1 in flight while S was held"
keep play-firing
near=$(echo "$bullets" | awk -v x="$x" 'NF == 3 && $3 < 500 && $2 >= x - 30 && $2 <= x + 130' | wc -l)
[ "$near" -ge 2 ] || die "play-firing: $near shots of weapon 1 above the ship ($(echo "$bullets" | tr '\n' ';'))"
# shellcheck disable=SC2086
[ "$(probe diff "$b_shot" "$SHOT" $HEAT_BAR)" -gt 0 ] || die "play-firing: the heat bar did not change"
[ "$c_tick" -gt 300 ] || expect_no_enemies play-firing "$c_tick"
note "play-firing: tick $c_tick, $near shots above the ship"

# In the corner the ship shows through the status panel around its gauges.
SHOT=$corner_shot
keep play-corner
read -r ship_matched ship_visible < <(ship_in_corner)
[ "$ship_visible" -gt 0 ] && [ $((ship_matched * 100)) -ge $((ship_visible * 40)) ] ||
    die "play-corner: $ship_matched of the ship's $ship_visible pixels under the status panel show"
read -r matched visible < <(probe at "$SHOT" "$RUN/data/$MAIN" 0 10 510)
[ $((matched * 100)) -ge $((visible * 60)) ] || die "play-corner: no status panel at (10, 510) ($matched of $visible)"
note "play-corner: $ship_matched of the ship's $ship_visible pixels under the status panel show"

# Escape in the main menu ends the game.
focus_window
hold Escape 0.3
wait_exit 30
[ "$GAME_STATUS" -eq 0 ] || die "Escape in the main menu: exit status $GAME_STATUS"
# An abandoned mission records nothing.
expect_career "$career_hiscore" 0 0 0 0 0 0
echo "the mission plays"
