#include "kel_datafile_check.h"

#include <allegro.h>

#include <algorithm>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Bounds far above anything the game ships, low enough that no check and no
// later load ever asks for an absurd amount of memory or time.
constexpr long max_objects = 4096;
constexpr long max_object_size = 1L << 28;
constexpr long max_property_size = 1L << 20;
constexpr int max_nesting = 16;
constexpr int max_mask_side = 32767;

constexpr int fixed_font_glyphs = 224;  // glyphs of Allegro's old fixed and proportional fonts

// What is read, how much of it so far, and where a plain copy of it goes,
// if anywhere.
struct Stream {
    PACKFILE *in;
    PACKFILE *copy;
    long consumed = 0;
};

bool read_bytes(Stream &s, void *p, long n)
{
    if (pack_fread(p, n, s.in) != n || (s.copy && pack_fwrite(p, n, s.copy) != n))
        return false;
    s.consumed += n;
    return true;
}

bool read_u8(Stream &s, long &value)
{
    unsigned char b;
    if (!read_bytes(s, &b, 1))
        return false;
    value = b;
    return true;
}

bool read_u16(Stream &s, long &value)
{
    unsigned char b[2];
    if (!read_bytes(s, b, 2))
        return false;
    value = (b[0] << 8) | b[1];
    return true;
}

bool read_s16(Stream &s, long &value)
{
    if (!read_u16(s, value))
        return false;
    value = static_cast<int16_t>(value);
    return true;
}

bool read_s32(Stream &s, long &value)
{
    unsigned char b[4];
    if (!read_bytes(s, b, 4))
        return false;
    uint32_t u = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    value = static_cast<int32_t>(u);
    return true;
}

// Little-endian words, as sprite runs are stored.
bool read_intel_s16(Stream &s, long &value)
{
    unsigned char b[2];
    if (!read_bytes(s, b, 2))
        return false;
    value = static_cast<int16_t>(b[0] | (b[1] << 8));
    return true;
}

bool read_intel_s32(Stream &s, long &value)
{
    unsigned char b[4];
    if (!read_bytes(s, b, 4))
        return false;
    uint32_t u = b[0] | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    value = static_cast<int32_t>(u);
    return true;
}

bool skip_bytes(Stream &s, long n)
{
    char scratch[4096];
    while (n > 0) {
        long part = n < long(sizeof scratch) ? n : long(sizeof scratch);
        if (!read_bytes(s, scratch, part))
            return false;
        n -= part;
    }
    return true;
}

// Skips n bytes that must lie within the `size` bytes of the body.
bool skip_within(Stream &s, long n, long size)
{
    return n >= 0 && n <= size - s.consumed && skip_bytes(s, n);
}

// Bytes a stored pixel takes at a stored depth: 32 is kept as three bytes,
// -32 (32 with alpha) as four; 0 for a depth Allegro's tool never stores.
long bytes_per_pixel(long bits)
{
    switch (bits) {
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24:
    case 32: return 3;
    case -32: return 4;
    default: return 0;
    }
}

// A stored picture: depth, sides, pixels. Bitmaps and both kinds of
// compiled sprite are stored alike.
bool bitmap_body_ok(Stream &s, long size)
{
    long bits, w, h;
    if (!read_s16(s, bits) || !read_u16(s, w) || !read_u16(s, h))
        return false;
    long bpp = bytes_per_pixel(bits);
    return bpp != 0 && w > 0 && h > 0 && skip_within(s, w * h * bpp, size);
}

// An 8-bit RLE sprite is read as one block and walked line by line when it
// is drawn (as it is when converted to the screen's depth): every line must
// end, with its runs, inside the block.
bool rle8_runs_ok(Stream &s, long lines, long block)
{
    std::vector<signed char> runs(block);
    if (!read_bytes(s, runs.data(), block))
        return false;
    long at = 0;
    for (long y = 0; y < lines; y++) {
        while (true) {
            if (at >= block)
                return false;
            long token = runs[at++];
            if (token == 0)
                break;
            if (token > 0) {
                if (token > block - at)
                    return false;
                at += token;
            }
        }
    }
    return true;
}

