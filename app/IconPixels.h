#pragma once

// The program's icon as pixels, made from resources/tarvelin.png when the
// program is built: straight RGBA, 8 bits a sample, rows packed.
extern "C" {
extern const int TarvelinIconWidth;
extern const int TarvelinIconHeight;
extern const unsigned char TarvelinIconPixels[];
}
