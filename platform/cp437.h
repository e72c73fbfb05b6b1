// The PC character set (code page 437) as Unicode text for the terminal.
#pragma once

namespace con_detail {

// The UTF-8 form of a CP437 byte. Byte 0 shows as a blank, as on the PC.
const char* cp437_utf8(unsigned char byte);

}  // namespace con_detail
