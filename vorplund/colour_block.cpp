// The tagged block in which the installer records the colour pair: the
// signature, then the screen colour, then the text colour. The installer
// patches the two bytes in the program file itself, so they must be read
// from memory at run time: the block is volatile (the compiler cannot fold
// the defaults into the code) and kept even though nothing names it at link
// time.

#include "colour_block.h"
#include "installed_colours.h"

namespace cb = colour_block;

static_assert(cb::kSignatureSize == 16, "the initialiser below spells out 16 signature bytes");

extern "C" __attribute__((used)) volatile const unsigned char vorplund_colour_block[cb::kBlockSize] = {
    cb::kSignature[0],  cb::kSignature[1],  cb::kSignature[2],  cb::kSignature[3],
    cb::kSignature[4],  cb::kSignature[5],  cb::kSignature[6],  cb::kSignature[7],
    cb::kSignature[8],  cb::kSignature[9],  cb::kSignature[10], cb::kSignature[11],
    cb::kSignature[12], cb::kSignature[13], cb::kSignature[14], cb::kSignature[15],
    cb::kDefaultScreen, cb::kDefaultText};

// Colour numbers have four bits; a damaged byte still gives a valid colour.
int installed_screen_colour() { return vorplund_colour_block[cb::kSignatureSize] & 0x0F; }
int installed_text_colour() { return vorplund_colour_block[cb::kSignatureSize + 1] & 0x0F; }
