#!/usr/bin/env bash
# A mission played for real: the hiscore mode is started from the main menu;
# the ship starts at (350, 500), moves right and fires; the background scrolls
# a pixel a tick at 60 ticks a second while the status panel stays put; no
# enemy shows in the first 300 ticks and enemies come in after them; Escape
# leaves the mission for the main menu; flown into the bottom-left corner
# the ship shows through the status panel; Escape in the menu ends the game,
# which writes back the career it started with, as no run beat its best.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

MAIN=main.dat
HEALTH_BAR="30 545 100 15"
HEAT_BAR="30 565 100 15"
PANEL="10 510 188 80"
# The ship held left and down stops at (-2, 518), in the bottom-left corner
# under the status panel.
CORNER_X=-2 CORNER_Y=518
# The career the game starts with: a hiscore-mode best that none of the runs
# here comes near (a kill is worth 12 points at most, and no run lasts
# minutes), so that neither a run left with Escape (-1) nor one lost by its
# health changes it, two missions completed and their bests.
CAREER="1000000 40 25 0 0 0 2"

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

# The ship banked left (player state 2, as holding Left leaves it) at the
# corner: 'matched visible' of its pixels that fall inside the panel.
ship_in_corner() {
    # shellcheck disable=SC2086
    probe at "$SHOT" "$RUN/data/player.dat" 2 "$CORNER_X" "$CORNER_Y" $PANEL
}

# move_right: a press of Right, then a shot (left in SHOT); pressed again
# while that shot shows the ship at its start still, as the game reads the
# keys once a tick and a press during a stall is lost.
move_right() {
    local try
    for try in 1 2 3; do
        hold Right 0.3
        ship_at_start || return 0
        note "the ship stayed at its start after Right (try $try)"
        focus_window
    done
    die "play-moved: the ship stayed at its start after Right, three times"
}

# Two shots of weapon 1 in flight in SHOT; they are left in BULLETS.
two_in_flight() {
    BULLETS=$(player_shots "$SHOT")
    [ "$(echo "$BULLETS" | grep -c .)" -ge 2 ]
}
# Weapon 1 fires every 5 ticks and its shots fly 8 pixels a tick, so two are
# up well within this many ticks of holding S, and it overheats only later.
FIRING_TICKS=60

# corner_reached: a shot that shows the ship in the corner.
corner_reached() {
    local matched visible
    peek
    read -r matched visible < <(ship_in_corner)
    [ "$visible" -gt 0 ] && [ $((matched * 100)) -ge $((visible * 40)) ]
}

start_xvfb
make_run_dir
printf '%s' "$(printf '%s\n' $CAREER)" >"$RUN/data/kel.dat"
start_game
wait_window 120

press_until Return menu_at 0
press_until Down menu_at 1
press_until Down menu_at 2
# The start, in the shot that found the ship; after Right; while S is held,
# until a shot shows two shots of weapon 1 in flight; and from then on until
# enemies show. Each one's tick is read off the scrolling background,
# counting on from the shot before. A run in which the ship had not moved
# by tick 300, when the enemies come, is left and tried again; so is one
# whose enemies win before the first shots are taken.
first_shots() {
    start_run
    a_saved=$(saved_shot)
    move_right
    b_saved=$(saved_shot)
    # Their ticks are read once both are taken, so that the look makes no
    # shot late, in the order they were taken.
    recall_shot "$a_saved"
    read_tick "$BACKGROUND" || return 1
    a_tick=$TICK
    recall_shot "$b_saved"
    read_tick "$BACKGROUND" || return 1
    b_tick=$TICK
    note "the run's start in tick $a_tick, the ship moved by tick $b_tick"
    [ "$b_tick" -le "$ENEMY_WAIT" ] || return 1
    fire_until_two_in_flight
}

# Shots while S is held, until one shows two shots of weapon 1 in flight
# (kept as c_saved, with its tick in c_tick) or FIRING_TICKS have passed
# since the first of them; fails when the enemies win first.
fire_until_two_in_flight() {
    local first=
    c_saved= c_tick=
    key_down s
    while :; do
        peek_mission_tick "$BACKGROUND" || { key_up s; return 1; }
        [ -n "$first" ] || first=$TICK
        if two_in_flight; then
            c_saved=$(saved_shot) c_tick=$TICK c_bullets=$BULLETS
            break
        fi
        [ "$TICK" -lt $((first + FIRING_TICKS)) ] || break
    done
    key_up s
    note "fired from tick $first to tick $TICK"
}

