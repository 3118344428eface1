/*
 * Draws each screen of the game into an off-screen buffer, plays its music and samples, and tests
 * sprite collisions. start_up sets 16-bit colour and, for display, the 800 by 600 mode and sound.
 * It then creates buffer and menu_background, loads the four checked data files and the two fonts,
 * and ends the program with a message if any step fails. create_masks must run after loading and
 * before collision, which reads the masks it builds. Each draw call paints into buffer, and
 * draw_buffer copies the buffer to the screen and clears it for the next frame.
 */
#include "kel_gfx.h"

#include "kel_data_layout.h"
#include "kel_datafile_check.h"
#include "kel_mission_titles.h"

#include <alsa/asoundlib.h>
#include <allegro.h>
#include <alfont.h>
#include <pmask.h>

#include <kel_bullet.h>
#include <kel_enemy.h>
#include <kel_exp.h>
#include <kel_player.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

// Each is called with the object number on every midi or digi call, whether or not sound is
// installed.
void (*gfx_midi_observer)(int object) = nullptr;
void (*gfx_digi_observer)(int object) = nullptr;

namespace {

constexpr int screen_w = 800;
constexpr int screen_h = 600;

const char *const buffer_failure = "Could not create buffer - check your stuff";
const char *const datafile_failure = "Oh dear. You ruined the datafiles.";
const char *const font_failure = "<_< What happened to the fonts, honey?";
// Without the mode there is no screen, and the first frame would crash.
const char *const mode_failure = "Could not set the 800 x 600 16-bit graphics mode.";

using namespace main_file;

// Health the player loses to one enemy shot and to one ramming enemy.
constexpr int enemy_shot_damage = 10;
constexpr int ramming_damage = 20;
// Every enemy type except 1 explodes twice, with the second explosion this many pixels to the
// right of the first.
constexpr int second_explosion_dx = 40;
// Hit sparks start this many pixels up and to the left of the bullet.
constexpr int hit_spark_offset = 15;

constexpr int sample_volume = 200;
// Passed to play_sample as the pitch; in Allegro, 1000 plays the sample at its own speed.
constexpr int sample_pitch = 1000;
constexpr int full_digital_volume = 255;

const char *const alphabet = "abcdefghijklmnopqrstuvwqyz";
constexpr int alphabet_size = 26;
// 32 columns by 24 rows, 25 pixels apart starting at 5, reach x 780 and y 580, which fills the 800
// by 600 screen.
constexpr int grid_columns = 32;
constexpr int grid_rows = 24;

// Enemies that fly across the intro, drawn by their type's picture.
struct Intro_ship {
    int enemy_type;
    int x;
    // On intro frame t a ship's y is t * k + c. For the first ship at t = 300 that gives 300 * 2.4
    // - 600 = 120, so each ship enters from above and moves down k pixels a frame.
    double k;
    double c;
};

const Intro_ship intro_ships[] = {
    {2, 100, 2.4, -600}, {4, 200, 2.1, -580}, {3, 340, 2.3, -600}, {2, 430, 2.5, -620}, {5, 660, 2.6, -587},
    {5, 100, 2.3, -930}, {3, 200, 2.2, -830}, {4, 340, 2.4, -910}, {3, 430, 2.5, -900}, {2, 660, 2.6, -867},
};

struct Rank {
    // Highest mission-score total that still earns this title.
    int most;
    const char *title;
};

// Searched in order, so the first bound at or above the total wins. A total of 350 passes 99 and
// 299 and gives red team member; a total above 999 gives general.
const Rank ranks[] = {
    {99, "second class pilot"}, {299, "first class pilot"}, {499, "red team member"},
    {699, "red leader"},        {999, "space commander"},
};

int gold()
{
    return makecol(232, 202, 30);
}
int white()
{
    return makecol(255, 255, 255);
}
int black()
{
    return makecol(0, 0, 0);
}

// Does no kind check of its own and relies on the kinds that were checked at load.
BITMAP *picture(DATAFILE *file, int object)
{
    return static_cast<BITMAP *>(file[object].dat);
}

std::string decimal(int value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// Matches ALSA's error-handler signature and drops every message.
void ignore_alsa_message(const char *, int, const char *, int, const char *, ...) {}

// Installs sound as asked, any drivers. While Allegro tries its drivers, ALSA
// lists every card it fails to find on stderr; one line says it instead when
// no digital driver is found, and nothing is said when sound works.
bool install_any_sound()
{
    // The silent handler is in place only during detection; passing null afterwards restores
    // ALSA's default.
    snd_lib_error_set_handler(ignore_alsa_message);
    const bool installed = install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, nullptr) == 0;
    snd_lib_error_set_handler(nullptr);
    // install_sound can succeed without a digital driver, so both cases print the note, while the
    // return value reports only whether install_sound succeeded.
    if (!installed || !digi_driver || digi_driver->id == DIGI_NONE)
        fputs("No sound card found: the game runs without sound.\n", stderr);
    return installed;
}

// Back to text mode, say why, and end: nothing is released, Allegro shuts
// itself down at exit.
[[noreturn]] void start_up_failure(const char *text)
{
    // Leaves the graphics mode before the message is shown, and exit(1) ends the program without
    // returning.
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    allegro_message("%s", text);
    exit(1);
}

}  // namespace

