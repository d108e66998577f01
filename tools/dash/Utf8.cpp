/*
 * Decodes the text one code point at a time and stops at the first malformed one; an empty text is
 * valid.
 */
#include "dash/Utf8.h"

bool IsValidUtf8(const std::string &text) {
    const size_t size = text.size();
    size_t at = 0;
    while (at < size) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        size_t more = 0;
        unsigned long code = 0;
        unsigned long least = 0;  // the smallest code point of that length: shorter is overlong
        if (lead < 0x80) {
            ++at;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            more = 1, code = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2, code = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3, code = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // The lead byte counts too: a lead that needs two more bytes fails when only two are left.
        if (size - at <= more) return false;
        for (size_t i = 1; i <= more; ++i) {
            const unsigned char next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // The bytes E2 82 AC give 2, then 0x82, then 0x20AC, which passes; C0 80 gives 0, below
        // its least of 0x80.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        at += more + 1;
    }
    return true;
}