// An RLE sprite's runs, replayed as Allegro's loader writes them into a
// block of the stored size, which it never checks: every line's runs and
// end marker must fit that block exactly.
bool rle_body_ok(Stream &s, long size)
{
    long bits, w, h, block;
    if (!read_s16(s, bits) || !read_u16(s, w) || !read_u16(s, h) || !read_s32(s, block))
        return false;
    long bpp = bytes_per_pixel(bits);
    if (bpp == 0 || w == 0 || h == 0 || block < 0 || block > max_object_size)
        return false;
    if (bits == 8)
        return block <= size && rle8_runs_ok(s, h, block);
    bool wide = bpp > 2;  // runs of four-byte entries, else two-byte ones
    long entry = wide ? 4 : 2;
    long end_of_line = wide ? 0xFF00FF : static_cast<int16_t>(0xF81F);
    long entries = 0;
    for (long y = 0; y < h; y++) {
        long token;
        while (true) {
            if (!(wide ? read_intel_s32(s, token) : read_intel_s16(s, token)))
                return false;
            entries++;
            if (token == end_of_line)
                break;
            if (token > 0) {
                entries += token;
                if (!skip_within(s, token * (wide ? bpp : 2), size))
                    return false;
            }
        }
    }
    return entries * entry == block;
}
// A font: Allegro's old fixed or proportional layout, or ranges of
// one-bit or colour glyphs. The loader trusts every count and side, and a
// font whose ranges mix both kinds (or has none) cannot even be freed.
bool font_body_ok(Stream &s, long size)
{
    long height;
    if (!read_s16(s, height))
        return false;
    if (height > 0)
        return skip_within(s, fixed_font_glyphs * height, size);
    if (height < 0) {
        for (int glyph = 0; glyph < fixed_font_glyphs && s.consumed < size; glyph++) {
            long w, h;
            if (!read_u16(s, w) || !read_u16(s, h) || w == 0 || h == 0 || !skip_within(s, w * h, size))
                return false;
        }
        return true;
    }
    long ranges;
    if (!read_u16(s, ranges) || ranges == 0)
        return false;
    bool first_mono = false;
    for (long r = 0; r < ranges; r++) {
        long depth, begin, last;
        if (!read_u8(s, depth) || !read_s32(s, begin) || !read_s32(s, last))
            return false;
        bool mono = depth == 1 || depth == 255;
        if (r == 0)
            first_mono = mono;
        long bpp = depth == 0 ? 1 : bytes_per_pixel(depth);
        long glyphs = last - begin + 1;
        if (mono != first_mono || (!mono && bpp == 0) || glyphs <= 0 || glyphs > (size - s.consumed) / 4)
            return false;
        for (long g = 0; g < glyphs; g++) {
            long w, h;
            if (!read_u16(s, w) || !read_u16(s, h))
                return false;
            long bytes = mono ? (w + 7) / 8 * h : w * h * bpp;
            if ((!mono && (w == 0 || h == 0)) || !skip_within(s, bytes, size))
                return false;
        }
    }
    return true;
}

// A sample: Allegro reads 8-bit samples as bytes and every other depth as
// 16-bit words, one per channel.
bool sample_body_ok(Stream &s, long size)
{
    long bits, freq, length;
    if (!read_s16(s, bits) || !read_u16(s, freq) || !read_s32(s, length))
        return false;
    long channels = bits < 0 ? 2 : 1;
    long bytes = (bits == 8 || bits == -8) ? 1 : 2;
    return length >= 0 && length <= size && skip_within(s, length * channels * bytes, size);
}

bool midi_body_ok(Stream &s, long size)
{
    long divisions;
    if (!read_u16(s, divisions))
        return false;
    for (int track = 0; track < MIDI_TRACKS; track++) {
        long length;
        if (!read_s32(s, length) || length < 0 || !skip_within(s, length, size))
            return false;
    }
    return true;
}

bool property_ok(Stream &s)
{
    long kind, size;
    return read_s32(s, kind) && read_s32(s, size) && size >= 0 && size <= max_property_size && skip_bytes(s, size);
}

// A walk over a whole file, reading what load_datafile reads, in its order
// and amounts and through the same chunk functions.
class Walk {
public:
    // Whether some object was stored compressed.
    bool compressed = false;

