#include "kel_game.h"

#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>

#include "kel_data_layout.h"
#include "kel_gfx.h"
#include "kel_signals.h"

std::atomic<int> speed_counter{0};

void increment_speed_counter()
{
    speed_counter.fetch_add(1);
}

Kel_test_hooks kel_test_hooks = {};

namespace {

// Tunes and samples, by their object in music.dat.
using namespace music_file;

constexpr int last_intro_tick = 1299;
constexpr int key_step = 4;      // pixels per tick of a sideways move
constexpr int enemy_wait = 300;  // ticks before the enemies first move
constexpr int slow_motion_ticks = 300;
constexpr int slow_motion_explosions = 2;  // more running than this start it
constexpr int enemy_fire_odds = 6;         // one tick in this many lets the pick fire
constexpr int scroll_height = 600;
constexpr int grid_ticks = 10;  // the glyph grid is renewed this often

constexpr int full_volume = 255;
constexpr int slow_motion_digi_volume = 0;
constexpr int slow_motion_midi_volume = 100;

// Menu items.
constexpr int career_info = 0;
constexpr int select_mission = 1;
constexpr int hiscore_item = 2;
constexpr int quit_game = 3;

struct Mission_parameters {
    int duration, weapons, enemies, types, mission;
};

// By mission index, which ends each row.
constexpr Mission_parameters story_missions[] = {
    {3000, 1, 20, 1, 0},
    {4000, 2, 8, 2, 1},
    {4000, 2, 10, 3, 2},
    {5000, 3, 12, 4, 3},
    {6000, 3, 14, 5, 4},
};
static_assert(std::size(story_missions) == mission_count, "a row for every mission");
constexpr Mission_parameters hiscore_mode = {Kel_mission::endless_duration, 3, 14, 5, 0};

void set_timer_rate(int period)
{
    if (kel_test_hooks.timer_rate)
        kel_test_hooks.timer_rate(period);
    else
        install_int_ex(increment_speed_counter, period);
}

void set_volumes(Gfx &gfx, int digi, int midi)
{
    gfx.set_volumes(digi, midi);
    if (kel_test_hooks.volume)
        kel_test_hooks.volume(digi, midi);
}

// Full volume and 60 ticks a second, after slow motion.
void normal_pace(Gfx &gfx)
{
    set_volumes(gfx, full_volume, full_volume);
    set_timer_rate(normal_rate);
}

void frame_shown(Kel_screen screen)
{
    if (kel_test_hooks.frame_shown)
        kel_test_hooks.frame_shown(screen);
    end_on_signal();
}

// Spins without sleeping: Allegro updates key[] from its own thread.
void spin()
{
    if (kel_test_hooks.key_wait)
        kel_test_hooks.key_wait();
    end_on_signal();
}

void wait_for_release(int k)
{
    while (key[k])
        spin();
}

bool arrow_held()
{
    return key[KEY_UP] || key[KEY_DOWN] || key[KEY_LEFT] || key[KEY_RIGHT];
}

}  // namespace

Kel_mission::Kel_mission(int duration, int weapons, int enemy_count, int types, int mission)
    : duration(duration),
      weapons(weapons),
      enemy_count(enemy_count),
      types(types),
      mission(mission),
      player(weapons),
      ai(enemy_count),
      enemies(enemy_count, Enemy(types))
{
}

Kel_app::Kel_app() : gfx(nullptr), hiscore(0), mission_best{}, missions_completed(0)
{
    hold_end_signals();
    const bool started = install_allegro(SYSTEM_AUTODETECT, &errno, atexit) == 0;
    catch_end_signals();
    // Without a system driver (no display) the next calls would crash.
    if (!started) {
        fputs("Could not start Allegro: is there a display?\n", stderr);
        exit(1);
    }
    install_keyboard();
    install_timer();
    set_timer_rate(normal_rate);
    gfx = new Gfx;
    gfx->create_masks();
    end_on_signal();  // one that came while loading
}

void Kel_app::end()
{
    save_file();
    exit(0);
}

// Mission loop.

int Kel_app::start_game(int duration, int weapons, int enemies, int types, int mission)
{
    gfx->midi(mission_tune);
    auto m = std::make_unique<Kel_mission>(duration, weapons, enemies, types, mission);
    hand_over(*m);
    scroll = 0;
    if (kel_test_hooks.mission_set_up)
        kel_test_hooks.mission_set_up(*m);

    Ending ending = Ending::none;
    while (ending == Ending::none) {
        while (speed_counter > 0) {
            ending = mission_tick(*m);
            if (ending != Ending::none)
                break;
            ++m->tick;
            --speed_counter;
        }
        if (ending != Ending::none)
            break;
        gfx->draw_game(scroll);
        gfx->draw_buffer();
        frame_shown(Kel_screen::mission);
    }

    if (m->slow_motion > 0)
        normal_pace(*gfx);
    const int score = m->player.Score();
    switch (ending) {
    case Ending::abandoned: return -1;
    case Ending::health: return m->endless() ? score : 0;
    default: return score;
    }
}

