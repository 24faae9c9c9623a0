// A walk over an Ogg file's pages, independent of the decoder, to tell a
// damaged file from a whole one: libsndfile decodes around a bad page or a
// cut-off end without a word, and then reports the shorter length.
#ifndef ZR_OGG_PAGES_H
#define ZR_OGG_PAGES_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace zr {

struct OggScan {
    int64_t pages = 0;          // whole pages with a good checksum
    int64_t bad_pages = 0;      // pages whose checksum fails, or bytes between pages
    bool cut_short = false;     // the file ends inside a page
    int64_t last_granule = -1;  // of the last good page that has one
    int64_t pre_skip = 0;       // Opus: samples at 48 kHz the decoder drops
    bool opus = false;

    bool damaged() const { return bad_pages > 0 || cut_short; }
    // The frames the stream's last good page stands for at `rate`; -1 unknown.
    int64_t frames(int32_t rate) const;
    // "2 pages fail their checksum, the file ends inside a page" and the like.
    std::string describe() const;
};

// Reads `file` from its current position to its end.
OggScan scan_ogg(std::FILE *file);

}  // namespace zr

#endif  // ZR_OGG_PAGES_H
