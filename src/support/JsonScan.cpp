#include "support/JsonScan.h"

#include <cstdint>

namespace {

// Walks the text as a JSON reader would, without keeping anything; every step that could
// read differently from one (a comment, the end of the text) gives up.
class CJsonScanner {
public:
    CJsonScanner(const char *begin, const char *end) : m_p(begin), m_end(end) {}

    void SkipSpaces() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }
    bool At(char c) const { return m_p < m_end && *m_p == c; }
    bool Take(char c) {
        if (!At(c)) return false;
        ++m_p;
        return true;
    }
    // At an opening quote: the bytes up to the closing one, and whether an escape is among
    // them; false when the text ends first.
    bool ReadString(std::string_view &bytes, bool &bEscaped) {
        const char *start = ++m_p;
        bEscaped = false;
        for (; m_p < m_end && *m_p != '"'; ++m_p) {
            if (*m_p != '\\') continue;
            bEscaped = true;
            if (++m_p == m_end) return false;
        }
        if (m_p == m_end) return false;
        bytes = std::string_view(start, size_t(m_p - start));
        ++m_p;
        return true;
    }
    // Steps over one value of any kind, up to the separator or closing bracket after it.
    bool SkipValue() {
        size_t depth = 0;
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == '"') {
                std::string_view bytes;
                bool bEscaped;
                if (!ReadString(bytes, bEscaped)) return false;
                if (depth == 0) return true;
                continue;
            }
            if (c == '/') return false;
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']' || c == ',') {
                if (depth == 0) return true;
                if (c != ',' && --depth == 0) {
                    ++m_p;
                    return true;
                }
            }
            ++m_p;
        }
        return false;
    }

private:
    const char *m_p;
    const char *m_end;
};

size_t IndexOf(std::string_view name, const char *const *names, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (name == names[i]) return i;
    return count;
}

}  // namespace

bool ScanTopLevelTexts(const char *begin, const char *end, const char *const *names,
                       std::string_view *values, size_t count) {
    if (count > 64) return false;
    uint64_t found = 0;  // a bit per name
    for (size_t i = 0; i < count; ++i) values[i] = std::string_view();
    CJsonScanner scan(begin, end);
    scan.SkipSpaces();
    if (!scan.Take('{')) return false;
    scan.SkipSpaces();
    if (scan.Take('}')) return true;
    for (;;) {
        scan.SkipSpaces();
        std::string_view name;
        bool bEscaped;
        if (!scan.At('"') || !scan.ReadString(name, bEscaped) || bEscaped) return false;
        scan.SkipSpaces();
        if (!scan.Take(':')) return false;
        scan.SkipSpaces();
        const size_t index = IndexOf(name, names, count);
        if (index < count) {
            const uint64_t bit = uint64_t(1) << index;
            if ((found & bit) || !scan.At('"')) return false;
            if (!scan.ReadString(values[index], bEscaped) || bEscaped) return false;
            found |= bit;
        } else if (!scan.SkipValue()) {
            return false;
        }
        scan.SkipSpaces();
        if (scan.Take('}')) return true;
        if (!scan.Take(',')) return false;
    }
}