// Hands every object of the mission to Gfx and Ai under its slot number.
void Kel_app::hand_over(Kel_mission &m)
{
    gfx->pass_player(&m.player);
    m.ai.pass_player(&m.player);
    gfx->pass_noe(m.enemy_count);
    gfx->pass_mission(m.mission);
    m.player.set_score(0);
    for (int i = 0; i < bullet_slots; ++i) {
        gfx->pass_bullet(&m.bullets[i], i);
        m.ai.pass_bullet(&m.bullets[i], i);
    }
    for (int i = 0; i < m.enemy_count; ++i) {
        gfx->pass_enemy(&m.enemies[i], i);
        m.ai.pass_enemy(&m.enemies[i], i);
    }
    for (int i = 0; i < exp_slots; ++i) {
        gfx->pass_exp(&m.exps[i], i);
        m.ai.pass_exp(&m.exps[i], i);
    }
}

// One tick of a mission. An ending leaves it at once, before the caller
// counts the tick.
Kel_app::Ending Kel_app::mission_tick(Kel_mission &m)
{
    if (key[KEY_ESC]) {
        wait_for_release(KEY_ESC);
        return Ending::abandoned;
    }
    steer(m);
    slow_motion(m);
    if (m.ai.no_frame0_exps() > 0)
        gfx->digi(explosion_sample);
    enemy_fire(m);
    m.ai.move_bullets();
    if (m.tick > enemy_wait)
        m.ai.move_enemys();
    m.ai.update_exps();
    gfx->collision();
    m.player.update_state();
    m.player.update_weapons();
    scroll = (scroll + 1) % scroll_height;

    if (m.tick == m.duration)
        return Ending::duration;
    if (m.player.Health() > 0)
        return Ending::none;
    if (m.endless())  // before the screen, which an end signal may cut short
        keep_hiscore(m.player.Score());
    vgame_over(m.player.Score(), "game over");
    return Ending::health;
}

// The player's keys: up and down, the weapon swap, then rolls or sideways
// moves and shots, which a running roll leaves out.
void Kel_app::steer(Kel_mission &m)
{
    Player &p = m.player;
    if (key[KEY_UP])
        p.move_up();
    if (key[KEY_DOWN])
        p.move_down();

    if (key[KEY_Q] && !m.swap_latch) {
        p.swap_weapons();
        m.swap_latch = true;
    }
    if (!key[KEY_Q])
        m.swap_latch = false;

    if (p.Spinning())
        return;
    if (key[KEY_A]) {
        if (key[KEY_LEFT])
            p.spin(0);
        if (key[KEY_RIGHT])
            p.spin(1);
        return;
    }
    if (key[KEY_LEFT])
        p.move_left(key_step);
    if (key[KEY_RIGHT])
        p.move_right(key_step);
    if (key[KEY_S] && p.Delay() == 0 && !p.Overheated()) {
        m.ai.fire();
        gfx->digi(shot_sample);
    }
}

// Starts slow motion when enough explosions run, and counts it down; the
// starting tick counts as its first.
void Kel_app::slow_motion(Kel_mission &m)
{
    if (m.slow_motion == 0 && m.ai.no_exps() > slow_motion_explosions) {
        m.slow_motion = slow_motion_ticks;
        set_volumes(*gfx, slow_motion_digi_volume, slow_motion_midi_volume);
        set_timer_rate(slow_motion_rate);
    }
    if (m.slow_motion > 0 && --m.slow_motion == 0)
        normal_pace(*gfx);
}

// Both draws are made in every tick, whoever then fires.
void Kel_app::enemy_fire(Kel_mission &m)
{
    Enemy &e = m.enemies[rand() % m.enemy_count];
    const bool chance = rand() % enemy_fire_odds == 0;
    if (chance && e.fires()) {
        m.ai.enemy_fire(&e);
        gfx->digi(shot_sample);
    }
}

void Kel_app::vgame_over(int score, std::string title)
{
    normal_pace(*gfx);
    gfx->midi(mission_over_tune);
    while (!key[KEY_ENTER] && !key[KEY_ESC]) {
        gfx->draw_game_over(score, title);
        gfx->draw_buffer();
        frame_shown(Kel_screen::mission_over);
    }
    while (key[KEY_ENTER] || key[KEY_ESC])
        spin();
}

// Intro, main menu and briefing.

