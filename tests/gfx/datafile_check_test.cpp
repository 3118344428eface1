// The data-file check against a regression corpus made here, the same run
// after run: cut, bit-flipped, overwritten and random files made from the
// built data and from small files written with Allegro's packfile functions.
// Every one must end as a valid load or as the failure, never as a crash.

#include "kel_datafile_check.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

const std::vector<int> main_kinds(18, DAT_BITMAP);
const std::vector<int> player_kinds(12, DAT_BITMAP);
const std::vector<int> exp_kinds(16, DAT_BITMAP);
const std::vector<int> music_kinds = {DAT_MIDI, DAT_SAMPLE, DAT_MIDI, DAT_SAMPLE, DAT_MIDI, DAT_MIDI};

Bytes read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string &path, const Bytes &bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

// A small data file of every kind the check knows, written the way the dat
// tool writes them: names, a nested file, plain data, optional compression.
void write_sample_datafile(const std::string &path, bool pack_file, bool pack_objects)
{
    PACKFILE *f = pack_fopen(path.c_str(), pack_file ? F_WRITE_PACKED : F_WRITE_NOPACK);
    ASSERT_NE(f, nullptr);
    auto name = [&](PACKFILE *to, const char *text) {
        pack_mputl(DAT_PROPERTY, to);
        pack_mputl(DAT_NAME, to);
        pack_mputl(strlen(text), to);
        pack_fwrite(text, strlen(text), to);
    };
    auto bitmap = [&](PACKFILE *to, int bits, int w, int h, int bpp) {
        name(to, "PICTURE");
        pack_mputl(DAT_BITMAP, to);
        PACKFILE *c = pack_fopen_chunk(to, pack_objects);
        pack_mputw(bits, c);
        pack_mputw(w, c);
        pack_mputw(h, c);
        for (int i = 0; i < w * h * bpp; i++)
            pack_putc((i * 37) & 0xFF, c);
        pack_fclose_chunk(c);
    };
    pack_mputl(DAT_MAGIC, f);
    pack_mputl(6, f);
    bitmap(f, 16, 3, 2, 2);
    bitmap(f, 24, 2, 2, 3);
    {
        name(f, "SHOT");
        pack_mputl(DAT_SAMPLE, f);
        PACKFILE *c = pack_fopen_chunk(f, pack_objects);
        pack_mputw(-16 & 0xFFFF, c);  // stereo
        pack_mputw(22050, c);
        pack_mputl(3, c);
        for (int i = 0; i < 3 * 2 * 2; i++)
            pack_putc(i, c);
        pack_fclose_chunk(c);
    }
    {
        name(f, "TUNE");
        pack_mputl(DAT_MIDI, f);
        PACKFILE *c = pack_fopen_chunk(f, pack_objects);
        const unsigned char track[] = {0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
        pack_mputw(96, c);
        for (int t = 0; t < MIDI_TRACKS; t++) {
            pack_mputl(t == 0 ? sizeof track : 0, c);
            if (t == 0)
                pack_fwrite(track, sizeof track, c);
        }
        pack_fclose_chunk(c);
    }
    {
        name(f, "NESTED");
        pack_mputl(DAT_FILE, f);
        PACKFILE *c = pack_fopen_chunk(f, pack_objects);
        pack_mputl(1, c);
        bitmap(c, 8, 4, 4, 1);
        pack_fclose_chunk(c);
    }
    {
        pack_mputl(DAT_DATA, f);
        PACKFILE *c = pack_fopen_chunk(f, pack_objects);
        pack_fwrite("plain bytes", 11, c);
        pack_fclose_chunk(c);
    }
    pack_fclose(f);
}

class Gfx_datafile_check : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, atexit), 0);
        set_color_depth(16);
    }
    static void TearDownTestSuite() { allegro_exit(); }

    void SetUp() override
    {
        char pattern[] = "/tmp/kel_datafile_check_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        path = dir + "/variant.dat";
    }
    void TearDown() override
    {
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }

    // The outcome for one variant: loaded and valid, or refused.
    bool accepted(const Bytes &bytes, const std::vector<int> &kinds)
    {
        write_file(path, bytes);
        DATAFILE *dat = load_checked_datafile(path.c_str(), kinds);
        if (!dat)
            return false;
        EXPECT_TRUE(datafile_objects_ok(dat, kinds));
        unload_datafile(dat);
        return true;
    }

    // Cut at every length up to `dense`, then at `spread` lengths across the
    // rest; flipped in 1 to 8 bits; bytes overwritten with telling values.
    void run_corpus(const Bytes &seed, const std::vector<int> &kinds, long dense, int spread, int flips,
                    bool every_byte_overwritten)
    {
        ASSERT_TRUE(accepted(seed, kinds)) << "the unspoilt file";
        std::mt19937 random(20061215);
        long size = seed.size();
        std::vector<long> cuts;
        for (long n = 0; n < std::min(dense, size); n++)
            cuts.push_back(n);
        for (int i = 0; i < spread; i++)
            cuts.push_back(dense + (size - dense) * i / spread);
        for (long n : {12L, 50L, 100L, size / 2, size - 1})
            cuts.push_back(n);
        // A compressed stream may end in bytes that carry nothing; a plain
        // file holds no byte it could lose.
        bool plain = seed.size() > 4 && seed[3] == '.';
        for (long n : cuts)
            if (n >= 0 && n < size) {
                bool kept = accepted(Bytes(seed.begin(), seed.begin() + n), kinds);
                if (plain) {
                    EXPECT_FALSE(kept) << "cut to " << n;
                }
            }

        int kept = 0;
        for (int i = 0; i < flips; i++) {
            Bytes variant = seed;
            int bits = 1 + i % 8;
            for (int b = 0; b < bits; b++)
                variant[random() % size] ^= 1 << (random() % 8);
            kept += accepted(variant, kinds);
        }
        RecordProperty("flipped_and_still_valid", kept);

        if (every_byte_overwritten)
            for (long at = 0; at < size; at++)
                for (unsigned char value : {0x00, 0xFF, 0x80}) {
                    Bytes variant = seed;
                    variant[at] = value;
                    accepted(variant, kinds);
                }
    }

    std::string dir, path;
};