Gfx::Gfx()
{
    start_up(true);
}

Gfx::Gfx(Offscreen)
{
    // Skips the graphics mode and sound; the bitmaps, data files and fonts are loaded just as for
    // the display.
    start_up(false);
}

void Gfx::start_up(bool display)
{
    // Set before the mode and before create_bitmap, so the screen and the buffers are 16-bit, like
    // the pictures that datafile_objects_ok demands.
    set_color_depth(16);
    if (display) {
        if (set_gfx_mode(GFX_AUTODETECT, screen_w, screen_h, 0, 0) != 0)
            start_up_failure(mode_failure);
        // A game without sound runs silent.
        sound = install_any_sound();
    }
    buffer = create_bitmap(screen_w, screen_h);
    menu_background = create_bitmap(screen_w, screen_h);
    // The menu and the briefing draw into menu_background: without it the
    // first menu frame would crash, so it fails start-up as the buffer does.
    if (!buffer || !menu_background)
        start_up_failure(buffer_failure);
    // New bitmaps hold whatever the memory held. The first frame of the intro
    // stands on the buffer, and the menu's first frame on menu_background
    // before any glyph grid has been drawn into it.
    clear_bitmap(buffer);
    clear_bitmap(menu_background);
    // Each file is checked against its own kind list; all four are tried before any null ends
    // start-up.
    main_data = load_checked_datafile("data/main.dat", main_kinds);
    player_data = load_checked_datafile("data/player.dat", player_kinds);
    exp_data = load_checked_datafile("data/exp.dat", exp_kinds);
    music_data = load_checked_datafile("data/music.dat", music_kinds);
    if (!main_data || !player_data || !exp_data || !music_data)
        start_up_failure(datafile_failure);
    alfont_init();
    text_font = alfont_load_font("data/QUARVEN.TTF");
    glyph_font = alfont_load_font("data/tessarim.ttf");
    if (!text_font || !glyph_font)
        start_up_failure(font_failure);
    // Titles start out as the story titles; mission_titles is the copy that the menu and the
    // briefing read.
    std::copy(std::begin(story_mission_titles), std::end(story_mission_titles), mission_titles);
}

Gfx::~Gfx()
{
    for (PMASK *mask : enemy_masks)
        destroy_pmask(mask);
    for (PMASK *mask : bullet_masks)
        destroy_pmask(mask);
    for (PMASK *mask : player_masks)
        destroy_pmask(mask);
    // The music is stopped before the file holding it is unloaded.
    if (sound)
        stop_midi();
    unload_datafile(main_data);
    unload_datafile(player_data);
    unload_datafile(exp_data);
    unload_datafile(music_data);
    destroy_bitmap(buffer);
    destroy_bitmap(menu_background);
    alfont_destroy_font(text_font);
    alfont_destroy_font(glyph_font);
    // Fonts are destroyed before alfont_exit, and allegro_exit comes last, after every other
    // Allegro object is gone.
    alfont_exit();
    allegro_exit();
}

void Gfx::create_masks()
{
    // Mask t - 1 belongs to enemy or bullet type t, whose picture is first_enemy_picture + t or
    // first_bullet_picture + t. Player masks follow the player's states from object 0.
    install_pmask();
    for (int t = 1; t <= enemy_types; t++)
        enemy_masks[t - 1] = create_allegro_pmask(picture(main_data, first_enemy_picture + t));
    for (int t = 1; t <= bullet_types; t++)
        bullet_masks[t - 1] = create_allegro_pmask(picture(main_data, first_bullet_picture + t));
    for (int s = 0; s < player_states; s++)
        player_masks[s] = create_allegro_pmask(picture(player_data, s));
}

