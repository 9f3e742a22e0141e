#!/usr/bin/env bash
# Makes the image files in tests/data/images with ImageMagick (Debian's imagemagick package), an
# independent writer of each format, so the decoders are tested on files they did not write.
# All show one 8 × 6 pattern: red ground, a blue block over x 2..5, y 1..3, a white pixel at
# (7, 5); the "alpha" files have the 2 × 2 pixels at the top left fully transparent.
# Run once; the files are committed.
set -euo pipefail
cd "$(dirname "$0")/../tests/data/images"
convert=/usr/bin/convert  # the Debian package's, not a wrapper earlier in PATH
[ -x "$convert" ] || { echo "$convert not found: apt-get install imagemagick" >&2; exit 1; }
pattern=(-size 8x6 xc:'#FF0000' -fill '#0000FF' -draw 'rectangle 2,1 5,3' -fill '#FFFFFF' -draw 'point 7,5')
"$convert" "${pattern[@]}" -depth 8 base.ppm
# The same with a transparent 2 x 2 corner.
"$convert" base.ppm \( +clone -alpha extract -fill black -draw 'rectangle 0,0 1,1' \) -alpha off \
  -compose CopyOpacity -composite -depth 8 alpha.pam

"$convert" base.ppm -type TrueColor BMP3:rgb24.bmp
"$convert" base.ppm -type Palette -colors 16 BMP3:pal8.bmp
"$convert" base.ppm -type Palette -colors 16 -compress RLE BMP3:rle8.bmp
"$convert" alpha.pam -define bmp:format=bmp4 BMP:alpha32.bmp
# ImageMagick writes Targa rows in the image's order and only records the orientation in the
# header, so a bottom-up file needs its rows flipped first; -orient TopLeft makes top-down files.
"$convert" base.ppm -flip -compress None tga:rgb24.tga
"$convert" base.ppm -orient TopLeft -compress RLE tga:rle24.tga
"$convert" base.ppm -flip -type Palette -compress None tga:pal8.tga
"$convert" alpha.pam -orient TopLeft -compress RLE tga:alpha32.tga
"$convert" base.ppm -type Palette PCX:pal8.pcx
"$convert" base.ppm -type TrueColor PCX:rgb24.pcx
"$convert" base.ppm PNG24:rgb24.png
"$convert" base.ppm PNG8:pal8.png
"$convert" alpha.pam PNG32:alpha32.png
"$convert" base.ppm -colorspace Gray PNG:grey.png
"$convert" base.ppm -interlace PNG PNG24:interlaced.png
"$convert" base.ppm -quality 95 -sampling-factor 1x1 JPEG:rgb.jpg
"$convert" base.ppm -quality 95 -interlace JPEG -sampling-factor 1x1 JPEG:progressive.jpg
rm -f base.ppm alpha.pam
ls -l