# rate_run: a run of the hiscore mode with shots back to back, from the one
# that showed the ship at its start until the enemies' first tick is due,
# before any enemy can explode and bring slow motion; then it is left. The
# shots' ticks are read afterwards, so that the many readings that the rate
# needs at either end make no shot late.
rate_run() {
    local saved=() shot
    start_run
    saved+=("$(saved_shot)")
    while [ "$(awk -v a="$TICK_ORIGIN" -v now="$(date +%s.%N)" -v rate="$NORMAL_RATE" 'BEGIN { print int((now - a) * rate) }')" -lt "$ENEMY_WAIT" ]; do
        peek
        saved+=("$(saved_shot)")
    done
    press_until Escape menu_at 2
    for shot in "${saved[@]}"; do
        recall_shot "$shot"
        read_tick "$BACKGROUND" || true
        forget_shot "$shot"
    done
}
RATE_RUNS=8  # at most: on a loaded machine a run may leave too few readings at its ends

RUNS=8  # of the hiscore mode at most, as on a loaded machine a run may be too slow
for attempt in $(seq "$RUNS"); do
    first_shots && break
    note "the first shots of run $attempt came too late (tick ${TICK:-unread}); again"
    [ "$attempt" -lt "$RUNS" ] || die "the first shots of a run came too late in $RUNS runs"
    press_until Escape menu_at 2
done
note "the hiscore mode runs"
a_shot=${a_saved%% *} b_shot=${b_saved%% *}

# Shots until one after tick 600, by when enemies have come in, or until the
# play field gives way to the "game over" screen, each looked at for enemies
# at once: none up to tick 300, and then some.
seen= deadline=$(( $(date +%s) + 120 ))
while :; do
    [ "$(date +%s)" -lt "$deadline" ] || die "neither tick 600 nor the game over screen came within 120 s"
    peek
    if ! read_tick "$BACKGROUND"; then
        # A shot caught while a frame was being put on the screen, or the
        # "game over" screen: on a slow machine the shots may all have caught
        # the enemies half hidden, until the enemies had won after tick 300.
        game_over_shows || continue
        keep game-over
        note "no enemy seen in the shots up to tick $TICK, but the ship was lost after it: game over"
        break
    fi
    seen=$(find_enemies "$SHOT")
    [ -z "$seen" ] || [ "$TICK" -gt "$ENEMY_WAIT" ] || die "enemies in tick $TICK: $(echo "$seen" | tr '\n' ';')"
    if [ -n "$seen" ]; then
        keep play-enemies
        note "play-enemies: tick $TICK: $(echo "$seen" | tr '\n' ';')"
        break
    fi
    [ "$TICK" -lt 600 ] || break
done
[ -n "$seen" ] || game_over_shows || die "no enemy by tick $TICK of the mission"

# Escape leaves the mission for the main menu, its item still selected. The
# enemies win within seconds, so the ship may be lost by now: then Escape
# closes the "game over" screen.
press_until Escape menu_at 2
keep menu-after-mission

# The rate, in runs of its own: a span long enough to tell it needs more
# readings than the first shots leave time for.
for attempt in $(seq "$RATE_RUNS"); do
    rate_run
    rate_known "the mission" "$ENEMY_WAIT" && break
    note "the readings of rate run $attempt span $RATE_SPAN s, less than the $RATE_LEAST_SPAN s that tell the rate; again"
done
expect_rate "the mission" "$ENEMY_WAIT"
note "the mission ran $RATE_LO to $RATE_HI ticks a second over $RATE_SPAN s"

