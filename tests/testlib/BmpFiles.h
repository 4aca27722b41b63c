// BMP files made byte by byte, as a damaged or hand-made picture holds them: the header states what
// it is told, whatever the file then holds.
#pragma once

#include "gui/Graphics.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace testlib {

// Writes v's low bytes at at, little-endian.
inline void PutLittleEndian(std::string& s, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// The colour of palette entry i of the files below.
inline TColor BmpPaletteColour(int i) { return static_cast<TColor>(RGB(i * 40, 255 - i * 30, 7)); }

// A BMP file whose 40-byte header states width x height (below 0: top-down) at bits per pixel; a
// palette of the colours the depth names (or of colours entries) follows it, then pixels bytes of
// pixel data (byte k is pixel(k)) at the offset the header and palette end at, moved by
// offsetShift.
inline std::string BmpFile(int width, int height, int bits, std::size_t pixels,
                           const std::function<char(std::size_t)>& pixel, std::uint32_t compression = 0,
                           std::uint32_t colours = 0, int offsetShift = 0) {
    const std::size_t entries = bits <= 8 ? (colours ? colours : 1u << bits) : 0;
    const std::size_t offset = 54 + 4 * entries;
    std::string file(offset + pixels, '\0');
    file[0] = 'B';
    file[1] = 'M';
    PutLittleEndian(file, 2, static_cast<std::uint32_t>(file.size()), 4);
    PutLittleEndian(file, 10, static_cast<std::uint32_t>(static_cast<int>(offset) + offsetShift), 4);
    PutLittleEndian(file, 14, 40, 4);
    PutLittleEndian(file, 18, static_cast<std::uint32_t>(width), 4);
    PutLittleEndian(file, 22, static_cast<std::uint32_t>(height), 4);
    PutLittleEndian(file, 26, 1, 2);
    PutLittleEndian(file, 28, static_cast<std::uint32_t>(bits), 2);
    PutLittleEndian(file, 30, compression, 4);
    PutLittleEndian(file, 34, static_cast<std::uint32_t>(pixels), 4);
    PutLittleEndian(file, 46, colours, 4);
    for (std::size_t i = 0; i < entries; ++i) {
        const TColor c = BmpPaletteColour(static_cast<int>(i));
        PutLittleEndian(file, 54 + 4 * i, GetBValue(c) | GetGValue(c) << 8 | GetRValue(c) << 16, 4);
    }
    for (std::size_t k = 0; k < pixels; ++k) file[offset + k] = pixel(k);
    return file;
}

}  // namespace testlib
