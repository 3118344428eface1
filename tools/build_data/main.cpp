// The data builder: paints every picture, composes the tunes, synthesizes
// the samples and packs them into the game's four data files.
//
//   build_data --dat DAT_TOOL --work DIR --out DATA_DIR [--previews DIR --font TTF]
//
// With --previews it also writes contact-sheet.png (every picture) and
// play-field-0.png to play-field-3.png (a play field per background).

#include "canvas.h"
#include "kel_bullet.h"
#include "kel_data_layout.h"
#include "packer.h"
#include "pictures.h"
#include "preview.h"
#include "samples.h"
#include "tunes.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// paint is empty for an object slot nobody assigned. build_pictures reports that slot and stops.
struct Named_picture {
    const char *name;
    std::function<Canvas()> paint;
};

// main.dat, each picture at the object the game draws it from.
std::vector<Named_picture> main_pictures()
{
    // Sized to the object count, so every index below must be less than main_file::objects and
    // every slot must be filled.
    std::vector<Named_picture> at(main_file::objects);
    at[main_file::panel_picture] = {"status_panel", status_panel};
    at[main_file::mission_backgrounds[3]] = {"clouds_of_tarrun", clouds_of_tarrun};
    at[main_file::base_layer] = {"deep_space", deep_space};
    at[main_file::first_bullet_picture + 1] = {"laser_bolt", laser_bolt};
    at[main_file::first_bullet_picture + 2] = {"ion_lance", ion_lance};
    at[main_file::first_bullet_picture + 3] = {"plasma_burst", plasma_burst};
    // The enemy shot's slot comes from its Bullet kind, not from a fixed offset.
    at[main_file::first_bullet_picture + Bullet::enemy_shot] = {"enemy_shot", enemy_shot};
    at[main_file::first_enemy_picture + 1] = {"drone", drone};
    at[main_file::first_enemy_picture + 2] = {"gunship", gunship};
    at[main_file::first_enemy_picture + 3] = {"raider", raider};
    at[main_file::first_enemy_picture + 4] = {"interceptor", interceptor};
    at[main_file::first_enemy_picture + 5] = {"carrier", carrier};
    at[main_file::healthy_bar] = {"health_bar", health_bar};
    at[main_file::mission_backgrounds[2]] = {"crust_of_vendra", crust_of_vendra};
    at[main_file::warning_bar] = {"warning_bar", warning_bar};
    at[main_file::intro_layer] = {"halden_belt", halden_belt};
    at[main_file::mission_backgrounds[1]] = {"kessra_station", kessra_station};
    at[main_file::heat_bar] = {"heat_bar", heat_bar};
    return at;
}

std::string numbered(const std::string &dir, int i, const std::string &name, const char *ext)
{
    std::ostringstream s;
    // setw applies only to i. Example: ("w/main", 3, "raider", ".bmp") gives
    // "w/main/03_raider.bmp". Padding to two digits keeps name order equal to object order for
    // indices 0 to 99.
    s << dir << "/" << std::setw(2) << std::setfill('0') << i << "_" << name << ext;
    return s.str();
}