# So Escape is tried once more where nothing else can end the mission: in
# a new run of the hiscore mode, whose enemies are first placed in tick 301,
# above the screen.
for attempt in 1 2 3; do
    start_run
    start_saved=$(saved_shot)
    press_until Escape menu_at 2
    recall_shot "$start_saved"
    read_tick "$BACKGROUND" || die "the mission's background does not show at the start of a run ($TILE_MATCH pixels)"
    forget_shot "$start_saved"
    start_tick=$TICK start_at=$SHOT_TIME
    # The tick due when the game could first see Escape, with a margin.
    escape_tick=$(awk -v t="$start_tick" -v a="$start_at" -v b="$KEY_DOWN_AT" -v rate="$NORMAL_RATE" 'BEGIN { printf "%d", t + (b - a) * rate + 6 }')
    [ "$escape_tick" -gt "$ENEMY_WAIT" ] || break
    note "Escape may have come as late as tick $escape_tick of the run, when enemies may have been there; again"
    [ "$attempt" -lt 3 ] || die "Escape could not be sent before tick $ENEMY_WAIT of a run"
done
note "Escape left a new run of the hiscore mode by tick $escape_tick"

# In a third run the ship flies into the bottom-left corner, where it shows
# through the status panel; from its start that takes 88 ticks, well before
# the enemies come.
start_run
focus_window
key_down Left Down
until_true 20 0 corner_reached || { keep play-corner; die "play-corner: the ship does not show in the corner under the status panel"; }
corner_saved=$(saved_shot)
key_up Left Down
press_until Escape menu_at 2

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
[ "$b_tick" -le "$ENEMY_WAIT" ] && expect_no_enemies play-moved "$b_tick"
[ "$(probe diff "$a_shot" "$b_shot" 0 0 800 480)" -ge 20000 ] || die "the play field did not change between ticks $a_tick and $b_tick"
changed=$(probe diff_under "$a_shot" "$b_shot" "$RUN/data/$MAIN" 0 10 510)
# shellcheck disable=SC2086
changed=$((changed + $(probe diff "$a_shot" "$b_shot" $HEALTH_BAR) + $(probe diff "$a_shot" "$b_shot" $HEAT_BAR)))
[ "$changed" -eq 0 ] || die "the status panel changed while nothing happened ($changed pixels)"
note "play-moved: tick $b_tick, ship at ($x, $y) in state $state"

# While S is held shots of weapon 1 fly up from the ship and the heat bar
# shrinks: the first shot with two of them in flight.
[ -n "$c_saved" ] || die "play-firing: no shot showed two shots of weapon 1 in flight while S was held"
SHOT=${c_saved%% *}
keep play-firing
near=$(echo "$c_bullets" | awk -v x="$x" '$2 >= x - 30 && $2 <= x + 130' | wc -l)
[ "$near" -ge 2 ] || die "play-firing: $near shots of weapon 1 above the ship ($(echo "$c_bullets" | tr '\n' ';'))"
# shellcheck disable=SC2086
[ "$(probe diff "$b_shot" "$SHOT" $HEAT_BAR)" -gt 0 ] || die "play-firing: the heat bar did not change"
[ "$c_tick" -gt "$ENEMY_WAIT" ] || expect_no_enemies play-firing "$c_tick"
note "play-firing: tick $c_tick, $near shots above the ship"

# In the corner the ship shows through the status panel around its gauges.
SHOT=${corner_saved%% *}
keep play-corner
read -r ship_matched ship_visible < <(ship_in_corner)
[ "$ship_visible" -gt 0 ] && [ $((ship_matched * 100)) -ge $((ship_visible * 40)) ] ||
    die "play-corner: $ship_matched of the ship's $ship_visible pixels under the status panel show"
read -r matched visible < <(probe at "$SHOT" "$RUN/data/$MAIN" 0 10 510)
[ $((matched * 100)) -ge $((visible * 60)) ] || die "play-corner: no status panel at (10, 510) ($matched of $visible)"
note "play-corner: $ship_matched of the ship's $ship_visible pixels under the status panel show"

# Escape in the main menu ends the game.
press_until_exit Escape 30
[ "$GAME_STATUS" -eq 0 ] || die "Escape in the main menu: exit status $GAME_STATUS"
# No run beat the hiscore-mode best, and the game wrote the career back as it was.
# shellcheck disable=SC2086
expect_career $CAREER
echo "the mission plays"
