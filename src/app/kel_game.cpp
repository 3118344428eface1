#include "kel_game.h"

#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kel_data_layout.h"
#include "kel_gfx.h"
#include "kel_signals.h"

std::atomic<int> speed_counter{0};

void increment_speed_counter() { speed_counter.fetch_add(1); }

Kel_test_hooks kel_test_hooks = {};

namespace {

const char career_path[] = "data/kel.dat";

// Tunes and samples, by their object in music.dat.
using namespace music_file;

constexpr int last_intro_tick = 1299;
constexpr int key_step = 4;  // pixels per tick of a sideways move
constexpr int enemy_wait = 300;  // ticks before the enemies first move
constexpr int slow_motion_ticks = 300;
constexpr int slow_motion_explosions = 2;  // more running than this start it
constexpr int enemy_fire_odds = 6;  // one tick in this many lets the pick fire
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

constexpr Mission_parameters story_missions[Kel_app::mission_count] = {
    {3000, 1, 20, 1, 0},
    {4000, 2, 8, 2, 1},
    {4000, 2, 10, 3, 2},
    {5000, 3, 12, 4, 3},
    {6000, 3, 14, 5, 4},
};
constexpr Mission_parameters hiscore_mode = {0, 3, 14, 5, 0};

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

bool write_all(int fd, const std::string &text)
{
    const char *p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

std::string folder_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a finished rename survive a crash.
void sync_dir(const std::string &dir)
{
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

// The file a chain of symbolic links ends at, so that a linked career is
// saved through its link and the link itself stays. A chain longer than the
// system follows is left as it is: opening it fails, as a plain open would.
std::string link_target(std::string path)
{
    constexpr int max_links = 40;
    for (int links = 0; links < max_links; ++links) {
        char to[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), to, sizeof to);
        if (n <= 0 || static_cast<size_t>(n) == sizeof to)
            break;
        const std::string link(to, static_cast<size_t>(n));
        path = link[0] == '/' ? link : folder_of(path) + "/" + link;
    }
    return path;
}

// A fixed name, so a crash part-way leaves at most one behind, which the next
// save removes (unlink never follows a link) and makes afresh.
int make_temp(const std::string &temp, mode_t mode)
{
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(temp.c_str(), flags, mode);
    if (fd < 0 && errno == EEXIST && unlink(temp.c_str()) == 0)
        fd = open(temp.c_str(), flags, mode);
    return fd;
}

// Only a plain file with one name may be replaced: a second name, or a device
// the career was linked to, must see the new career where it is.
bool replaceable(const struct stat &old) { return S_ISREG(old.st_mode) && old.st_nlink == 1; }

// The new file must look like the old one but for its contents: the same
// owner, group and mode, so that a career shared through its group stays so.
bool take_over_attributes(int fd, const struct stat &old)
{
    struct stat now;
    if (fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    return fchmod(fd, old.st_mode & 07777) == 0;
}

enum class Replaced { yes, failed, no_temp };

// Writes the text into a temporary file beside path and renames it over path,
// so that path holds either its old or its new contents whatever fails on the
// way (a full disk, a crash, power loss). old is the file there now, if any.
Replaced replace_file(const std::string &path, const std::string &text, const struct stat *old)
{
    if (old && !replaceable(*old))
        return Replaced::no_temp;
    const std::string temp = path + ".tmp";
    const int fd = make_temp(temp, old ? old->st_mode & 07777 : 0666);
    if (fd < 0)  // writing in place on a full disk would only cut the career short
        return errno == ENOSPC || errno == EDQUOT ? Replaced::failed : Replaced::no_temp;
    if (old && !take_over_attributes(fd, *old)) {
        close(fd);
        unlink(temp.c_str());
        return Replaced::no_temp;
    }
    bool written = write_all(fd, text) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (written && rename(temp.c_str(), path.c_str()) == 0) {
        sync_dir(folder_of(path));
        return Replaced::yes;
    }
    unlink(temp.c_str());
    return Replaced::failed;
}

// The plain save: cut the file and write it where it is.
void write_in_place(int fd, const struct stat &old, const std::string &text)
{
    if (S_ISREG(old.st_mode) && ftruncate(fd, 0) != 0)
        return;
    if (write_all(fd, text))
        fsync(fd);
}

// Saves over path as a plain open-for-writing would, but atomically where the
// folder allows it. The existing file is opened first, without cutting it, to
// learn whether it may be written at all: if not, nothing is written.
void save_over(const char *path, const std::string &text)
{
    const std::string target = link_target(path);
    const int fd = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            replace_file(target, text, nullptr);
        return;
    }
    struct stat old;
    if (fstat(fd, &old) == 0 && replace_file(target, text, &old) == Replaced::no_temp)
        write_in_place(fd, old, text);
    close(fd);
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
    case Ending::abandoned:
        return -1;
    case Ending::health:
        return duration != 0 ? 0 : score;
    default:
        return score;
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
    const int type = e.Type();
    if (chance && type >= 2 && type <= 4) {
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
    if (key[KEY_RIGHT] && !m.arrow_latch && m.item == select_mission &&
        missions_completed > m.mission) {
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
    case hiscore_item:
        play_hiscore_mode(m);
        break;
    case quit_game:
        end();
    default:  // career info, or an item an arrow of this tick moved past an end
        break;
    }
}

// The briefing, then the mission; its result goes into the career record,
// each change saved at once.
void Kel_app::play_mission(Kel_menu &m, int mission)
{
    if (!briefing(mission))
        return;
    const Mission_parameters &p = story_missions[mission];
    m.result = start_game(p.duration, p.weapons, p.enemies, p.types, p.mission);
    if (m.result > mission_best[mission]) {
        mission_best[mission] = m.result;
        save_file();
    }
    if (missions_completed == mission && m.result > 0) {
        ++missions_completed;
        save_file();
    }
    if (m.result > 0)
        vgame_over(m.result, "misson completed");
}

void Kel_app::play_hiscore_mode(Kel_menu &m)
{
    const Mission_parameters &p = hiscore_mode;
    m.result = start_game(p.duration, p.weapons, p.enemies, p.types, p.mission);
    if (m.result > hiscore) {
        hiscore = m.result;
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

// Career file.

// Reads the values in file order; the first that is missing, is no integer
// or lies outside the int range ends the reading, and it and all later
// fields keep their values.
void Kel_app::read_file()
{
    int *const fields[] = {&hiscore,         &mission_best[0], &mission_best[1], &mission_best[2],
                           &mission_best[3], &mission_best[4], &missions_completed};
    std::ifstream file(career_path);
    for (int *field : fields) {
        int value;
        if (!(file >> value))
            break;
        *field = value;
    }
}

void Kel_app::save_file() { save_over(career_path, career_text()); }

// The seven values one per line, with no line end after the last.
std::string Kel_app::career_text() const
{
    std::ostringstream text;
    text << hiscore;
    for (int best : mission_best)
        text << '\n' << best;
    text << '\n' << missions_completed;
    return text.str();
}