bool make_dir(const std::string &path)
{
    // An existing directory counts as success, so repeated runs reuse the work tree.
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

bool save_picture(const Canvas &c, const std::string &path)
{
    BITMAP *bmp = c.to_bitmap();
    // save_bmp returns 0 on success. The bitmap is destroyed whether or not saving worked.
    bool ok = bmp && save_bmp(path.c_str(), bmp, nullptr) == 0;
    if (bmp)
        destroy_bitmap(bmp);
    return ok;
}

// Paints the pictures as numbered 24-bit BMP files and packs them in order.
bool build_pictures(const std::vector<Named_picture> &list, const std::string &dir, const std::string &dat,
                    const std::string &datafile)
{
    if (!make_dir(dir))
        return false;
    // One batch of the picture type. Files are appended in index order, which is the object order.
    Batch pictures{"BMP", {}};
    for (size_t i = 0; i < list.size(); i++) {
        if (!list[i].paint) {
            std::fprintf(stderr, "build_data: no picture for object %zu of %s\n", i, datafile.c_str());
            return false;
        }
        std::string path = numbered(dir, static_cast<int>(i), list[i].name, ".bmp");
        // Each picture is painted here and never kept in memory after it is written.
        if (!save_picture(list[i].paint(), path)) {
            std::fprintf(stderr, "build_data: cannot write %s\n", path.c_str());
            return false;
        }
        pictures.files.push_back(path);
    }
    // The data file is packed only after every picture has been written.
    return pack(dat, datafile, std::vector<Batch>{pictures});
}

std::vector<Named_picture> player_pictures()
{
    std::vector<Named_picture> out;
    for (int s = 0; s < player_file::objects; s++)
        out.push_back({"fighter", [s] { return fighter(s); }});
    return out;
}

std::vector<Named_picture> explosion_pictures()
{
    std::vector<Named_picture> out;
    for (int f = 0; f < exp_file::fireball_frames; f++)
        out.push_back({"fireball", [f] { return fireball(f); }});
    out.push_back({"hit_spark", hit_spark});
    return out;
}

bool build_music(const std::string &dir, const std::string &dat, const std::string &datafile)
{
    if (!make_dir(dir))
        return false;
    // The dat tool packs the files in the order of their names, which start
    // with their object number.
    const std::vector<std::pair<std::string, Song>> tunes = {
        {numbered(dir, music_file::mission_tune, "mission", ".mid"), mission_tune()},
        {numbered(dir, music_file::menu_tune, "menu", ".mid"), menu_tune()},
        {numbered(dir, music_file::mission_over_tune, "victory", ".mid"), victory_tune()},
        {numbered(dir, music_file::intro_tune, "intro", ".mid"), intro_tune()},
    };
    // Samples carry the same numeric prefixes, so they sort among the tunes by object number.
    const std::vector<std::pair<std::string, Sound>> sounds = {
        {numbered(dir, music_file::shot_sample, "laser_shot", ".wav"), laser_shot()},
        {numbered(dir, music_file::explosion_sample, "explosion", ".wav"), explosion()},
    };
    Batch midis{"", {}}, wavs{"", {}};
    for (const auto &t : tunes) {
        // The first file that fails to save ends the build before anything is packed.
        if (!t.second.save(t.first))
            return false;
        midis.files.push_back(t.first);
    }
    for (const auto &s : sounds) {
        if (!save_wav(s.second, s.first))
            return false;
        wavs.files.push_back(s.first);
    }
    return pack(dat, datafile, std::vector<Batch>{midis, wavs});
}

// Loads a data file as the game does and checks the kind of every object.
DATAFILE *load_checked(const std::string &path, const std::vector<int> &kinds)
{
    // Allegro converts bitmaps to the current colour depth during loading, so the caller sets the
    // depth first.
    DATAFILE *d = load_datafile(path.c_str());
    if (!d) {
        std::fprintf(stderr, "build_data: %s does not load\n", path.c_str());
        return nullptr;
    }
    size_t n = 0;
    // The object array ends with a DAT_END entry, and that entry is not counted.
    while (d[n].type != DAT_END)
        n++;
    bool ok = n == kinds.size();
    // ok is false at once when the counts differ, so kinds is never indexed out of range.
    for (size_t i = 0; ok && i < n; i++)
        ok = d[i].type == kinds[i];
    if (!ok) {
        std::fprintf(stderr, "build_data: %s holds the wrong objects\n", path.c_str());
        // A rejected file is unloaded here, so callers only ever own files that passed the check.
        unload_datafile(d);
        return nullptr;
    }
    return d;
}

std::map<std::string, std::string> parse(int argc, char **argv)
{
    std::map<std::string, std::string> out;
    // Arguments are read as option/value pairs. A trailing lone argument is ignored and a repeated
    // option keeps its last value. Example: "--dat d --work w" maps --dat to d and --work to w.
    for (int i = 1; i + 1 < argc; i += 2)
        out[argv[i]] = argv[i + 1];
    return out;
}

}  // namespace

int main(int argc, char **argv)
{
    std::map<std::string, std::string> opt = parse(argc, argv);
    if (!opt.count("--dat") || !opt.count("--work") || !opt.count("--out")) {
        std::fprintf(stderr,
                     "usage: build_data --dat DAT_TOOL --work DIR --out DATA_DIR "
                     "[--previews DIR --font TTF]\n");
        // Exit code 2 marks a usage error. 1 marks a failed build.
        return 2;
    }
    // SYSTEM_NONE sets up Allegro without a display, which is enough for bitmaps and datafiles.
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        return 1;
    const std::string dat = opt["--dat"], work = opt["--work"], out = opt["--out"];
    if (!make_dir(work) || !make_dir(out))
        return 1;

    // The && chain stops at the first data file that fails, so the later ones are not built.
    bool ok = build_pictures(main_pictures(), work + "/main", dat, out + "/main.dat") &&
              build_pictures(player_pictures(), work + "/player", dat, out + "/player.dat") &&
              build_pictures(explosion_pictures(), work + "/exp", dat, out + "/exp.dat") &&
              build_music(work + "/music", dat, out + "/music.dat");
    if (!ok) {
        std::fprintf(stderr, "build_data: building the data files failed\n");
        return 1;
    }

    // Load back as the game does, in 16-bit colour.
    set_color_depth(16);
    DATAFILE *main_dat = load_checked(out + "/main.dat", main_kinds);
    DATAFILE *player_dat = load_checked(out + "/player.dat", player_kinds);
    DATAFILE *exp_dat = load_checked(out + "/exp.dat", exp_kinds);
    DATAFILE *music_dat = load_checked(out + "/music.dat", music_kinds);
    // Every file is loaded even when an earlier one fails, so all problems are reported.
    ok = main_dat && player_dat && exp_dat && music_dat;
    if (ok && opt.count("--previews")) {
        const std::string dir = opt["--previews"];
        ok = make_dir(dir) && write_contact_sheet(main_dat, player_dat, exp_dat, dir + "/contact-sheet.png");
        // Writes one play field per distinct background and stops at the first failure.
        for (int m = 0; ok && m < main_file::distinct_backgrounds; m++)
            ok = write_play_field(main_dat, player_dat, exp_dat, m, opt["--font"],
                                  dir + "/play-field-" + std::to_string(m) + ".png");
    }
    // Runs on failure too. Only files that loaded are unloaded.
    for (DATAFILE *d : {main_dat, player_dat, exp_dat, music_dat})
        if (d)
            unload_datafile(d);
    return ok ? 0 : 1;
}
