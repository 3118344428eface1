#pragma once
// What the four data files hold, object by object: the data builder packs
// them so, the game loads and draws from them so, and the tests and the
// benchmarks read them so.

#include <allegro.h>

#include <kel_exp.h>
#include <kel_slots.h>

#include <iterator>
#include <vector>

// main.dat: pictures only.
namespace main_file {

constexpr int panel_picture = 0;
constexpr int base_layer = 2;            // under everything, in the intro and the play field
constexpr int first_bullet_picture = 2;  // + bullet type, or + weapon for its icon
constexpr int first_enemy_picture = 6;   // + enemy type
constexpr int healthy_bar = 12;
constexpr int warning_bar = 14;
constexpr int intro_layer = 15;
constexpr int heat_bar = 17;
constexpr int objects = 18;

// By mission index. The intro scrolls over the first mission's background,
// and the last mission flies over it again; the others each have their own.
constexpr int mission_backgrounds[] = {intro_layer, 16, 13, 1, intro_layer};
constexpr int distinct_backgrounds = mission_count - 1;  // all but the last mission's

static_assert(std::size(mission_backgrounds) == mission_count, "a background for every mission");
static_assert(mission_backgrounds[mission_count - 1] == mission_backgrounds[0],
              "the last mission's is the first one's");

static_assert(first_enemy_picture == first_bullet_picture + bullet_types, "the enemies follow the bullets");
static_assert(first_enemy_picture + enemy_types < healthy_bar, "the bars follow the enemies");

}  // namespace main_file

// player.dat: the fighter in each player state.
namespace player_file {

constexpr int objects = player_states;

}  // namespace player_file

// exp.dat: the fireball's frames, then the hit spark, by explosion frame.
namespace exp_file {

constexpr int fireball_frames = Exp::last_frame + 1;
constexpr int objects = Exp::hit_spark + 1;

static_assert(Exp::hit_spark == fireball_frames, "the hit spark follows the fireball");

}  // namespace exp_file

// music.dat: tunes and samples.
namespace music_file {

constexpr int mission_tune = 0;
constexpr int shot_sample = 1;
constexpr int menu_tune = 2;
constexpr int explosion_sample = 3;
constexpr int mission_over_tune = 4;
constexpr int intro_tune = 5;
constexpr int objects = 6;

constexpr int tunes[] = {intro_tune, menu_tune, mission_tune, mission_over_tune};
constexpr int samples[] = {shot_sample, explosion_sample};

static_assert(std::size(tunes) + std::size(samples) == objects, "every object is a tune or a sample");

}  // namespace music_file

// The kind of every object, for the checked load.
inline const std::vector<int> main_kinds(main_file::objects, DAT_BITMAP);
inline const std::vector<int> player_kinds(player_file::objects, DAT_BITMAP);
inline const std::vector<int> exp_kinds(exp_file::objects, DAT_BITMAP);
inline const std::vector<int> music_kinds = [] {
    std::vector<int> kinds(music_file::objects, 0);
    for (int tune : music_file::tunes)
        kinds[tune] = DAT_MIDI;
    for (int sample : music_file::samples)
        kinds[sample] = DAT_SAMPLE;
    return kinds;
}();
