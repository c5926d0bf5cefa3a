// Base64 (RFC 4648 standard alphabet, '=' padding, no line breaks).
#pragma once
#include <cstdint>

// Writes 4 characters per 3 bytes and a terminating zero: the caller provides
// 4 * ceil(length / 3) + 1 bytes. Length 0 writes the empty string.
void Base64_Encode(const uint8_t* data, int32_t length, char* out);
// The number of bytes well-formed text decodes to (0 for the empty text).
int32_t Base64_DecodedLength(const char* text);
// Decodes the text up to its first character outside the alphabet ('=', white space and
// line breaks end it) into a buffer of `size` bytes, dropping bytes that do not fit.
// With `terminate`, the last byte of the buffer is kept for the terminating zero, which
// always follows the decoded bytes. Returns the number of decoded bytes written, which
// is smaller than Base64_DecodedLength when the text holds a character outside the
// alphabet before its end.
int32_t Base64_Decode(const char* text, int32_t size, uint8_t* out, bool terminate);
