#!/usr/bin/env bash
# Makes data files the way a player could with Allegro's own dat tool, from
# the pictures, tunes and samples the data builder painted and packed:
#   player_bppN.dat    player.dat packed at stored depth N (-32: with alpha)
#   main_plus_KIND.dat main.dat with one object of another kind appended
#   NAME_cN.dat        a data file packed with compression mode N
#   seeds/             small files of every kind, to start the fuzzer from
# Usage: make_dat_variants.sh DAT_TOOL WORK_DIR DATA_DIR OUT_DIR
set -euo pipefail

DAT=$1
WORK=$2
DATA=$3
OUT=$4

rm -rf "$OUT"
mkdir -p "$OUT/src"
SRC=$OUT/src

pack() {
    "$DAT" "$@" >"$OUT/dat.log" 2>&1 || {
        cat "$OUT/dat.log" >&2
        echo "dat $* failed" >&2
        exit 1
    }
}

# Stored depths. -32 needs pictures with an alpha channel: opaque copies
# (upside down, as Allegro reads the rows of the TGA files that convert writes).
for bpp in 8 15 16 24 32; do
    pack -a -s1 -c0 -bpp "$bpp" -t BMP "$OUT/player_bpp$bpp.dat" "$WORK"/player/*.bmp
done
for bmp in "$WORK"/player/*.bmp; do
    convert "$bmp" -flip -alpha set -channel A -evaluate set 100% +channel "$SRC/$(basename "$bmp" .bmp).tga"
done
pack -a -s1 -c0 -bpp 32 -t BMP "$OUT/player_bpp-32.dat" "$SRC"/*.tga

# One object of each kind after the used ones. A BIOS font is raw glyph
# rows; a colour font is a picture of glyph boxes on a border colour.
awk 'BEGIN { for (i = 0; i < 4096; i++) printf "%c", (i * 37) % 251 + 1 }' >"$SRC/bios.fnt"
convert -size 30x10 xc:'rgb(255,255,0)' \
    -fill 'rgb(255,0,0)' -draw 'rectangle 1,1 8,8' \
    -fill 'rgb(0,0,255)' -draw 'rectangle 10,1 17,8' \
    -fill 'rgb(0,0,0)' -draw 'rectangle 19,1 26,8' -type TrueColor "BMP3:$SRC/glyphs.bmp"
awk 'BEGIN { for (i = 0; i < 3000; i++) printf "%c", (i * 13) % 256 }' >"$SRC/movie.fli"
printf 'plain bytes\n' >"$SRC/notes.txt"
picture=$WORK/player/00_fighter.bmp
alpha_picture=$SRC/00_fighter.tga

plus() {
    local kind=$1
    shift
    cp "$DATA/main.dat" "$OUT/main_plus_$kind.dat"
    # -n0 keeps the order of adding: the new object goes last.
    pack -a -n0 -s1 -c0 "$@"
}
plus PAL      -t PAL  "$OUT/main_plus_PAL.dat" "$picture"
plus FONT     -t FONT "$OUT/main_plus_FONT.dat" "$SRC/bios.fnt"
plus CFONT    -t FONT "$OUT/main_plus_CFONT.dat" "$SRC/glyphs.bmp"
plus RLE      -t RLE  "$OUT/main_plus_RLE.dat" "$picture"
plus RLE8     -bpp 8  -t RLE "$OUT/main_plus_RLE8.dat" "$picture"
plus RLE16    -bpp 16 -t RLE "$OUT/main_plus_RLE16.dat" "$picture"
plus RLE32A   -bpp 32 -t RLE "$OUT/main_plus_RLE32A.dat" "$alpha_picture"
plus CMP      -t CMP  "$OUT/main_plus_CMP.dat" "$picture"
plus XCMP     -t XCMP "$OUT/main_plus_XCMP.dat" "$picture"
plus XCMP8    -bpp 8 -t XCMP "$OUT/main_plus_XCMP8.dat" "$picture"
plus FLI      -t FLIC "$OUT/main_plus_FLI.dat" "$SRC/movie.fli"
plus SAMP             "$OUT/main_plus_SAMP.dat" "$WORK/music/01_laser_shot.wav"
plus MIDI             "$OUT/main_plus_MIDI.dat" "$WORK/music/00_mission.mid"
plus DATA     -t DATA "$OUT/main_plus_DATA.dat" "$SRC/notes.txt"
plus FILE     -t FILE "$OUT/main_plus_FILE.dat" "$DATA/player.dat"
plus ZZZZ     -t ZZZZ "$OUT/main_plus_ZZZZ.dat" "$SRC/notes.txt"

# Compressed: object by object (-c1) and as a whole (-c2).
for name in main player exp music; do
    for mode in 1 2; do
        cp "$DATA/$name.dat" "$OUT/${name}_c$mode.dat"
        pack -c$mode -w "$OUT/${name}_c$mode.dat"
    done
done
# Seeds for the fuzzer: each small enough for its input size limit.
SEEDS=$OUT/seeds
mkdir -p "$SEEDS"
convert -size 4x3 xc:'rgb(255,0,255)' -fill 'rgb(10,200,30)' -draw 'point 1,1' -type TrueColor "BMP3:$SRC/tiny.bmp"
convert "$SRC/tiny.bmp" -flip -alpha set -channel A -evaluate set 50% +channel "$SRC/tiny.tga"
awk 'BEGIN { for (i = 0; i < 2048; i++) printf "%c", (i * 37) % 251 + 1 }' >"$SRC/tiny.fnt"
# An 8-bit mono WAV of 16 samples at 8000 Hz.
{
    printf 'RIFF\x34\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00'
    printf '\x40\x1f\x00\x00\x01\x00\x08\x00data\x10\x00\x00\x00'
    printf '\x80\xc0\xff\xc0\x80\x40\x00\x40\x80\xc0\xff\xc0\x80\x40\x00\x40'
} >"$SRC/tiny.wav"
# A one-track tune: a note held for a beat.
printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60MTrk\x00\x00\x00\x16\x00\xff\x51\x03\x07\xa1\x20\x00\xc0\x05\x00\x90\x3c\x40\x60\x80\x3c\x40\x00\xff\x2f\x00' >"$SRC/tiny.mid"
for bpp in 8 16 24 32; do
    pack -a -s2 -c0 -bpp "$bpp" -t BMP "$SEEDS/bitmap$bpp.dat" "$SRC/tiny.bmp"
    pack -a -s2 -c0 -bpp "$bpp" -t RLE "$SEEDS/rle$bpp.dat" "$SRC/tiny.bmp"
done
pack -a -s2 -c0 -bpp 32 -t BMP "$SEEDS/bitmap-32.dat" "$SRC/tiny.tga"
pack -a -s2 -c0 -bpp 32 -t RLE "$SEEDS/rle-32.dat" "$SRC/tiny.tga"
pack -a -s2 -c0 -t CMP "$SEEDS/cmp.dat" "$SRC/tiny.bmp"
pack -a -s2 -c0 -bpp 8 -t XCMP "$SEEDS/xcmp.dat" "$SRC/tiny.bmp"
pack -a -s2 -c0 -t PAL "$SEEDS/pal.dat" "$SRC/tiny.bmp"
pack -a -s2 -c0 -t FONT "$SEEDS/font.dat" "$SRC/tiny.fnt"
pack -a -s2 -c0 -t FONT "$SEEDS/cfont.dat" "$SRC/glyphs.bmp"
pack -a -s2 -c0 -t DATA "$SEEDS/data.dat" "$SRC/notes.txt"
pack -a -s2 -c0 -t FILE "$SEEDS/file.dat" "$SEEDS/rle16.dat"
# A music file laid out as the game's, compressed and not.
for i in 0 2 4 5; do cp "$SRC/tiny.mid" "$SRC/${i}_tune.mid"; done
for i in 1 3; do cp "$SRC/tiny.wav" "$SRC/${i}_sound.wav"; done
for mode in 0 1 2; do
    pack -a -s1 -c$mode "$SEEDS/music_c$mode.dat" "$SRC"/[0245]_tune.mid
    pack -a -s1 -c$mode "$SEEDS/music_c$mode.dat" "$SRC"/[13]_sound.wav
done
rm -f "$OUT/dat.log"
