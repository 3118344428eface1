/*
 * Checks an Allegro data file both before and after load_datafile runs on it. Walk reads the file
 * through the packfile chunk functions, in the same order that load_datafile uses, and checks each
 * object's header and body against the layout for its kind. While it reads, it also notes whether
 * any part was stored compressed. After loading, datafile_objects_ok compares the leading objects
 * with the kinds the caller needs and inspects each picture, tune and sample.
 * load_checked_datafile chains these steps: a structure walk, then for a compressed file a second
 * walk that writes an uncompressed copy, then the load and the object check on the file that was
 * walked.
 */
#include "kel_datafile_check.h"

#include <allegro.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Bounds far above anything the game ships, low enough that no check and no
// later load ever asks for an absurd amount of memory or time.
constexpr long max_objects = 4096;
// An object or property body larger than these sizes is refused before any of its bytes are read.
constexpr long max_object_size = 1L << 28;
constexpr long max_property_size = 1L << 20;
// Limits how deeply DAT_FILE objects may sit inside one another, which also bounds the recursion
// between objects_ok and object_ok.
constexpr int max_nesting = 16;
// A loaded picture wider or taller than this fails picture_ok.
constexpr int max_mask_side = 32767;

// Kinds that Allegro loads with a loader of its own and the game never uses:
// their loaders are not vouched for, so a file holding them is refused.
constexpr int refused_kinds[] = {DAT_FONT, DAT_PATCH, DAT_FLI, DAT_RLE_SPRITE,
                                 DAT_C_SPRITE, DAT_XC_SPRITE, DAT_PALETTE};

// What is read, and where a plain copy of it goes, if anywhere.
struct Stream {
    // copy, when not null, receives every byte read from in, in the same order, so it ends up as
    // an uncompressed image of what was read.
    PACKFILE *in;
    PACKFILE *copy;
};

bool read_bytes(Stream &s, void *p, long n)
{
    // A short read fails the call, and so does a short write to the copy; the copy is written only
    // after the read has filled all n bytes.
    return pack_fread(p, n, s.in) == n && (!s.copy || pack_fwrite(p, n, s.copy) == n);
}

bool read_u16(Stream &s, long &value)
{
    unsigned char b[2];
    if (!read_bytes(s, b, 2))
        return false;
    // Big-endian: the bytes 0x01 0x02 give 258.
    value = (b[0] << 8) | b[1];
    return true;
}

bool read_s16(Stream &s, long &value)
{
    if (!read_u16(s, value))
        return false;
    // Sign-extends from 16 bits, so 0xFFE0 becomes -32; that is how a 32-bit depth reaches
    // bytes_per_pixel.
    value = static_cast<int16_t>(value);
    return true;
}

bool read_s32(Stream &s, long &value)
{
    unsigned char b[4];
    if (!read_bytes(s, b, 4))
        return false;
    // Big-endian; the cast makes values from 0x80000000 up negative, so the callers' length < 0
    // and count < 0 tests catch them.
    uint32_t u = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    value = static_cast<int32_t>(u);
    return true;
}

bool skip_bytes(Stream &s, long n)
{
    // Skips by reading through a fixed buffer rather than seeking, so the copy receives the
    // skipped bytes too and a packed stream is decoded just as a load would decode it.
    char scratch[4096];
    while (n > 0) {
        long part = n < long(sizeof scratch) ? n : long(sizeof scratch);
        if (!read_bytes(s, scratch, part))
            return false;
        n -= part;
    }
    return true;
}

// Bytes per pixel of a stored bitmap depth, 0 for a depth Allegro does not store.
long bytes_per_pixel(long bits)
{
    switch (bits) {
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24: return 3;
    case -32: return 4;
    default: return 0;
    }
}

bool bitmap_body_ok(Stream &s, long size)
{
    long bits, w, h;
    if (!read_s16(s, bits) || !read_u16(s, w) || !read_u16(s, h))
        return false;
    long bpp = bytes_per_pixel(bits);
    // The header is 6 bytes, so the chunk must hold exactly the header plus the pixels. For
    // example, a 16-bit bitmap of 10 by 20 needs a size of 6 + 200 * 2 = 406.
    if (bpp == 0 || w == 0 || h == 0 || 6 + w * h * bpp != size)
        return false;
    return skip_bytes(s, w * h * bpp);
}

