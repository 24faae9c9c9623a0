/*
 * Checks an Ogg file page by page without decoding any audio. scan_ogg finds a page by its capture
 * pattern, adds up the segment table to get its size and recomputes its checksum; after a mismatch
 * it searches on byte by byte. OggScan::frames then turns the last granule position into the
 * length the stream should have, and describe puts the damage into words.
 */
#include "ogg_pages.h"

#include <array>
#include <cstring>
#include <vector>

#include "text.h"

namespace zr {

namespace {

// The page checksum: CRC-32, polynomial 0x04C11DB7, not reflected, zero start.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k) {
            c = (c & 0x80000000U) != 0 ? (c << 1) ^ 0x04C11DB7U : c << 1;
        }
        t[i] = c;
    }
    return t;
}();

// `c` carries the running value, so a page can be summed in pieces with the same result as in one
// go.
uint32_t crc(const uint8_t *p, size_t n, uint32_t c = 0)
{
    for (size_t i = 0; i < n; ++i) {
        c = (c << 8) ^ kCrcTable[((c >> 24) ^ p[i]) & 0xFF];
    }
    return c;
}

uint32_t le32(const uint8_t *p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

int64_t le64(const uint8_t *p) { return static_cast<int64_t>(uint64_t{le32(p)} | uint64_t{le32(p + 4)} << 32); }

constexpr size_t kHeader = 27;

}  // namespace

int64_t OggScan::frames(int32_t rate) const
{
    if (last_granule < 0) {
        return -1;
    }
    if (!opus) {
        return last_granule;
    }
    // Opus counts granules at 48 kHz whatever the output rate. With 96312, a pre-skip of 312 and a
    // rate of 44100, 96000 samples become 88200 frames; adding 24000 rounds to the nearest.
    const int64_t at_48k = last_granule - pre_skip;
    return at_48k <= 0 ? 0 : (at_48k * rate + 24000) / 48000;
}

std::string OggScan::describe() const
{
    std::string s;
    if (bad_pages > 0) {
        s = cat(std::to_string(bad_pages),
                bad_pages == 1 ? " page fails its checksum" : " pages fail their checksum");
    }
    if (cut_short) {
        s += cat(s.empty() ? "" : ", ", "the file ends inside a page");
    }
    return s;
}

OggScan scan_ogg(std::FILE *file)
{
    OggScan scan;
    std::vector<uint8_t> buf;  // bytes read and not yet taken
    size_t at = 0;
    bool eof = false;
    // Makes `n` bytes available from `at`; false at the end of the file.
    const auto have = [&](size_t n) {
        while (buf.size() - at < n && !eof) {
            if (at > 0) {
                buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(at));
                at = 0;
            }
            const size_t old = buf.size();
            buf.resize(old + 65536);
            const size_t got = std::fread(buf.data() + old, 1, 65536, file);
            buf.resize(old + got);
            eof = got == 0;
        }
        return buf.size() - at >= n;
    };
    bool in_garbage = false;
    for (;;) {
        if (!have(kHeader)) {
            scan.cut_short = scan.cut_short || buf.size() > at;
            break;
        }
        const uint8_t *p = buf.data() + at;
        if (std::memcmp(p, "OggS", 4) != 0) {
            // Bytes that are no page: one stretch of them counts once.
            scan.bad_pages += in_garbage ? 0 : 1;
            in_garbage = true;
            ++at;
            continue;
        }
        const size_t segments = p[26];
        if (!have(kHeader + segments)) {
            scan.cut_short = true;
            break;
        }
        p = buf.data() + at;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) {
            body += p[kHeader + i];
        }
        const size_t size = kHeader + segments + body;
        if (!have(size)) {
            scan.cut_short = true;
            break;
        }
        p = buf.data() + at;
        // The checksum is defined with its own four bytes, 22 to 25, read as zero.
        uint8_t zero[4] = {};
        uint32_t c = crc(p, 22);
        c = crc(zero, 4, c);
        c = crc(p + 26, size - 26, c);
        if (c != le32(p + 22)) {
            scan.bad_pages += in_garbage ? 0 : 1;
            in_garbage = true;
            // Moves one byte, not a page: the sizes in a page that fails cannot be relied on.
            ++at;  // resynchronise at the next capture pattern
            continue;
        }
        in_garbage = false;
        const uint8_t *payload = p + kHeader + segments;
        if (scan.pages == 0 && body >= 12 && std::memcmp(payload, "OpusHead", 8) == 0) {
            scan.opus = true;
            scan.pre_skip = payload[10] | payload[11] << 8;
        }
        // A granule of -1 means that no packet ends on this page, so the earlier position stands.
        if (const int64_t g = le64(p + 6); g != -1) {
            scan.last_granule = g;
        }
        ++scan.pages;
        at += size;
    }
    return scan;
}

}  // namespace zr