void Kel_app::intro()
{
    gfx->midi(intro_tune);
    int ticks = 0;
    while (ticks <= last_intro_tick) {
        while (speed_counter > 0) {
            if (key[KEY_ENTER]) {
                wait_for_release(KEY_ENTER);
                return;
            }
            if (key[KEY_ESC])
                end();
            ++ticks;
            --speed_counter;
        }
        gfx->intro(ticks);
        gfx->draw_buffer();
        frame_shown(Kel_screen::intro);
    }
}

void Kel_app::menu()
{
    read_file();
    intro();
    gfx->midi(menu_tune);
    Kel_menu m;
    if (kel_test_hooks.menu_set_up)
        kel_test_hooks.menu_set_up(m);
    for (;;) {
        while (speed_counter > 0) {
            menu_tick(m);
            --speed_counter;
        }
        gfx->draw_main_menu(m.item, m.mission, hiscore, missions_completed, mission_best);
        gfx->draw_buffer();
        frame_shown(Kel_screen::menu);
    }
}

// One menu tick. At most one arrow acts per tick, so the selection leaves its
// range by one step at most and is put back before the tick ends; Enter acts
// on the selection as the arrows of the same tick left it.
void Kel_app::menu_tick(Kel_menu &m)
{
    if (key[KEY_ESC])
        end();
    if (key[KEY_UP] && !m.arrow_latch) {
        --m.item;
        m.arrow_latch = true;
    }
    if (key[KEY_DOWN] && !m.arrow_latch) {
        ++m.item;
        m.arrow_latch = true;
    }
    if (key[KEY_LEFT] && !m.arrow_latch && m.item == select_mission) {
        --m.mission;
        m.arrow_latch = true;
    }
    if (key[KEY_RIGHT] && !m.arrow_latch && m.item == select_mission && missions_completed > m.mission) {
        ++m.mission;
        m.arrow_latch = true;
    }
    if (key[KEY_ENTER]) {
        wait_for_release(KEY_ENTER);
        menu_enter(m);
        gfx->midi(menu_tune);
    }
    if (!arrow_held())
        m.arrow_latch = false;
    m.item = std::clamp(m.item, career_info, quit_game);
    m.mission = std::clamp(m.mission, 0, mission_count - 1);
    if (m.grid_countdown == 0) {
        m.grid_countdown = grid_ticks;
        gfx->draw_text();
    }
    --m.grid_countdown;
}

void Kel_app::menu_enter(Kel_menu &m)
{
    switch (m.item) {
    case select_mission:
        if (m.mission >= 0 && m.mission < mission_count)
            play_mission(m, m.mission);
        break;
    case hiscore_item: play_hiscore_mode(m); break;
    case quit_game: end();
    default:  // career info, or an item an arrow of this tick moved past an end
        break;
    }
}

// The briefing, then the mission; its result goes into the career record,
// saved once with all its changes, so that a best never lands without the
// completion that came with it.
void Kel_app::play_mission(Kel_menu &m, int mission)
{
    if (!briefing(mission))
        return;
    const Mission_parameters &p = story_missions[mission];
    m.result = start_game(p.duration, p.weapons, p.enemies, p.types, p.mission);
    bool changed = false;
    if (m.result > mission_best[mission]) {
        mission_best[mission] = m.result;
        changed = true;
    }
    if (missions_completed == mission && m.result > 0) {
        ++missions_completed;
        changed = true;
    }
    if (changed)
        save_file();
    if (m.result > 0)
        vgame_over(m.result, "misson completed");
}

// A run lost by health has kept its score before its "game over" screen
// (mission_tick); an abandoned run's -1 may still beat a best from the
// career file.
void Kel_app::play_hiscore_mode(Kel_menu &m)
{
    const Mission_parameters &p = hiscore_mode;
    m.result = start_game(p.duration, p.weapons, p.enemies, p.types, p.mission);
    keep_hiscore(m.result);
}

void Kel_app::keep_hiscore(int result)
{
    if (result > hiscore) {
        hiscore = result;
        save_file();
    }
}

bool Kel_app::briefing(int mission)
{
    gfx->read_briefing(mission);
    int grid_countdown = 0;
    while (!key[KEY_ENTER]) {
        while (speed_counter > 0) {
            if (grid_countdown == 0) {
                gfx->draw_text();
                grid_countdown = grid_ticks;
            }
            --grid_countdown;
            if (key[KEY_ESC]) {
                wait_for_release(KEY_ESC);
                return false;
            }
            --speed_counter;
        }
        gfx->draw_briefing(mission);
        gfx->draw_buffer();
        frame_shown(Kel_screen::briefing);
    }
    wait_for_release(KEY_ENTER);
    return true;
}
