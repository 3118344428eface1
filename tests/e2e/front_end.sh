#!/usr/bin/env bash
# The whole front end played for real: the intro with its ships, Enter to
# the main menu, Down to "select mission", Enter to the first briefing, Enter
# to the mission, Escape back to the menu, Down twice to "quit game" and
# Enter: the game exits with status 0 and data/kel.dat holds seven values.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

MAIN=main.dat

# The ten intro ships: main.dat object, x, pixels per tick, offset (y = t k + c).
INTRO_SHIPS="8 100 2.4 -600
10 200 2.1 -580
9 340 2.3 -600
8 430 2.5 -620
11 660 2.6 -587
11 100 2.3 -930
9 200 2.2 -830
10 340 2.4 -910
9 430 2.5 -900
8 660 2.6 -867"

# Every sighting must be one of the ten ships at its own x, and all of them
# at the y positions of one tick (or of the next, should the screenshot catch
# the screen while a frame is being put on it). Prints that tick.
intro_tick_of_ships() {
    awk -v ships="$INTRO_SHIPS" '
        BEGIN { n = split(ships, rows, "\n")
                for (i = 1; i <= n; i++) { split(rows[i], f, " "); obj[i] = f[1]; x[i] = f[2]; k[i] = f[3]; c[i] = f[4] } }
        NF == 3 {
            found = 0
            for (i = 1; i <= n; i++) {
                if (obj[i] != $1 || x[i] != $2) continue
                for (t = 201; t <= 699; t++) {
                    y = t * k[i] + c[i]; y = (y < 0) ? -int(-y) : int(y)
                    if (y == $3) { hits[t]++; found = 1 }
                }
            }
            if (!found) { print "stray " $0; bad = 1 }
            sightings++
        }
        END {
            if (bad) exit 1
            best = -1
            for (t = 201; t <= 699 && best < 0; t++) if (hits[t] == sightings) best = t
            for (t = 201; t <= 699 && best < 0; t++) if (hits[t] + hits[t + 1] == sightings) best = t
            if (sightings < 3 || best < 0) { print "no common tick for " sightings " sightings"; exit 1 }
            print best
        }'
}

# intro_ships_seen: a shot of the intro with at least three ships in it.
intro_ships_seen() {
    peek
    ships=$(find_enemies "$SHOT")
    [ "$(echo "$ships" | grep -c .)" -ge 3 ]
}

start_xvfb
make_run_dir
start_game
wait_window 120

# The intro from about 4 s in: the first row of ships flies down the screen.
until_true 60 0.2 intro_ships_seen || die "intro-ships: no three intro ships in a shot within 60 s"
keep intro-ships
tick=$(echo "$ships" | intro_tick_of_ships) || die "intro-ships: the ships are not the intro's: $tick ($(echo "$ships" | tr '\n' ';'))"
note "intro-ships: $(echo "$ships" | wc -l) ships, all where tick $tick puts them"

# Enter skips the intro: the main menu with "career info" marked.
press_until Return menu_at 0
keep menu
[ "$(count_colour "$SHOT" 250 100 300 50 "$GOLD")" -ge 100 ] || die "menu: no gold title"
[ "$(count_colour "$SHOT" 50 200 250 175 "$GOLD")" -ge 300 ] || die "menu: no gold menu items"
[ "$(count_colour "$SHOT" 250 400 300 25 "$GOLD")" -ge 50 ] || die "menu: no gold footer"
[ "$(count_colour "$SHOT" 400 200 350 25 "$WHITE")" -ge 50 ] || die "menu: no white rank line"
[ "$(count_colour "$SHOT" 400 250 350 25 "$GOLD")" -ge 50 ] || die "menu: no missions-completed line"
[ "$(count_colour "$SHOT" 0 430 800 170 "$GREY")" -ge 1000 ] || die "menu: no glyph grid"
note "menu: title, items, footer, info lines and glyph grid"

# Down selects "select mission", whose info lines name the first mission.
press_until Down menu_at 1
keep menu-select-mission
[ "$(count_colour "$SHOT" 400 200 350 25 "$WHITE")" -ge 50 ] || die "menu-select-mission: no white mission line"
[ "$(count_colour "$SHOT" 400 300 350 25 "$GOLD")" -ge 50 ] || die "menu-select-mission: no 'use left and right' line"

# Enter opens the briefing of the first mission.
press_until Return in_briefing
keep briefing
[ "$(count_colour "$SHOT" 50 100 700 500 "$GOLD")" -ge 100 ] || die "briefing: no gold briefing lines"
note "briefing: white title, gold lines over the glyph grid"

# Enter starts the mission: the ship at its start, the status panel with
# weapon 1's icon, the first mission's background.
press_until Return in_mission
keep playfield
read -r state x y < <(find_player "$SHOT")
[ "$x" -eq 350 ] && [ "$y" -eq 500 ] || die "playfield: the ship is at ($x, $y), not (350, 500)"
read -r matched visible < <(probe at "$SHOT" "$RUN/data/$MAIN" 3 163 540)
[ $((matched * 100)) -ge $((visible * 95)) ] || die "playfield: no weapon 1 icon at (163, 540)"
read -r matched visible < <(probe at "$SHOT" "$RUN/data/$MAIN" 0 10 510)
[ $((matched * 100)) -ge $((visible * 60)) ] || die "playfield: no status panel at (10, 510) ($matched of $visible)"
read -r scroll matched visible < <(probe tile "$SHOT" "$RUN/data/$MAIN" "$BACKGROUND")
[ $((matched * 100)) -ge $((visible * 60)) ] || die "playfield: not the first mission's background ($matched of $visible)"
note "playfield: ship at ($x, $y), panel and icon in place, background at scroll $scroll"

# Escape leaves the mission; the menu keeps "select mission" selected.
press_until Escape menu_at 1
keep menu-after-mission

# Down twice to "quit game", whose info line thanks the player, and Enter.
press_until Down menu_at 2
press_until Down menu_at 3
keep menu-quit
[ "$(count_colour "$SHOT" 400 200 350 25 "$WHITE")" -ge 50 ] || die "menu-quit: no 'Thanks for playing'"
quit_from_menu
# Nothing was won: seven zeros.
expect_career 0 0 0 0 0 0 0
echo "the front end plays"
