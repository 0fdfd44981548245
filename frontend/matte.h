// The matte: the filter's two-colour mask with the keyed area black and the
// kept area white, every pixel painted; what --matte asks for, what alpha
// output and teach's feedback read the final mask from.
#ifndef PELSKARI_FRONTEND_MATTE_H
#define PELSKARI_FRONTEND_MATTE_H

#include <vector>

#include "core/settings.h"
#include "host/sim_host.h"

namespace frontend {

const int MATTE_MASK_TYPE = MASK_TYPE_BOTH;  // paint keyed and kept pixels
const int MATTE_KEYED_COLOR = 0;  // black
const int MATTE_KEPT_COLOR = 7;   // white

const unsigned char ALPHA_KEYED = 0;  // transparent
const unsigned char ALPHA_KEPT = 255;

// Sets the filter's mask type and colours to the matte's.
void show_matte(host::SimHost& h);

// The alpha of each pixel of a frame the filter output as the matte, row by row.
std::vector<unsigned char> alpha_of_matte(const host::Frame& matte);

}  // namespace frontend

#endif