TEST_F(Gfx_datafile_check, TheBuiltDataFilesPass)
{
    EXPECT_TRUE(datafile_structure_ok(KEL_DATA_DIR "/main.dat"));
    EXPECT_TRUE(datafile_structure_ok(KEL_DATA_DIR "/player.dat"));
    EXPECT_TRUE(datafile_structure_ok(KEL_DATA_DIR "/exp.dat"));
    EXPECT_TRUE(datafile_structure_ok(KEL_DATA_DIR "/music.dat"));
    EXPECT_FALSE(datafile_structure_ok(KEL_DATA_DIR "/no such file.dat"));
    EXPECT_FALSE(datafile_structure_ok(KEL_DATA_DIR "/QUARVEN.TTF"));
}

TEST_F(Gfx_datafile_check, KindsAndCountsAreChecked)
{
    DATAFILE *player = load_checked_datafile(KEL_DATA_DIR "/player.dat", player_kinds);
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(datafile_objects_ok(player, main_kinds)) << "too few objects";
    EXPECT_FALSE(datafile_objects_ok(player, music_kinds)) << "objects of another kind";
    EXPECT_TRUE(datafile_objects_ok(player, std::vector<int>(5, DAT_BITMAP))) << "more objects than used";
    unload_datafile(player);
    EXPECT_EQ(load_checked_datafile(KEL_DATA_DIR "/music.dat", exp_kinds), nullptr);
}

// Plain or compressed as a whole, with plain or compressed objects.
class Gfx_sample_file : public Gfx_datafile_check, public ::testing::WithParamInterface<std::pair<bool, bool>> {};

TEST_P(Gfx_sample_file, Corpus)
{
    auto [pack_file, pack_objects] = GetParam();
    std::string seed_path = dir + "/seed.dat";
    write_sample_datafile(seed_path, pack_file, pack_objects);
    Bytes seed = read_file(seed_path);
    std::remove(seed_path.c_str());
    run_corpus(seed, {DAT_BITMAP, DAT_BITMAP, DAT_SAMPLE, DAT_MIDI, DAT_FILE, DAT_DATA}, 1 << 20, 0, 300, true);
}

INSTANTIATE_TEST_SUITE_P(Datafile_layouts, Gfx_sample_file,
                         ::testing::Values(std::pair{false, false}, std::pair{false, true}, std::pair{true, false},
                                           std::pair{true, true}));

TEST_F(Gfx_datafile_check, RandomFiles)
{
    std::mt19937 random(42);
    const std::string prefixes[] = {"", "slh.", "slh.ALL.", "slh!", std::string("slh.ALL.\0\0\0\x01", 12)};
    for (int i = 0; i < 2000; i++) {
        const std::string &prefix = prefixes[i % 5];
        Bytes bytes(prefix.begin(), prefix.end());
        int length = random() % 600;
        for (int b = 0; b < length; b++)
            bytes.push_back(random() % 256);
        EXPECT_FALSE(accepted(bytes, {DAT_BITMAP})) << "random file " << i;
    }
}

TEST_F(Gfx_datafile_check, TheBuiltMusicFile)
{
    run_corpus(read_file(KEL_DATA_DIR "/music.dat"), music_kinds, 300, 200, 300, false);
}

TEST_F(Gfx_datafile_check, TheBuiltExplosionFile)
{
    run_corpus(read_file(KEL_DATA_DIR "/exp.dat"), exp_kinds, 200, 100, 150, false);
}

TEST_F(Gfx_datafile_check, TheBuiltPlayerFile)
{
    run_corpus(read_file(KEL_DATA_DIR "/player.dat"), player_kinds, 200, 100, 150, false);
}

TEST_F(Gfx_datafile_check, TheBuiltMainFile)
{
    run_corpus(read_file(KEL_DATA_DIR "/main.dat"), main_kinds, 64, 24, 24, false);
}

}  // namespace
