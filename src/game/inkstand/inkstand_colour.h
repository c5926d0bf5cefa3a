// The colour forms of a markup tag's name: "#RRGGBB" or "$RRGGBB" in hexadecimal (red
// first), and "d#N", "D#N", "d$N" or "D$N" in decimal. Positions and lengths count
// characters (UTF-8 code points), as the runtime's string built-ins do.
#pragma once
#include <cstdint>

namespace inkstand::markup {

// At most 7 characters, the first of them "$" or "#".
bool IsHexColourName(const char* name);
// red + 256 × green + 65536 × blue from characters 2 to 7; a character that is no
// hexadecimal digit, or a missing one, counts as 0.
double HexColour(const char* name);
// The first character "d" or "D", the second "$" or "#".
bool IsDecimalColourName(const char* name);
// True when every character after the first two is a digit "0" to "9" (also when there
// are none).
bool DecimalDigitsValid(const char* name);

}  // namespace inkstand::markup