void Gfx::draw_buffer()
{
    blit(buffer, screen, 0, 0, 0, 0, screen_w, screen_h);
    // Clearing after the blit leaves the buffer blank for the next frame's drawing.
    clear_bitmap(buffer);
}

void Gfx::midi(int i)
{
    if (gfx_midi_observer)
        gfx_midi_observer(i);
    // The second argument, 1, makes play_midi loop the tune.
    if (sound)
        play_midi(static_cast<MIDI *>(music_data[i].dat), 1);
}

void Gfx::digi(int i)
{
    if (gfx_digi_observer)
        gfx_digi_observer(i);
    // pan is a random value from 0 to 255. rand is called before the sound check, so the random
    // sequence advances on every call, whether or not the sample is heard.
    int pan = rand() % 256;
    if (sound && samples_heard)
        play_sample(static_cast<SAMPLE *>(music_data[i].dat), sample_volume, pan, sample_pitch, 0);
}

// The tunes are played by Allegro's DIGMID synthesizer on digital voices, so
// Allegro's digital volume would silence the music with the samples. The
// digital volume therefore stays full, the music follows the MIDI volume
// alone, and silent samples are stopped and not started.
void Gfx::set_volumes(int digi, int midi)
{
    // samples_heard is kept even without sound, so it is already set if sound state is consulted
    // later by digi.
    samples_heard = digi > 0;
    if (!sound)
        return;
    ::set_volume(full_digital_volume, midi);
    if (samples_heard)
        return;
    // Stops every sample object in the music file, each found by its position in music_kinds.
    for (size_t i = 0; i < music_kinds.size(); i++)
        if (music_kinds[i] == DAT_SAMPLE)
            stop_sample(static_cast<SAMPLE *>(music_data[i].dat));
}

// Play field and end-of-mission screen.

void Gfx::pass_mission(int mission)
{
    // A mission outside the range leaves the previous background in place.
    if (mission >= 0 && mission < mission_count)
        background = picture(main_data, mission_backgrounds[mission]);
}

void Gfx::draw_game(int s)
{
    draw_sprite(buffer, picture(main_data, base_layer), 0, 0);
    // The background scrolls down by s: with s = 100, its rows 0 to 499 go to 100 to 599, and rows
    // 500 to 599 wrap round to the top.
    masked_blit(background, buffer, 0, 0, 0, s, screen_w, screen_h - s);
    masked_blit(background, buffer, 0, screen_h - s, 0, 0, screen_w, s);
    for (Bullet *b : bullets)
        if (b->Type() != Bullet::free_slot)
            draw_sprite(buffer, picture(main_data, first_bullet_picture + b->Type()), b->X(), b->Y());
    for (int e = 0; e < noe; e++)
        if (enemies[e]->Type() != Enemy::not_placed)
            draw_sprite(buffer, picture(main_data, first_enemy_picture + enemies[e]->Type()), enemies[e]->X(),
                        enemies[e]->Y());
    draw_sprite(buffer, picture(player_data, player->State()), player->X(), player->Y());
    for (Exp *x : exps)
        if (x->Present())
            draw_sprite(buffer, picture(exp_data, x->Frame()), x->X(), x->Y());

    draw_sprite(buffer, picture(main_data, panel_picture), 10, 510);
    alfont_set_font_size(text_font, 20);
    alfont_textout_right_ex(buffer, text_font, decimal(player->Score()).c_str(), 130, 520, black(), -1);
    // Health above 30 uses healthy_bar and anything lower uses warning_bar. The blit width is the
    // health value itself, so the bar is that many pixels long.
    int health_bar = player->Health() > 30 ? healthy_bar : warning_bar;
    masked_blit(picture(main_data, health_bar), buffer, 0, 0, 30, 545, player->Health(), 15);
    // The ammo bar turns to warning_bar while the gun is overheated, and its length in pixels is
    // the ammo value.
    int ammo_bar = player->Overheated() ? warning_bar : heat_bar;
    masked_blit(picture(main_data, ammo_bar), buffer, 0, 0, 30, 565, player->Ammo(), 15);
    circlefill(buffer, 165, 550, 20, black());
    // Shows the current weapon by its bullet picture inside the black circle.
    draw_sprite(buffer, picture(main_data, first_bullet_picture + player->Weapon()), 163, 540);
}