bool sample_body_ok(Stream &s, long size)
{
    long bits, freq, length;
    if (!read_s16(s, bits) || !read_u16(s, freq) || !read_s32(s, length))
        return false;
    // A negative depth means stereo: -16 gives two channels of two bytes each, so a length of 100
    // needs a body of 400 and a chunk of 408.
    long channels = bits < 0 ? 2 : 1;
    long bytes = (bits < 0 ? -bits : bits) / 8;
    // length is capped before the multiplication, so length * channels * bytes stays small.
    if ((bytes != 1 && bytes != 2) || length < 0 || length > max_object_size)
        return false;
    long body = length * channels * bytes;
    return 8 + body == size && skip_bytes(s, body);
}

bool midi_body_ok(Stream &s, long size)
{
    long divisions;
    if (!read_u16(s, divisions))
        return false;
    long used = 2;
    for (int track = 0; track < MIDI_TRACKS; track++) {
        long length;
        // Each track is a 4-byte length followed by that many bytes. The test keeps each track
        // inside what remains of the chunk after its length field, so used never exceeds size.
        if (!read_s32(s, length) || length < 0 || length > size - used - 4)
            return false;
        if (!skip_bytes(s, length))
            return false;
        used += 4 + length;
    }
    // All MIDI_TRACKS tracks must be present, and no byte may follow the last one.
    return used == size;
}

bool refused(long kind)
{
    for (int r : refused_kinds)
        if (kind == r)
            return true;
    return false;
}

bool property_ok(Stream &s)
{
    long kind, size;
    // A property is a 4-byte kind, a 4-byte size and then that many bytes; its content is never
    // inspected.
    return read_s32(s, kind) && read_s32(s, size) && size >= 0 && size <= max_property_size && skip_bytes(s, size);
}

// A walk over a whole file, reading what load_datafile reads, in its order
// and amounts and through the same chunk functions.
class Walk {
public:
    // Whether some object was stored compressed.
    bool compressed = false;

    // Opens path for packed reading, so a compressed file is decompressed as it is read. The copy,
    // if asked for, is opened unpacked. If either open fails, the walk fails.
    bool file_ok(const char *path, const char *copy_path)
    {
        PACKFILE *in = pack_fopen(path, F_READ_PACKED);
        if (!in)
            return false;
        // compressed is only ever set and never cleared, so after the walk it tells whether the
        // whole file or any chunk was packed.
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
        // Properties come before the object they describe, each one after its own kind field; the
        // loop ends at the first kind that is not a property.
        while (kind == DAT_PROPERTY) {
            if (!property_ok(s) || !read_s32(s, kind))
                return false;
        }
        // An end marker inside the declared count means the file holds fewer objects than it
        // claims.
        if (kind == DAT_END)
            return false;
        // Each object body is its own chunk and may be compressed on its own. The copy gets a
        // matching chunk, so its layout follows the original.
        PACKFILE *chunk = pack_fopen_chunk(s.in, FALSE);
        if (!chunk)
            return false;
        compressed = compressed || chunk->normal.unpack_data != nullptr;
        PACKFILE *copy = s.copy ? pack_fopen_chunk(s.copy, FALSE) : nullptr;
        bool ok = !s.copy || copy;
        if (ok) {
            Stream inner{chunk, copy};
            ok = body_ok(inner, kind, chunk->normal.todo, depth);
        }
        if (copy)
            pack_fclose_chunk(copy);
        pack_fclose_chunk(chunk);
        return ok;
    }

    bool body_ok(Stream &s, long kind, long size, int depth)
    {
        if (size < 0 || size > max_object_size || refused(kind))
            return false;
        switch (kind) {
        // A nested data file recurses one level deeper, and max_nesting stops the recursion.
        case DAT_FILE: return depth < max_nesting && objects_ok(s, depth + 1);
        case DAT_BITMAP: return bitmap_body_ok(s, size);
        case DAT_SAMPLE: return sample_body_ok(s, size);
        case DAT_MIDI: return midi_body_ok(s, size);
        default: return skip_bytes(s, size);  // loaded as plain binary data
        }
    }
};

// A tune's track, as Allegro's MIDI player walks it: every event complete and
// inside the track, and an end-of-track event before the track's end.
class Track_reader {
public:
    Track_reader(const unsigned char *data, long length) : data(data), length(length) {}

