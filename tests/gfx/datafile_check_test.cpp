// The data-file check against a regression corpus made here, the same run
// after run: cut, bit-flipped, overwritten and random files made from the
// built data and from small files written with Allegro's packfile functions.
// Every one must end as a valid load or as the failure, never as a crash.

#include "kel_data_layout.h"
#include "kel_datafile_check.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Folder of data files made with the dat tool, set by the build; the Loads, pixel and damage tests
// read their files from it.
const std::string variants = KEL_DAT_VARIANTS_DIR;

// A missing or unreadable file gives an empty vector, because the stream fails and the iterator
// starts at its end; IsRefused asserts on that.
Bytes read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string &path, const Bytes &bytes)
{
    // The unnamed stream is closed at the end of this statement, so the file is whole before
    // anything loads it. An existing file is cut to the new bytes.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

// A small data file of every kind the check knows, written the way the dat
// tool writes them: names, a nested file, plain data, optional compression.
void write_sample_datafile(const std::string &path, bool pack_file, bool pack_objects)
{
    // F_WRITE_PACKED compresses the whole file and F_WRITE_NOPACK leaves it plain; either way
    // pack_fopen writes the packfile magic ahead of what follows.
    PACKFILE *f = pack_fopen(path.c_str(), pack_file ? F_WRITE_PACKED : F_WRITE_NOPACK);
    ASSERT_NE(f, nullptr);
    // A name property goes before the object it names: marker, property kind, text length, then
    // the text with no terminator.
    auto name = [&](PACKFILE *to, const char *text) {
        pack_mputl(DAT_PROPERTY, to);
        pack_mputl(DAT_NAME, to);
        pack_mputl(strlen(text), to);
        pack_fwrite(text, strlen(text), to);
    };
    // The chunk holds depth, width and height as 16-bit words, then w*h*bpp pixel bytes. For
    // example, 3x2 at 2 bytes gives 12 bytes. pack_fopen_chunk with pack_objects set compresses
    // just this object, and closing the chunk writes its sizes.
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
    // The count of 6 matches the objects written below: two bitmaps, a sample, a MIDI, a nested
    // file and a plain data object, which is also the kinds list Corpus checks against.
    pack_mputl(DAT_MAGIC, f);
    pack_mputl(6, f);
    bitmap(f, 16, 3, 2, 2);
    bitmap(f, 24, 2, 2, 3);
    {
        name(f, "SHOT");
        pack_mputl(DAT_SAMPLE, f);
        PACKFILE *c = pack_fopen_chunk(f, pack_objects);
        // As a 16-bit word, -16 is 0xFFF0; a negative depth marks stereo. Three frames of two
        // channels at two bytes each make the 12 data bytes below.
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
        // Delta 0 note on, delta 0x60 (96 ticks, one beat at 96 divisions) note off, delta 0 end
        // of track.
        const unsigned char track[] = {0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
        pack_mputw(96, c);
        // Every one of the MIDI_TRACKS slots is written as a length; only track 0 has bytes after
        // it.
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
        // The nested chunk starts straight with its own object count, with no magic, then holds
        // one 8-bit 4x4 bitmap of 16 pixel bytes.
        PACKFILE *c = pack_fopen_chunk(f, pack_objects);
        pack_mputl(1, c);
        bitmap(c, 8, 4, 4, 1);
        pack_fclose_chunk(c);
    }
    {
        // The plain data object gets no name property, so an unnamed object is covered too.
        pack_mputl(DAT_DATA, f);
        PACKFILE *c = pack_fopen_chunk(f, pack_objects);
        pack_fwrite("plain bytes", 11, c);
        pack_fclose_chunk(c);
    }
    // For a compressed file, the compressed output is complete only once pack_fclose returns.
    pack_fclose(f);
}

// A music file laid out as the game's: tunes 0, 2, 4 and 5, samples 1 and 3.
// Tune 0 and sample 1 are as given, the others plain and good.
struct Tune {
    int divisions = 96;
    // The default track is the same 12 bytes the sample file uses; further tracks are left empty
    // by write_music_datafile.
    std::vector<Bytes> tracks = {{0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00}};
};

struct Sound {
    int bits = 16;  // negative: stereo
    int freq = 22050;
    long length = 4;
    // A value other than -1 lets a case store fewer or more bytes than the header claims.
    long stored_bytes = -1;  // of sample data; -1: as Allegro reads for bits and length
};

void write_music_datafile(const std::string &path, const Tune &tune, const Sound &sound)
{
    // Written uncompressed, so body_offset and the spoil helpers can find objects by plain byte
    // offsets.
    PACKFILE *f = pack_fopen(path.c_str(), F_WRITE_NOPACK);
    ASSERT_NE(f, nullptr);
    auto write_tune = [&](const Tune &t) {
        pack_mputl(DAT_MIDI, f);
        PACKFILE *c = pack_fopen_chunk(f, FALSE);
        pack_mputw(t.divisions, c);
        for (size_t i = 0; i < MIDI_TRACKS; i++) {
            const Bytes empty;
            const Bytes &track = i < t.tracks.size() ? t.tracks[i] : empty;
            pack_mputl(track.size(), c);
            pack_fwrite(track.data(), track.size(), c);
        }
        pack_fclose_chunk(c);
    };
    auto write_sound = [&](const Sound &s) {
        pack_mputl(DAT_SAMPLE, f);
        PACKFILE *c = pack_fopen_chunk(f, FALSE);
        // Masking keeps the low 16 bits, so a stereo depth of -8 is stored as 0xFFF8.
        pack_mputw(s.bits & 0xFFFF, c);
        pack_mputw(s.freq, c);
        pack_mputl(s.length, c);
        int magnitude = s.bits < 0 ? -s.bits : s.bits;
        // Bytes are length times channels times bytes per sample. The default 4 frames of 16-bit
        // mono give 4*1*2 = 8; sound_of(-8, 11025, 5) gives 5*2*1 = 10.
        long bytes = s.stored_bytes >= 0 ? s.stored_bytes : s.length * (s.bits < 0 ? 2 : 1) * (magnitude == 8 ? 1 : 2);
        for (long i = 0; i < bytes; i++)
            pack_putc(0x80 + (i % 7), c);
        pack_fclose_chunk(c);
    };
    // The order yields tune 0, sample 1, tune 2, sample 3, tunes 4 and 5; no names are written, so
    // there are no properties.
    pack_mputl(DAT_MAGIC, f);
    pack_mputl(6, f);
    write_tune(tune);
    write_sound(sound);
    write_tune(Tune());
    write_sound(Sound());
    write_tune(Tune());
    write_tune(Tune());
    pack_fclose(f);
}

// Where the body of top-level object n of an uncompressed data file starts.
size_t body_offset(const Bytes &file, int n)
{
    // Fields are big-endian. file.at throws std::out_of_range past the end, which is also how an n
    // beyond the last object ends the endless loop below.
    auto be32 = [&](size_t at) {
        return (uint32_t(file.at(at)) << 24) | (uint32_t(file.at(at + 1)) << 16) | (uint32_t(file.at(at + 2)) << 8) |
               file.at(at + 3);
    };
    size_t at = 12;  // packfile magic, data-file magic, object count
    for (int object = 0;; object++) {
        // Each property takes 12 bytes of marker, kind and length plus its text; "PICTURE" takes
        // 12 + 7 = 19.
        while (be32(at) == uint32_t(DAT_PROPERTY))
            at += 12 + be32(at + 8);
        // Past the 12-byte header, the body's stored size sits at body-8 and its unpacked size at
        // body-4, which the spoil helpers rely on.
        if (object == n)
            return at + 12;  // kind, stored size, unpacked size
        // The object is skipped by its stored size, the field at at+4.
        at += 12 + be32(at + 4);
    }
}

class Gfx_datafile_check : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Allegro is installed once for the suite, with no system driver, and the colour depth is
        // set before any test loads a picture.
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, atexit), 0);
        set_color_depth(16);
    }
    static void TearDownTestSuite() { allegro_exit(); }

    void SetUp() override
    {
        // mkdtemp replaces the X's and makes a private folder, so each test writes its variants to
        // its own variant.dat.
        char pattern[] = "/tmp/kel_datafile_check_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        path = dir + "/variant.dat";
    }
    void TearDown() override
    {
        // Only variant.dat is removed here; tests that put other files in the folder delete them
        // themselves, or rmdir fails and the folder stays.
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }

    // The outcome for one variant: loaded and valid, or refused.
    bool accepted(const Bytes &bytes, const std::vector<int> &kinds)
    {
        // Every variant overwrites the same path.
        write_file(path, bytes);
        // A null result means the check refused the file.
        DATAFILE *dat = load_checked_datafile(path.c_str(), kinds);
        if (!dat)
            return false;
        // A file that loads must also pass the object check for the same kinds; a failure is
        // reported but still counts as accepted.
        EXPECT_TRUE(datafile_objects_ok(dat, kinds));
        unload_datafile(dat);
        return true;
    }

    // Cut at every length up to `dense`, then at `spread` lengths across the
    // rest; flipped in 1 to 8 bits; bytes overwritten with telling values.
    void run_corpus(const Bytes &seed, const std::vector<int> &kinds, long dense, int spread, int flips,
                    bool every_byte_overwritten)
    {
        // If the seed itself is refused, the assertion returns from run_corpus before any variant
        // is tried.
        ASSERT_TRUE(accepted(seed, kinds)) << "the unspoilt file";
        // The fixed seed makes the flipped variants the same on every run.
        std::mt19937 random(20061215);
        long size = seed.size();
        std::vector<long> cuts;
        // Every length from 0 to min(dense, size) - 1 is cut; with a dense of 64 that is lengths 0
        // to 63.
        for (long n = 0; n < std::min(dense, size); n++)
            cuts.push_back(n);
        // Evenly spaced lengths from dense upward. With dense 200, size 1200 and spread 100, the
        // step is 1000*i/100, giving 200, 210 … 1190.
        for (int i = 0; i < spread; i++)
            cuts.push_back(dense + (size - dense) * i / spread);
        // Fixed cuts just after the header and near the end; any out of range are dropped by the
        // check below.
        for (long n : {12L, 50L, 100L, size / 2, size - 1})
            cuts.push_back(n);
        // A compressed stream may end in bytes that carry nothing; a plain
        // file holds no byte it could lose.
        bool plain = seed.size() > 4 && seed[3] == '.';
        for (long n : cuts)
            if (n >= 0 && n < size) {
                bool kept = accepted(Bytes(seed.begin(), seed.begin() + n), kinds);
                if (plain) {
                    // A plain file cut anywhere must be refused; a cut compressed file only has to
                    // load validly or be refused.
                    EXPECT_FALSE(kept) << "cut to " << n;
                }
            }

        int kept = 0;
        for (int i = 0; i < flips; i++) {
            Bytes variant = seed;
            // The count of flipped bits runs 1 to 8 and repeats. A byte and bit may be drawn
            // twice, so two flips can cancel each other.
            int bits = 1 + i % 8;
            for (int b = 0; b < bits; b++)
                variant[random() % size] ^= 1 << (random() % 8);
            // A flip in pixel or sample bytes can leave a valid file, so the count is only
            // recorded, in the test's XML output, and not expected.
            kept += accepted(variant, kinds);
        }
        RecordProperty("flipped_and_still_valid", kept);

        // This makes three loads per byte, which is only asked for the small sample files.
        if (every_byte_overwritten)
            for (long at = 0; at < size; at++)
                for (unsigned char value : {0x00, 0xFF, 0x80}) {
                    Bytes variant = seed;
                    variant[at] = value;
                    // The result is ignored: each load must only end without a crash, and if it
                    // loads, pass the object check inside accepted.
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
    // A missing file and a file that is not a data file must both fail the structure check.
    EXPECT_FALSE(datafile_structure_ok(KEL_DATA_DIR "/no such file.dat"));
    EXPECT_FALSE(datafile_structure_ok(KEL_DATA_DIR "/QUARVEN.TTF"));
}

TEST_F(Gfx_datafile_check, KindsAndCountsAreChecked)
{
    DATAFILE *player = load_checked_datafile(KEL_DATA_DIR "/player.dat", player_kinds);
    ASSERT_NE(player, nullptr);
    // The messages name the rule: the file must hold at least as many objects as listed, each of
    // the listed kind.
    EXPECT_FALSE(datafile_objects_ok(player, main_kinds)) << "too few objects";
    EXPECT_FALSE(datafile_objects_ok(player, music_kinds)) << "objects of another kind";
    // Listing fewer bitmaps than the file holds still passes, since extra objects are allowed.
    EXPECT_TRUE(datafile_objects_ok(player, std::vector<int>(5, DAT_BITMAP))) << "more objects than used";
    unload_datafile(player);
    // A refused load returns null, so nothing is left to unload.
    EXPECT_EQ(load_checked_datafile(KEL_DATA_DIR "/music.dat", exp_kinds), nullptr);
}

// Plain or compressed as a whole, with plain or compressed objects.
class Gfx_sample_file : public Gfx_datafile_check, public ::testing::WithParamInterface<std::pair<bool, bool>> {};

TEST_P(Gfx_sample_file, Corpus)
{
    // Each of the four parameter pairs gives a whole-file and a per-object compression setting.
    auto [pack_file, pack_objects] = GetParam();
    std::string seed_path = dir + "/seed.dat";
    write_sample_datafile(seed_path, pack_file, pack_objects);
    Bytes seed = read_file(seed_path);
    // The seed is removed at once, so TearDown's rmdir finds only variant.dat.
    std::remove(seed_path.c_str());
    // A dense of 1 << 20 exceeds the file size, so every length is cut and spread is 0; all bytes
    // are also overwritten.
    run_corpus(seed, {DAT_BITMAP, DAT_BITMAP, DAT_SAMPLE, DAT_MIDI, DAT_FILE, DAT_DATA}, 1 << 20, 0, 300, true);
}

INSTANTIATE_TEST_SUITE_P(Datafile_layouts, Gfx_sample_file,
                         ::testing::Values(std::pair{false, false}, std::pair{false, true}, std::pair{true, false},
                                           std::pair{true, true}));

TEST_F(Gfx_datafile_check, RandomFiles)
{
    std::mt19937 random(42);
    // Explicit length 12 keeps the embedded zero bytes, which the literal alone would end at. The
    // prefixes run from nothing up to a full header with a count of 1, so the random bytes reach
    // deeper parsing steps.
    const std::string prefixes[] = {"", "slh.", "slh.ALL.", "slh!", std::string("slh.ALL.\0\0\0\x01", 12)};
    for (int i = 0; i < 2000; i++) {
        const std::string &prefix = prefixes[i % 5];
        Bytes bytes(prefix.begin(), prefix.end());
        // Between 0 and 599 random bytes follow; none of the 2000 files may be accepted as holding
        // a bitmap.
        int length = random() % 600;
        for (int b = 0; b < length; b++)
            bytes.push_back(random() % 256);
        EXPECT_FALSE(accepted(bytes, {DAT_BITMAP})) << "random file " << i;
    }
}

TEST_F(Gfx_datafile_check, TheBuiltMusicFile)
{
    // Built files skip the every-byte overwrite; they use the cut and flip counts given here.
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
    // The main file gets the fewest cuts and flips of the built files.
    run_corpus(read_file(KEL_DATA_DIR "/main.dat"), main_kinds, 64, 24, 24, false);
}

// Every variant the dat tool made from the game's own sources is accepted
// with the objects the game uses; an appended object keeps its kind.
struct Variant {
    const char *file;
    const std::vector<int> *kinds;
    // When nonzero, the object right after the listed ones must exist with this kind and end the
    // list.
    int extra_kind;  // kind of the object after the used ones, 0 for none
};

// Names the parameter by its file in test output, instead of its raw bytes.
void PrintTo(const Variant &v, std::ostream *out)
{
    *out << v.file;
}

class Gfx_dat_variant : public Gfx_datafile_check, public ::testing::WithParamInterface<Variant> {};

TEST_P(Gfx_dat_variant, Loads)
{
    const Variant &v = GetParam();
    std::string file = variants + "/" + v.file;
    DATAFILE *dat = load_checked_datafile(file.c_str(), *v.kinds);
    ASSERT_NE(dat, nullptr) << file;
    size_t used = v.kinds->size();
    if (v.extra_kind) {
        // Objects 0 to used - 1 are the checked ones, so index used is the appended object and
        // index used + 1 must be the end marker.
        EXPECT_EQ(dat[used].type, v.extra_kind);
        EXPECT_NE(dat[used].dat, nullptr);
        EXPECT_EQ(dat[used + 1].type, DAT_END);
    }
    unload_datafile(dat);
}

INSTANTIATE_TEST_SUITE_P(
    Made_with_dat, Gfx_dat_variant,
    ::testing::Values(
        Variant{"player_bpp8.dat", &player_kinds, 0}, Variant{"player_bpp15.dat", &player_kinds, 0},
        Variant{"player_bpp16.dat", &player_kinds, 0}, Variant{"player_bpp24.dat", &player_kinds, 0},
        Variant{"player_bpp32.dat", &player_kinds, 0}, Variant{"player_bpp-32.dat", &player_kinds, 0},
        Variant{"main_plus_PAL.dat", &main_kinds, DAT_PALETTE}, Variant{"main_plus_FONT.dat", &main_kinds, DAT_FONT},
        Variant{"main_plus_CFONT.dat", &main_kinds, DAT_FONT},
        Variant{"main_plus_RLE.dat", &main_kinds, DAT_RLE_SPRITE},
        Variant{"main_plus_RLE8.dat", &main_kinds, DAT_RLE_SPRITE},
        Variant{"main_plus_RLE16.dat", &main_kinds, DAT_RLE_SPRITE},
        Variant{"main_plus_RLE32A.dat", &main_kinds, DAT_RLE_SPRITE},
        Variant{"main_plus_CMP.dat", &main_kinds, DAT_C_SPRITE},
        Variant{"main_plus_XCMP.dat", &main_kinds, DAT_XC_SPRITE},
        Variant{"main_plus_XCMP8.dat", &main_kinds, DAT_XC_SPRITE}, Variant{"main_plus_FLI.dat", &main_kinds, DAT_FLI},
        Variant{"main_plus_SAMP.dat", &main_kinds, DAT_SAMPLE}, Variant{"main_plus_MIDI.dat", &main_kinds, DAT_MIDI},
        Variant{"main_plus_DATA.dat", &main_kinds, DAT_DATA}, Variant{"main_plus_FILE.dat", &main_kinds, DAT_FILE},
        Variant{"main_plus_ZZZZ.dat", &main_kinds, DAT_ID('Z', 'Z', 'Z', 'Z')}, Variant{"main_c1.dat", &main_kinds, 0},
        Variant{"main_c2.dat", &main_kinds, 0}, Variant{"player_c1.dat", &player_kinds, 0},
        Variant{"player_c2.dat", &player_kinds, 0}, Variant{"exp_c1.dat", &exp_kinds, 0},
        Variant{"exp_c2.dat", &exp_kinds, 0}, Variant{"music_c1.dat", &music_kinds, 0},
        Variant{"music_c2.dat", &music_kinds, 0}));

// Stored at another depth, the pictures load as the 16-bit pictures of the
// built file, pixel for pixel where no colour is lost on the way.
TEST_F(Gfx_datafile_check, StoredDepthsGiveTheSamePictures)
{
    DATAFILE *built = load_checked_datafile(KEL_DATA_DIR "/player.dat", player_kinds);
    ASSERT_NE(built, nullptr);
    // Only these depths are compared pixel for pixel; the 8- and 15-bit variants are covered by
    // Loads alone.
    for (const char *file : {"player_bpp16.dat", "player_bpp24.dat", "player_bpp32.dat", "player_bpp-32.dat"}) {
        DATAFILE *dat = load_checked_datafile((variants + "/" + file).c_str(), player_kinds);
        ASSERT_NE(dat, nullptr) << file;
        for (size_t i = 0; i < player_kinds.size(); i++) {
            // Each listed player object is a bitmap, as the all-bitmap kinds list in
            // KindsAndCountsAreChecked shows.
            BITMAP *a = static_cast<BITMAP *>(built[i].dat), *b = static_cast<BITMAP *>(dat[i].dat);
            ASSERT_EQ(a->w, b->w);
            ASSERT_EQ(a->h, b->h);
            long differ = 0;
            for (int y = 0; y < a->h; y++)
                for (int x = 0; x < a->w; x++)
                    differ += getpixel(a, x, y) != getpixel(b, x, y);
            EXPECT_EQ(differ, 0) << file << " picture " << i;
        }
        unload_datafile(dat);
    }
    unload_datafile(built);
}

// The same variants spoilt in one field of one object: each is refused.
struct Damage {
    const char *name;
    const char *file;
    // The index of a top-level object, counted from 0, as body_offset takes it.
    int object;
    // Called with the whole file and the offset of that object's body.
    std::function<void(Bytes &, size_t body)> spoil;
};

void PrintTo(const Damage &d, std::ostream *out)
{
    *out << d.name;
}

// Bytes at an offset into the object's body.
auto put = [](size_t offset, Bytes bytes) {
    // Writes over existing bytes; the file's length is not changed.
    return [offset, bytes](Bytes &file, size_t body) {
        std::copy(bytes.begin(), bytes.end(), file.begin() + body + offset);
    };
};

// Bytes `back` bytes before the end of the object's body.
auto put_at_end = [](long back, Bytes bytes) {
    return [back, bytes](Bytes &file, size_t body) {
        // The stored size sits 8 bytes before the body, so put_at_end(1, ...) writes the body's
        // last byte.
        size_t size = (size_t(file[body - 8]) << 24) | (size_t(file[body - 7]) << 16) | (size_t(file[body - 6]) << 8) |
                      file[body - 5];
        std::copy(bytes.begin(), bytes.end(), file.begin() + body + size - back);
    };
};

// The object's stored 32-bit field at an offset into its body, changed by delta.
auto add_to_field = [](size_t offset, long delta) {
    return [offset, delta](Bytes &file, size_t body) {
        size_t at = body + offset;
        uint32_t value =
            (uint32_t(file[at]) << 24) | (uint32_t(file[at + 1]) << 16) | (uint32_t(file[at + 2]) << 8) | file[at + 3];
        // The addition wraps modulo 2^32: 0x10 with -4 becomes 0x0C, and 0 with -4 becomes
        // 0xFFFFFFFC.
        value += delta;
        for (int i = 0; i < 4; i++)
            file[at + i] = (value >> (24 - 8 * i)) & 0xFF;
    };
};

// The whole body of the object, which must be the file's last, replaced.
auto replace_body = [](Bytes replacement) {
    return [replacement](Bytes &file, size_t body) {
        // Everything after the body is dropped, which is why the object must be last.
        file.resize(body);
        file.insert(file.end(), replacement.begin(), replacement.end());
        // Both the stored and the unpacked size become the replacement's length; for {0,0,0,0}
        // both are 4.
        for (size_t field : {body - 8, body - 4})
            for (int i = 0; i < 4; i++)
                file[field + i] = (replacement.size() >> (24 - 8 * i)) & 0xFF;
    };
};

class Gfx_damaged_variant : public Gfx_datafile_check, public ::testing::WithParamInterface<Damage> {};

TEST_P(Gfx_damaged_variant, IsRefused)
{
    const Damage &d = GetParam();
    Bytes file = read_file(variants + "/" + d.file);
    ASSERT_FALSE(file.empty()) << d.file;
    // rfind at 0 tests for a prefix: player files are checked with player_kinds, all others with
    // main_kinds.
    const std::vector<int> &kinds = std::string(d.file).rfind("player", 0) == 0 ? player_kinds : main_kinds;
    // The unspoilt file must load, so that a refusal afterwards comes from the spoil alone.
    ASSERT_TRUE(accepted(file, kinds)) << "unspoilt";
    d.spoil(file, body_offset(file, d.object));
    EXPECT_FALSE(accepted(file, kinds));
}

// 0x7FFFFFFF is the largest positive 32-bit value; 0xFFFFFFF0 is -16 when read as signed.
const Bytes huge = {0x7F, 0xFF, 0xFF, 0xFF};
const Bytes negative = {0xFF, 0xFF, 0xFF, 0xF0};

INSTANTIATE_TEST_SUITE_P(
    Spoilt, Gfx_damaged_variant,
    ::testing::Values(Damage{"depth_12", "player_bpp32.dat", 0, put(0, {0x00, 0x0C})},
                      Damage{"depth_32_read_as_alpha", "player_bpp32.dat", 3, put(0, {0xFF, 0xE0})},
                      Damage{"depth_alpha_read_as_32", "player_bpp-32.dat", 3, put(0, {0x00, 0x20})},
                      Damage{"depth_8_read_as_16", "player_bpp8.dat", 11, put(0, {0x00, 0x10})},
                      Damage{"font_without_ranges", "main_plus_FONT.dat", 18, replace_body({0, 0, 0, 0})},
                      Damage{"font_of_mono_and_colour_ranges", "main_plus_FONT.dat", 18,
                             replace_body({0, 0, 0, 2, 1,  0, 0, 0, 32, 0, 0, 0, 32, 0,   1, 0, 1, 0x80,  //
                                           0, 0, 0, 0, 33, 0, 0, 0, 33, 0, 1, 0, 1,  0x05})},
                      Damage{"font_range_of_depth_7", "main_plus_FONT.dat", 18,
                             replace_body({0, 0, 0, 1, 7, 0, 0, 0, 32, 0, 0, 0, 32, 0, 1, 0, 1})},
                      Damage{"font_range_ending_before_its_start", "main_plus_FONT.dat", 18, put(5, huge)},
                      Damage{"font_range_of_no_depth", "main_plus_FONT.dat", 18, put(4, {0x07})},
                      Damage{"font_glyph_wider_than_the_font", "main_plus_FONT.dat", 18, put(13, {0xFF, 0xFF})},
                      Damage{"font_glyphs_more_than_stored", "main_plus_FONT.dat", 18,
                             put(9, {0x00, 0x00, 0x10, 0x00})},
                      Damage{"colour_font_of_no_depth", "main_plus_CFONT.dat", 18, put(4, {0x07})},
                      Damage{"colour_font_read_as_mono", "main_plus_CFONT.dat", 18, put(4, {0x01})},
                      Damage{"colour_font_glyph_of_no_width", "main_plus_CFONT.dat", 18, put(13, {0x00, 0x00})},
                      Damage{"rle_block_beyond_the_object", "main_plus_RLE.dat", 18, put(6, huge)},
                      Damage{"rle_negative_block", "main_plus_RLE.dat", 18, put(6, negative)},
                      Damage{"rle_block_an_entry_short", "main_plus_RLE.dat", 18, add_to_field(6, -4)},
                      Damage{"rle_block_an_entry_long", "main_plus_RLE16.dat", 18, add_to_field(6, 2)},
                      Damage{"rle_run_past_the_block", "main_plus_RLE.dat", 18, put(10, {0x00, 0x00, 0x10, 0x00})},
                      Damage{"rle_depth_12", "main_plus_RLE.dat", 18, put(0, {0x00, 0x0C})},
                      Damage{"rle_of_no_height", "main_plus_RLE.dat", 18, put(4, {0x00, 0x00})},
                      Damage{"rle8_last_line_unended", "main_plus_RLE8.dat", 18, put_at_end(1, {0x01})},
                      Damage{"rle16_last_line_unended", "main_plus_RLE16.dat", 18, put_at_end(2, {0x01, 0x00})},
                      Damage{"rle_alpha_read_as_32", "main_plus_RLE32A.dat", 18, put(0, {0x00, 0x20})},
                      Damage{"compiled_sprite_depth_12", "main_plus_CMP.dat", 18, put(0, {0x00, 0x0C})},
                      Damage{"compiled_sprite_of_no_width", "main_plus_CMP.dat", 18, put(2, {0x00, 0x00})},
                      Damage{"planar_sprite_taller_than_stored", "main_plus_XCMP8.dat", 18, put(4, {0x10, 0x00})},
                      Damage{"sample_of_negative_length", "main_plus_SAMP.dat", 18, put(4, negative)},
                      Damage{"sample_longer_than_stored", "main_plus_SAMP.dat", 18, put(4, {0x00, 0x10, 0x00, 0x00})},
                      Damage{"midi_track_of_negative_length", "main_plus_MIDI.dat", 18, put(2, negative)},
                      Damage{"nested_file_of_huge_count", "main_plus_FILE.dat", 18, put(0, huge)},
                      Damage{"binary_object_cut_short", "main_plus_FLI.dat", 18,
                             [](Bytes &file, size_t) { file.resize(file.size() - 1); }}));

// Tune 0 and sample 1 of a music file changed in what Allegro's players
// divide by, index with or run until: refused, so that the game stops with
// the data-file message instead of crashing or hanging in the player.
struct Music_case {
    const char *name;
    Tune tune;
    Sound sound;
    // Whether the music file should be accepted.
    bool valid;
};

void PrintTo(const Music_case &c, std::ostream *out)
{
    *out << c.name;
}

class Gfx_music_fields : public Gfx_datafile_check, public ::testing::WithParamInterface<Music_case> {};

TEST_P(Gfx_music_fields, AreChecked)
{
    const Music_case &c = GetParam();
    std::string seed = dir + "/music.dat";
    // write_music_datafile places the case's tune and sample at positions 0 and 1 among default
    // objects.
    write_music_datafile(seed, c.tune, c.sound);
    Bytes bytes = read_file(seed);
    std::remove(seed.c_str());
    EXPECT_EQ(accepted(bytes, music_kinds), c.valid);
}

// Tracks past the ones given are written empty.
Tune with_tracks(std::vector<Bytes> tracks)
{
    Tune t;
    t.tracks = std::move(tracks);
    return t;
}

Tune with_divisions(int divisions)
{
    Tune t;
    t.divisions = divisions;
    return t;
}

// Leaving stored_bytes at -1 stores exactly the bytes the header implies.
Sound sound_of(int bits, int freq, long length, long stored_bytes = -1)
{
    return Sound{bits, freq, length, stored_bytes};
}

// A copy of the default one-track tune, for building longer tracks.
const Bytes good_track = Tune().tracks[0];

Bytes followed_by(Bytes track, Bytes more)
{
    track.insert(track.end(), more.begin(), more.end());
    return track;
}

// Case details: takes_no_time sends the note off at delta 0, so the tune lasts no ticks.
// events_after_the_end adds a program change after end of track. short_tempo_event gives the tempo
// event 2 bytes where 3 are standard. no_end_of_track drops the final FF 2F 00. empty_sample
// stores no data bytes.
INSTANTIATE_TEST_SUITE_P(
    Players, Gfx_music_fields,
    ::testing::Values(
        Music_case{"good", Tune(), Sound(), true},
        Music_case{"stereo_8_bit_sample", Tune(), sound_of(-8, 11025, 5), true},
        Music_case{"two_tracks", with_tracks({good_track, good_track}), Sound(), true},
        Music_case{"division_0", with_divisions(0), Sound(), false},
        Music_case{"no_tracks", with_tracks({}), Sound(), false},
        Music_case{"takes_no_time",
                   with_tracks({{0x00, 0x90, 0x3C, 0x40, 0x00, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00}}), Sound(),
                   false},
        Music_case{"events_after_the_end", with_tracks({followed_by(good_track, {0x00, 0xC0, 0x7F})}), Sound(), false},
        Music_case{"short_tempo_event", with_tracks({followed_by({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}, good_track)}),
                   Sound(), false},
        Music_case{"no_end_of_track", with_tracks({Bytes(good_track.begin(), good_track.end() - 3)}), Sound(), false},
        Music_case{"sample_of_12_bits", Tune(), sound_of(12, 22050, 4), false},
        Music_case{"sample_of_0_hz", Tune(), sound_of(16, 0, 4), false},
        Music_case{"empty_sample", Tune(), sound_of(16, 22050, 0), false}));

// A compressed file is decompressed into memory: it loads for a user who
// may not write to the temporary folder (nor to the data file's folder).
TEST_F(Gfx_datafile_check, CompressedFilesLoadWithoutAWritableTemporaryFolder)
{
    // mkdtemp made the folder 0700; 0755 lets the child enter and read it without writing.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    std::string locked = dir + "/locked";
    // Read and search only, so the child can put no temporary file there.
    ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
    struct Case {
        const char *file;
        const std::vector<int> *kinds;
    };
    for (Case c : {Case{"music_c1.dat", &music_kinds}, Case{"music_c2.dat", &music_kinds},
                   Case{"player_c2.dat", &player_kinds}}) {
        write_file(path, read_file(variants + "/" + c.file));
        // The data file is made read-only too.
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        // The identity change happens in a child, so the test process keeps its own.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Root may write anywhere: be nobody.
            if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                _exit(3);
            // If either folder is still writable, the check would prove nothing, so the child
            // gives up with 4.
            if (access(locked.c_str(), W_OK) == 0 || access(dir.c_str(), W_OK) == 0)
                _exit(4);
            setenv("TMPDIR", locked.c_str(), 1);
            DATAFILE *dat = load_checked_datafile(path.c_str(), *c.kinds);
            // _exit skips atexit handlers, including the allegro_exit one, and the loaded data is
            // left to process exit.
            _exit(dat ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A crash or signal in the child fails here, not as an exit code.
        ASSERT_TRUE(WIFEXITED(status)) << c.file;
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.file << ": 1 refused, 3 could not drop root, 4 folder writable";
        std::remove(path.c_str());
    }
    // locked is removed here; the folder itself goes in TearDown.
    rmdir(locked.c_str());
}

}  // namespace
