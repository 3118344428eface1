#pragma once

#include <kel_slots.h>

#include <string>

struct BITMAP;
struct DATAFILE;
struct ALFONT_FONT;
struct PMASK;
class Player;
class Bullet;
class Enemy;
class Exp;

// The presentation of the game: the screen, the back buffer, the data files,
// the fonts and the collision masks; draws every screen, resolves collisions,
// starts explosions and plays music and sound.
class Gfx {
public:
    // Builds everything as Gfx() does but sets no graphics mode and installs
    // no sound: frames can then be drawn into memory bitmaps with no display.
    // midi and digi then play nothing (digi still draws its pan), and
    // draw_buffer copies to whatever bitmap `screen` is pointed at.
    struct Offscreen {};

    Gfx();
    explicit Gfx(Offscreen);
    ~Gfx();

    void create_masks();

    void pass_player(Player *p) { player = p; }
    void pass_bullet(Bullet *b, int i) { bullets[i] = b; }
    void pass_enemy(Enemy *e, int i) { enemies[i] = e; }
    void pass_exp(Exp *e, int i) { exps[i] = e; }
    void pass_noe(int n) { noe = n; }
    void pass_mission(int mission);

    void draw_buffer();
    void midi(int i);
    void digi(int i);
    // Sample and music volume, 0 to 255 each; the samples are either heard
    // (above 0) or silent.
    void set_volumes(int digi, int midi);

    // Play field and end-of-mission screen.
    void draw_game(int scroll);
    void draw_game_over(int score, std::string title);

    // Collision and explosion starts.
    void start_exp(int x, int y);
    void start_exp(int x, int y, int frame);
    void collision();

    // Intro, main menu, glyph grid and briefing.
    void intro(int t);
    void draw_text();
    std::string random_char();
    void draw_main_menu(int item, int mission, int hiscore, int missions_completed, int *mission_best);
    std::string rank(int *mission_best);
    void read_briefing(int mission);
    void draw_briefing(int mission);

    BITMAP *Buffer() const { return buffer; }
    BITMAP *Menu_background() const { return menu_background; }
    ALFONT_FONT *Text_font() const { return text_font; }
    ALFONT_FONT *Glyph_font() const { return glyph_font; }
    const std::string *Briefing_lines() const { return briefing_lines; }

private:
    void start_up(bool display);

    BITMAP *buffer = nullptr;
    BITMAP *menu_background = nullptr;
    BITMAP *background = nullptr;
    DATAFILE *main_data = nullptr;
    DATAFILE *player_data = nullptr;
    DATAFILE *exp_data = nullptr;
    DATAFILE *music_data = nullptr;
    ALFONT_FONT *text_font = nullptr;
    ALFONT_FONT *glyph_font = nullptr;
    Player *player = nullptr;
    Bullet *bullets[bullet_slots] = {};
    Enemy *enemies[enemy_slots] = {};
    Exp *exps[exp_slots] = {};
    PMASK *enemy_masks[enemy_types] = {};
    PMASK *bullet_masks[bullet_types] = {};
    PMASK *player_masks[player_states] = {};
    int noe = 0;
    std::string mission_titles[mission_count];
    std::string briefing_lines[briefing_line_count];
    bool sound = false;  // sound is installed, so Allegro's players may be called
    bool samples_heard = true;
};

// Observers for tests: called with the music.dat object whenever Gfx::midi
// starts a tune or Gfx::digi a sample. Null in the game.
extern void (*gfx_midi_observer)(int object);
extern void (*gfx_digi_observer)(int object);