    bool well_formed()
    {
        int status = 0;
        // Events are read until the end-of-track meta event; running out of bytes before it fails
        // the track.
        while (pos < length) {
            long delta;
            if (!var_length(delta) || pos >= length)
                return false;
            // A byte with the high bit set starts a new status. Otherwise the previous status is
            // kept as running status, and the byte is read as data. Status 0, whether at the start
            // or after a meta or sysex event, falls through to the refusal below.
            if (data[pos] & 0x80)
                status = data[pos++];
            if (status == 0xFF) {
                long type, n;
                if (!byte(type) || !var_length(n) || !skip(n))
                    return false;
                if (type == 0x2F)
                    return true;
                status = 0;  // no running status after a meta event
            } else if (status == 0xF0 || status == 0xF7) {
                long n;
                if (!var_length(n) || !skip(n))
                    return false;
                status = 0;
            } else if (status >= 0x80 && status < 0xF0) {
                int kind = status & 0xF0;
                // Program change (0xC0) and channel pressure (0xD0) take one data byte and other
                // channel events take two; each data byte must be below 0x80.
                if (!data_byte() || (kind != 0xC0 && kind != 0xD0 && !data_byte()))
                    return false;
            } else {
                return false;
            }
        }
        return false;
    }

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
    // Reads at most four bytes of seven bits each: 0x81 0x00 gives 128, and a fourth byte that
    // still has its high bit set fails.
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
        // Written as n > length - pos so that pos + n is never computed when it would pass length.
        if (n > length - pos)
            return false;
        pos += n;
        return true;
    }

    const unsigned char *data;
    long length;
    long pos = 0;
};

bool picture_ok(const BITMAP *b)
{
    // bitmap_color_depth takes a non-const pointer, which is why the cast is needed.
    return b && b->w > 0 && b->h > 0 && b->w <= max_mask_side && b->h <= max_mask_side &&
           bitmap_color_depth(const_cast<BITMAP *>(b)) == 16;
}

bool tune_ok(const MIDI *m)
{
    if (!m)
        return false;
    // Empty tracks are allowed; a track with bytes must have its data and must pass Track_reader.
    for (const auto &track : m->track)
        if (track.len > 0 && !(track.data && Track_reader(track.data, track.len).well_formed()))
            return false;
    return true;
}

bool sample_ok(const SAMPLE *s)
{
    // An empty sample may have no buffer; any other sample needs one.
    return s && (s->len == 0 || s->data);
}

bool object_of_kind(const DATAFILE &object, int kind)
{
    if (object.type != kind)
        return false;
    switch (kind) {
    case DAT_BITMAP: return picture_ok(static_cast<const BITMAP *>(object.dat));
    case DAT_MIDI: return tune_ok(static_cast<const MIDI *>(object.dat));
    case DAT_SAMPLE: return sample_ok(static_cast<const SAMPLE *>(object.dat));
    // Kinds without a check of their own only need their data to be loaded.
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
    // A failed load returns null, and that null is passed straight through.
    DATAFILE *dat = load_datafile(path);
    if (dat && !datafile_objects_ok(dat, kinds)) {
        unload_datafile(dat);
        dat = nullptr;
    }
    return dat;
}

std::string temporary_path()
{
    const char *dir = getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/kel_datafile_XXXXXX";
    // mkstemp creates the file and fills in the X's; the descriptor is closed at once because the
    // copy is reopened by name through the packfile functions.
    int fd = mkstemp(name.data());
    if (fd < 0)
        return "";
    close(fd);
    return name;
}

}  // namespace

DATAFILE *load_checked_datafile(const char *path, const std::vector<int> &kinds)
{
    Walk walk;
    // This first walk checks the file as stored and learns whether any part of it is compressed.
    if (!walk.file_ok(path, nullptr))
        return nullptr;
    if (!walk.compressed)
        return load_and_check(path, kinds);
    // Allegro's decompressor reads memory it never wrote when a compressed
    // stream is damaged, so two reads of one file can differ. What is loaded
    // must be what was checked: a plain copy written during a second walk.
    std::string copy = temporary_path();
    if (copy.empty())
        return nullptr;
    // The copy is removed once loading is over, whether the load succeeded or not.
    DATAFILE *dat = Walk().file_ok(path, copy.c_str()) ? load_and_check(copy.c_str(), kinds) : nullptr;
    remove(copy.c_str());
    return dat;
}
