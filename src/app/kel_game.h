#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "kel_ai.h"
#include "kel_bullet.h"
#include "kel_enemy.h"
#include "kel_exp.h"
#include "kel_player.h"
#include "kel_slots.h"

class Gfx;

// Ticks that are due and not yet run: the timer raises it, the screen loops
// lower it by one for every tick they run.
extern std::atomic<int> speed_counter;

// The timer callback: one more tick is due.
void increment_speed_counter();

// Timer periods in Allegro timer units (BPS_TO_TIMER(60) and (30)).
constexpr int normal_rate = 19886;
constexpr int slow_motion_rate = 39772;

// One mission's objects and state, owned by Kel_app::start_game for the
// length of the mission; Gfx and Ai only hold pointers into it.
struct Kel_mission {
    Kel_mission(int duration, int weapons, int enemies, int types, int mission);

    static constexpr int endless_duration = 0;  // never ends by time: the hiscore mode

    // The hiscore mode: its score is kept when the player's health runs out.
    bool endless() const { return duration == endless_duration; }

    int duration;  // in ticks
    int weapons;
    int enemy_count;
    int types;
    int mission;

    Player player;
    Ai ai;
    Bullet bullets[bullet_slots];
    std::vector<Enemy> enemies;  // the enemy list, by enemy slot
    Exp exps[exp_slots];

    int tick = 1;             // the number of the tick being run
    int slow_motion = 0;      // slow-motion ticks left
    bool swap_latch = false;  // Q has changed the weapon and is still held
};

// The main menu's selection state, kept for the whole run.
struct Kel_menu {
    int item = 0;              // 0 career info, 1 select mission, 2 hiscore mode, 3 quit game
    int mission = 0;           // the mission "select mission" opens
    bool arrow_latch = false;  // an arrow has acted and not all arrows were up since
    int grid_countdown = 0;    // ticks until the glyph grid is renewed
    int result = 0;            // of the last mission
};

// The screens whose frames the loops draw.
enum class Kel_screen { intro, menu, briefing, mission, mission_over };

// Points at which a test drives the screen loops tick by tick without a
// timer: it sets Allegro's key[] and speed_counter when a frame has been
// shown, lets keys go while a loop waits for their release, and watches the
// timer and the volumes. All null in the game.
struct Kel_test_hooks {
    void (*frame_shown)(Kel_screen screen);        // after each frame reached the screen
    void (*key_wait)();                            // on every spin of a wait for a key's release
    void (*timer_rate)(int period);                // instead of installing the timer callback
    void (*volume)(int digi, int midi);            // after each set_volume
    void (*mission_set_up)(Kel_mission &mission);  // before a mission's first tick
    void (*menu_set_up)(const Kel_menu &menu);     // before the main menu's first tick
    void (*saving)();                              // as a save of the career file begins
};
extern Kel_test_hooks kel_test_hooks;

// The application: start-up, the screen loops and the career record.
class Kel_app {
public:
    Kel_app();

    void intro();
    [[noreturn]] void menu();
    int start_game(int duration, int weapons, int enemies, int types, int mission);
    void vgame_over(int score, std::string title);
    [[noreturn]] void end();
    void read_file();
    void save_file();
    bool briefing(int mission);

    int Hiscore() const { return hiscore; }
    int Mission_best(int mission) const { return mission_best[mission]; }
    int Missions_completed() const { return missions_completed; }

private:
    enum class Ending { none, abandoned, duration, health };

    Ending mission_tick(Kel_mission &m);
    void steer(Kel_mission &m);
    void slow_motion(Kel_mission &m);
    void enemy_fire(Kel_mission &m);
    void hand_over(Kel_mission &m);
    void menu_tick(Kel_menu &m);
    void menu_enter(Kel_menu &m);
    void play_mission(Kel_menu &m, int mission);
    void play_hiscore_mode(Kel_menu &m);
    void keep_hiscore(int result);
    std::string career_text() const;

    Gfx *gfx;
    int scroll = 0;
    int hiscore;
    int mission_best[mission_count];
    int missions_completed;
};
