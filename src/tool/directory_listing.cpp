/*
 * Lists a directory's entry names as UTF-32 text: on Windows through FindFirstFileW/FindNextFileW,
 * skipping hidden entries and joining surrogate pairs, elsewhere through opendir/readdir with a
 * lenient UTF-8 decode. Both paths drop "." and "..". A listing that cannot be opened gives no
 * value.
 */
#include "tool/directory_listing.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#endif

namespace rf {
namespace {

bool is_dot_entry(const std::u32string& n) {
    return n == U"." || n == U"..";
}

#ifndef _WIN32
// File names are bytes; UTF-8 sequences become their code points, any other byte stands
// for itself.
std::u32string decode_name(const char* s) {
    std::u32string out;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        unsigned c = *p;
        // The lead byte sets the continuation count: F0 to F4 take 3, E0 to EF take 2, C2 to DF
        // take 1. ASCII, stray continuation bytes, C0 and C1 take 0 and pass through as
        // themselves.
        int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
        if (c >= 0xF5) extra = 0;
        char32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : c & 0x1F;
        bool ok = extra > 0;
        for (int i = 1; ok && i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Values above 0x10FFFF (F4 90 80 80 gives 0x110000) or in the surrogate range fall back
        // to the lead byte alone, and decoding resumes at the next byte.
        if (ok && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(cp);
            p += extra + 1;
        } else {
            out.push_back(c);
            ++p;
        }
    }
    return out;
}
#endif

} // namespace

std::optional<std::vector<std::u32string>> list_directory(const std::string& dir) {
    std::vector<std::u32string> names;
#ifdef _WIN32
    std::wstring pattern(dir.begin(), dir.end());
    pattern += L"\\*";
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        // No matching entry is an empty listing, not a failure.
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return names;
        return std::nullopt;
    }
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) continue;
        std::u32string name;
        const wchar_t* w = data.cFileName;
        for (size_t i = 0; w[i]; ++i) {
            char32_t c = static_cast<char16_t>(w[i]);
            // A high surrogate followed by a low one becomes one code point, so D83D DE00 gives
            // 0x1F600. A lone surrogate is kept as it is.
            if (c >= 0xD800 && c < 0xDC00 && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(w[i + 1]) - 0xDC00);
                ++i;
            }
            name.push_back(c);
        }
        if (!is_dot_entry(name)) names.push_back(std::move(name));
    } while (FindNextFileW(h, &data));
    FindClose(h);
#else
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return std::nullopt;
    while (dirent* e = readdir(d)) {
        std::u32string name = decode_name(e->d_name);
        if (!is_dot_entry(name)) names.push_back(std::move(name));
    }
    closedir(d);
#endif
    return names;
}

} // namespace rf