void Gfx::draw_game_over(int score, std::string title)
{
    alfont_set_font_size(text_font, 80);
    alfont_textout_centre_ex(buffer, text_font, title.c_str(), 400, 240, white(), -1);
    alfont_textout_centre_ex(buffer, text_font, ("Score: " + decimal(score)).c_str(), 400, 330, white(), -1);
}

// Collision and explosion starts.

void Gfx::start_exp(int x, int y)
{
    start_exp(x, y, 0);
}

// A full table takes nothing: no explosion is ever written outside the slots.
void Gfx::start_exp(int x, int y, int frame)
{
    // Takes the first free slot, so lower slots are reused first.
    for (Exp *slot : exps) {
        if (!slot->Present()) {
            slot->start(x, y, frame);
            return;
        }
    }
}

void Gfx::collision()
{
    for (int e = 0; e < noe; e++) {
        Enemy *enemy = enemies[e];
        for (Bullet *bullet : bullets) {
            int shot = bullet->Type();
            // Only player shots can hit enemies; the mask index type - 1 matches the layout built
            // by create_masks.
            if (enemy->Type() != Enemy::not_placed && Bullet::is_player_shot(shot) &&
                check_pmask_collision(enemy_masks[enemy->Type() - 1], bullet_masks[shot - 1], enemy->X(), enemy->Y(),
                                      bullet->X(), bullet->Y())) {
                // Position and type are read before update_health, so the explosions use them
                // whatever that call changes.
                int x = enemy->X(), y = enemy->Y(), type = enemy->Type();
                int score = enemy->update_health(bullet->Damage());
                // A positive return is the score for a destroyed enemy, which then explodes and
                // adds to the player's score; otherwise only a hit spark is shown.
                if (score > 0) {
                    start_exp(x, y);
                    if (type != 1)
                        start_exp(x + second_explosion_dx, y);
                    player->update_score(score);
                } else {
                    start_exp(bullet->X() - hit_spark_offset, bullet->Y() - hit_spark_offset, Exp::hit_spark);
                }
                // The shot is used up whether or not the enemy was destroyed.
                bullet->destroy();
            }
            // Enemy shots are tested here against the mask for the player's current state.
            if (bullet->Type() == Bullet::enemy_shot &&
                check_pmask_collision(player_masks[player->State()], bullet_masks[Bullet::enemy_shot - 1], player->X(),
                                      player->Y(), bullet->X(), bullet->Y())) {
                player->update_health(-enemy_shot_damage);
                start_exp(bullet->X() - hit_spark_offset, bullet->Y() - hit_spark_offset, Exp::hit_spark);
                bullet->destroy();
            }
        }
        if (enemy->Type() != Enemy::not_placed &&
            check_pmask_collision(enemy_masks[enemy->Type() - 1], player_masks[player->State()], enemy->X(), enemy->Y(),
                                  player->X(), player->Y())) {
            int x = enemy->X(), y = enemy->Y(), type = enemy->Type();
            // Ramming respawns the enemy, costs the player ramming_damage and explodes where the
            // enemy stood.
            enemy->spawn();
            player->update_health(-ramming_damage);
            start_exp(x, y);
            if (type != 1)
                start_exp(x + second_explosion_dx, y);
        }
    }
}

// Intro, main menu, glyph grid and briefing.

void Gfx::intro(int t)
{
    draw_sprite(buffer, picture(main_data, base_layer), 0, 0);
    // The intro layer scrolls down and wraps every 600 frames; its two copies, at s and at s -
    // 600, cover the screen between them.
    int s = t % screen_h;
    draw_sprite(buffer, picture(main_data, intro_layer), 0, s);
    draw_sprite(buffer, picture(main_data, intro_layer), 0, s - screen_h);
    // Ships fly during frames 201 to 699. After that come the titles: two lines up to frame 899,
    // the game's name from frame 951 and its project line from frame 1051.
    if (t > 200 && t <= 699)
        for (const Intro_ship &ship : intro_ships)
            draw_sprite(buffer, picture(main_data, first_enemy_picture + ship.enemy_type), ship.x,
                        static_cast<int>(t * ship.k + ship.c));
    alfont_set_font_size(text_font, 40);
    if (t > 700 && t <= 899)
        alfont_textout_centre_ex(buffer, text_font, "Tovikal software presents", 400, 250, gold(), -1);
    if (t > 800 && t <= 899)
        alfont_textout_centre_ex(buffer, text_font, "Beta testing by Pellumar", 400, 300, gold(), -1);
    if (t > 950) {
        alfont_set_font_size(text_font, 80);
        alfont_textout_centre_ex(buffer, text_font, "Zorvath", 400, 250, gold(), -1);
    }
    if (t > 1050) {
        alfont_set_font_size(text_font, 40);
        alfont_textout_centre_ex(buffer, text_font, "KEL project 2006", 400, 340, gold(), -1);
    }
}