    bool file_ok(const char *path, const char *copy_path)
    {
        PACKFILE *in = pack_fopen(path, F_READ_PACKED);
        if (!in)
            return false;
        compressed = compressed || in->normal.unpack_data != nullptr;
        PACKFILE *copy = copy_path ? pack_fopen(copy_path, F_WRITE_NOPACK) : nullptr;
        bool ok = !copy_path || copy;
        if (ok) {
            Stream s{in, copy};
            long magic;
            ok = read_s32(s, magic) && magic == DAT_MAGIC && objects_ok(s, 0);
        }
        if (copy)
            ok = pack_fclose(copy) == 0 && ok;
        pack_fclose(in);
        return ok;
    }

private:
    bool objects_ok(Stream &s, int depth)
    {
        long count;
        if (!read_s32(s, count) || count < 0 || count > max_objects)
            return false;
        for (long i = 0; i < count; i++)
            if (!object_ok(s, depth))
                return false;
        return true;
    }

    bool object_ok(Stream &s, int depth)
    {
        long kind;
        if (!read_s32(s, kind))
            return false;
        while (kind == DAT_PROPERTY) {
            if (!property_ok(s) || !read_s32(s, kind))
                return false;
        }
        if (kind == DAT_END)
            return false;
        PACKFILE *chunk = pack_fopen_chunk(s.in, FALSE);
        if (!chunk)
            return false;
        compressed = compressed || chunk->normal.unpack_data != nullptr;
        PACKFILE *copy = s.copy ? pack_fopen_chunk(s.copy, FALSE) : nullptr;
        bool ok = !s.copy || copy;
        if (ok) {
            Stream inner{chunk, copy};
            long size = chunk->normal.todo;
            ok = size >= 0 && size <= max_object_size && body_ok(inner, kind, size, depth);
        }
        if (copy)
            pack_fclose_chunk(copy);
        pack_fclose_chunk(chunk);
        return ok;
    }

    // Every kind Allegro has a loader for is checked as that loader reads
    // it; any other kind is loaded as plain bytes.
    bool body_ok(Stream &s, long kind, long size, int depth)
    {
        if (kind == DAT_FILE)
            return depth < max_nesting && objects_ok(s, depth + 1);
        return body_of_kind_ok(s, kind, size) && s.consumed == size;
    }

    bool body_of_kind_ok(Stream &s, long kind, long size)
    {
        switch (kind) {
        case DAT_BITMAP:
        case DAT_C_SPRITE:
        case DAT_XC_SPRITE: return bitmap_body_ok(s, size);
        case DAT_RLE_SPRITE: return rle_body_ok(s, size);
        case DAT_FONT: return font_body_ok(s, size);
        case DAT_SAMPLE: return sample_body_ok(s, size);
        case DAT_MIDI: return midi_body_ok(s, size);
        default: return skip_bytes(s, size);
        }
    }
};

// A tune's track, as Allegro's MIDI player walks it: every event complete and
// inside the track, ending with the end-of-track event. Allegro's patch
// loader walks the whole track, end-of-track or not, so nothing may follow it.
class Track_reader {
public:
    Track_reader(const unsigned char *data, long length) : data(data), length(length) {}

    bool well_formed()
    {
        int status = 0;
        while (pos < length) {
            long delta;
            if (!var_length(delta) || pos >= length)
                return false;
            ticks += delta;
            if (data[pos] & 0x80)
                status = data[pos++];
            if (status == 0xFF) {
                long type, n;
                if (!byte(type) || !var_length(n) || (type == tempo_event && n < 3) || !skip(n))
                    return false;
                if (type == end_of_track)
                    return pos == length;
                status = 0;  // no running status after a meta event
            } else if (status == 0xF0 || status == 0xF7) {
                long n;
                if (!var_length(n) || !skip(n))
                    return false;
                status = 0;
            } else if (status >= 0x80 && status < 0xF0) {
                int kind = status & 0xF0;
                if (!data_byte() || (kind != 0xC0 && kind != 0xD0 && !data_byte()))
                    return false;
            } else {
                return false;
            }
        }
        return false;
    }