void Gfx::draw_text()
{
    // Clearing first stops an earlier grid from showing through; each call draws a fresh random
    // grid.
    clear_bitmap(menu_background);
    alfont_set_font_size(glyph_font, 20);
    for (int c = 0; c < grid_columns; c++)
        for (int r = 0; r < grid_rows; r++)
            alfont_textout_ex(menu_background, glyph_font, random_char().c_str(), 5 + 25 * c, 5 + 25 * r,
                              makecol(55, 55, 55), -1);
}

std::string Gfx::random_char()
{
    return std::string(1, alphabet[rand() % alphabet_size]);
}

void Gfx::draw_main_menu(int item, int mission, int hiscore, int missions_completed, int *mission_best)
{
    draw_sprite(buffer, menu_background, 0, 0);
    alfont_set_font_size(text_font, 50);
    alfont_textout_centre(buffer, text_font, "zorvath", 400, 100, gold());
    alfont_set_font_size(text_font, 25);
    alfont_textout(buffer, text_font, "career info", 50, 200, gold());
    alfont_textout(buffer, text_font, "select mission", 50, 250, gold());
    alfont_textout(buffer, text_font, "hiscore mode", 50, 300, gold());
    alfont_textout(buffer, text_font, "quit game", 50, 350, gold());
    alfont_textout_centre(buffer, text_font, "tovikal software", 400, 400, gold());
    alfont_set_font_size(glyph_font, 25);
    // The marker sits level with the selected item at 200 + 50 * item, for items 0 to 3.
    alfont_textout(buffer, glyph_font, "m", 30, 200 + 50 * item, makecol(200, 0, 0));

    // Four right-aligned lines: the first in white and the others in gold; lines an item does not
    // fill stay empty.
    std::string info[4];
    switch (item) {
    case 0:
        info[0] = "rank: " + rank(mission_best);
        info[1] = "missions completed: " + decimal(missions_completed);
        break;
    case 1:
        // Shown to the player as mission + 1; mission must be a valid index into both
        // mission_titles and mission_best.
        info[0] = "mission " + decimal(mission + 1) + " : " + mission_titles[mission];
        info[1] = "your hiscore for this level is " + decimal(mission_best[mission]);
        info[2] = "use left and right to choose a mission";
        break;
    case 2: info[0] = "your current hiscore is " + decimal(hiscore); break;
    case 3: info[0] = "Thanks for playing"; break;
    }
    alfont_textout_right(buffer, text_font, info[0].c_str(), 750, 200, white());
    for (int line = 1; line < 4; line++)
        alfont_textout_right(buffer, text_font, info[line].c_str(), 750, 200 + 50 * line, gold());
}

std::string Gfx::rank(int *mission_best)
{
    // A career file may bring any values: the sum must not overflow.
    long long sum = 0;
    for (int m = 0; m < mission_count; m++)
        sum += mission_best[m];
    for (const Rank &r : ranks)
        if (sum <= r.most)
            return r.title;
    return "general";
}

void Gfx::read_briefing(int mission)
{
    // Lines are cleared first, so a missing or short file leaves the remaining lines empty.
    for (auto &line : briefing_lines)
        line.clear();
    std::ostringstream name;
    // Mission 3, for example, reads data/mission3.mis.
    name << "data/mission" << mission << ".mis";
    std::ifstream file(name.str());
    // Reads at most as many lines as briefing_lines holds; the rest of the file is ignored.
    for (auto &line : briefing_lines) {
        std::string text;
        if (!std::getline(file, text))
            break;
        // The briefings are text files: a CR LF line end reads as LF alone.
        if (!file.eof() && !text.empty() && text.back() == '\r')
            text.pop_back();
        line = text;
    }
}

void Gfx::draw_briefing(int mission)
{
    draw_sprite(buffer, menu_background, 0, 0);
    alfont_set_font_size(text_font, 25);
    alfont_textout(buffer, text_font, mission_titles[mission].c_str(), 50, 50, white());
    // Lines sit 50 pixels apart from y 100, below the mission's title.
    for (int k = 0; k < briefing_line_count; k++)
        alfont_textout(buffer, text_font, briefing_lines[k].c_str(), 50, 100 + 50 * k, gold());
}