    // The track's length in ticks, up to its end.
    long Ticks() const { return ticks; }

private:
    bool byte(long &value)
    {
        if (pos >= length)
            return false;
        value = data[pos++];
        return true;
    }
    bool data_byte()
    {
        long value;
        return byte(value) && value < 0x80;
    }
    bool var_length(long &value)
    {
        value = 0;
        for (int i = 0; i < 4; i++) {
            long b;
            if (!byte(b))
                return false;
            value = (value << 7) | (b & 0x7F);
            if (!(b & 0x80))
                return true;
        }
        return false;
    }
    bool skip(long n)
    {
        if (n > length - pos)
            return false;
        pos += n;
        return true;
    }

    static constexpr long tempo_event = 0x51;  // its three bytes are read whatever its length says
    static constexpr long end_of_track = 0x2F;

    const unsigned char *data;
    long length;
    long pos = 0;
    long ticks = 0;
};

bool picture_ok(const BITMAP *b)
{
    return b && b->w > 0 && b->h > 0 && b->w <= max_mask_side && b->h <= max_mask_side &&
           bitmap_color_depth(const_cast<BITMAP *>(b)) == 16;
}

// What Allegro's players rely on: the MIDI player divides by the division
// and, looping, would restart a tune that takes no time for ever; the mixer
// reads 8- or 16-bit data from position 0 up to the length, at a step
// proportional to the frequency.
bool tune_ok(const MIDI *m)
{
    if (!m || m->divisions <= 0)
        return false;
    long longest = 0;
    for (const auto &track : m->track) {
        if (track.len <= 0)
            continue;
        Track_reader reader(track.data, track.len);
        if (!track.data || !reader.well_formed())
            return false;
        longest = std::max(longest, reader.Ticks());
    }
    return longest > 0;
}

bool sample_ok(const SAMPLE *s)
{
    return s && s->data && (s->bits == 8 || s->bits == 16) && s->freq > 0 && s->len > 0 &&
           s->loop_start <= s->loop_end && s->loop_end <= s->len;
}

bool object_of_kind(const DATAFILE &object, int kind)
{
    if (object.type != kind)
        return false;
    switch (kind) {
    case DAT_BITMAP: return picture_ok(static_cast<const BITMAP *>(object.dat));
    case DAT_MIDI: return tune_ok(static_cast<const MIDI *>(object.dat));
    case DAT_SAMPLE: return sample_ok(static_cast<const SAMPLE *>(object.dat));
    default: return object.dat != nullptr;
    }
}

}  // namespace

bool datafile_structure_ok(const char *path)
{
    return Walk().file_ok(path, nullptr);
}

bool datafile_objects_ok(const DATAFILE *dat, const std::vector<int> &kinds)
{
    if (!dat)
        return false;
    for (size_t i = 0; i < kinds.size(); i++)
        if (dat[i].type == DAT_END || !object_of_kind(dat[i], kinds[i]))
            return false;
    return true;
}

namespace {

DATAFILE *load_and_check(const char *path, const std::vector<int> &kinds)
{
    DATAFILE *dat = load_datafile(path);
    if (dat && !datafile_objects_ok(dat, kinds)) {
        unload_datafile(dat);
        dat = nullptr;
    }
    return dat;
}

// An anonymous file in memory, named through /proc so that Allegro can open
// it: no folder needs to be writable.
class Memory_file {
public:
    Memory_file() : fd(memfd_create("kel_datafile", 0)) {}
    ~Memory_file()
    {
        if (fd >= 0)
            close(fd);
    }
    Memory_file(const Memory_file &) = delete;
    Memory_file &operator=(const Memory_file &) = delete;

    bool Open() const { return fd >= 0; }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd); }

private:
    int fd;
};

}  // namespace

DATAFILE *load_checked_datafile(const char *path, const std::vector<int> &kinds)
{
    Walk walk;
    if (!walk.file_ok(path, nullptr))
        return nullptr;
    if (!walk.compressed)
        return load_and_check(path, kinds);
    // Allegro's decompressor reads memory it never wrote when a compressed
    // stream is damaged, so two reads of one file can differ. What is loaded
    // must be what was checked: a plain copy written during a second walk.
    Memory_file copy;
    if (!copy.Open())
        return nullptr;
    std::string copy_path = copy.Path();
    return Walk().file_ok(path, copy_path.c_str()) ? load_and_check(copy_path.c_str(), kinds) : nullptr;
}
