/*
 * Builds, as one byte string, the header that precedes raw samples in a streamed WAV. The format's
 * sample encoding fixes the bit depth and format tag, from which the fmt body is assembled; the
 * tags become an INFO list, and chunk() frames both. The string stops right after the data chunk's
 * size field, so the samples must be the next bytes written, in the encoding that
 * wav_stream_samples() gives for the same format.
 */
#include "wav_stream.h"

#include <vector>

#include <sndfile.h>

namespace zr {

namespace {

constexpr uint32_t kOpenEnded = 0xFFFFFFFF;
constexpr uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;

// Appends the low 16 bits, low byte first, whatever the host's byte order: 0x1234 becomes 34 12.
// Higher bits are dropped.
void put16(std::string &s, uint32_t v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string &s, uint32_t v)
{
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// The id must hold at least four characters. An odd body gets a zero byte to keep the next chunk
// on an even offset, and the size field doesn't count it.
void chunk(std::string &s, const char *id, const std::string &body)
{
    s.append(id, 4);
    put32(s, static_cast<uint32_t>(body.size()));
    s += body;
    if (body.size() % 2 != 0) {
        s += '\0';
    }
}

// The WAVE speaker bit of a libsndfile channel position; 0 for none.
uint32_t speaker_bit(int position)
{
    switch (position) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT: return 0x1;
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT: return 0x2;
    case SF_CHANNEL_MAP_CENTER:
    case SF_CHANNEL_MAP_FRONT_CENTER: return 0x4;
    case SF_CHANNEL_MAP_LFE: return 0x8;
    case SF_CHANNEL_MAP_REAR_LEFT: return 0x10;
    case SF_CHANNEL_MAP_REAR_RIGHT: return 0x20;
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER: return 0x40;
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER: return 0x80;
    case SF_CHANNEL_MAP_REAR_CENTER: return 0x100;
    case SF_CHANNEL_MAP_SIDE_LEFT: return 0x200;
    case SF_CHANNEL_MAP_SIDE_RIGHT: return 0x400;
    case SF_CHANNEL_MAP_TOP_CENTER: return 0x800;
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT: return 0x1000;
    case SF_CHANNEL_MAP_TOP_FRONT_CENTER: return 0x2000;
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT: return 0x4000;
    case SF_CHANNEL_MAP_TOP_REAR_LEFT: return 0x8000;
    case SF_CHANNEL_MAP_TOP_REAR_CENTER: return 0x10000;
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT: return 0x20000;
    default: return 0;
    }
}

// The speaker mask of a channel map, which must name distinct speakers in
// the mask's own order; 0 where it does not.
uint32_t speaker_mask(const std::vector<int> &map)
{
    uint32_t mask = 0;
    for (int position : map) {
        const uint32_t bit = speaker_bit(position);
        // A single bit exceeds the mask only if it lies above every bit already set, so one
        // comparison rejects both repeats and wrong order: after left and right the mask is 3, so
        // LFE (8) passes but a second right (2) fails.
        if (bit == 0 || bit <= mask) {
            return 0;
        }
        mask |= bit;
    }
    return mask;
}

// libsndfile's INFO ids for its string tags.
const char *info_id(int tag)
{
    switch (tag) {
    case SF_STR_TITLE: return "INAM";
    case SF_STR_COPYRIGHT: return "ICOP";
    case SF_STR_SOFTWARE: return "ISFT";
    case SF_STR_ARTIST: return "IART";
    case SF_STR_COMMENT: return "ICMT";
    case SF_STR_DATE: return "ICRD";
    case SF_STR_ALBUM: return "IPRD";
    case SF_STR_TRACKNUMBER: return "ITRK";
    case SF_STR_GENRE: return "IGNR";
    default: return nullptr;
    }
}

}  // namespace

// Keeps only the sample encoding and drops the container type, so libsndfile adds no header of its
// own.
int wav_stream_samples(int format) { return SF_FORMAT_RAW | (format & SF_FORMAT_SUBMASK) | SF_ENDIAN_LITTLE; }

std::string wav_stream_header(int format, int32_t channels, int32_t rate, const FileExtras &extras)
{
    uint16_t bits = 0, tag = kPcm;
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8: bits = 8; break;
    case SF_FORMAT_PCM_16: bits = 16; break;
    case SF_FORMAT_PCM_24: bits = 24; break;
    case SF_FORMAT_PCM_32: bits = 32; break;
    case SF_FORMAT_FLOAT: bits = 32, tag = kFloat; break;
    case SF_FORMAT_DOUBLE: bits = 64, tag = kFloat; break;
    default: return {};
    }
    // Bytes per frame across all channels: 24-bit stereo gives 2 * 24 / 8 = 6.
    const uint32_t block = static_cast<uint32_t>(channels) * bits / 8;
    const uint32_t mask = extras.channel_map.size() == static_cast<size_t>(channels)
                              ? speaker_mask(extras.channel_map)
                              : 0;
    const bool extensible = mask != 0 || channels > 2 || (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAVEX;
    std::string fmt;
    put16(fmt, extensible ? kExtensible : tag);
    put16(fmt, static_cast<uint32_t>(channels));
    put32(fmt, static_cast<uint32_t>(rate));
    put32(fmt, static_cast<uint32_t>(rate) * block);
    put16(fmt, block);
    put16(fmt, bits);
    if (extensible) {
        // The bytes that follow in this extension: 2 for the bits, 4 for the mask and 16 for the
        // GUID.
        put16(fmt, 22);
        put16(fmt, bits);
        put32(fmt, mask);
        // The subformat GUID: the format tag, then 0000-0010-8000-00AA00389B71.
        put16(fmt, tag);
        fmt.append("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    std::string info = "INFO";
    for (const auto &[t, text] : extras.tags) {
        if (const char *id = info_id(t)) {
            // The terminating NUL counts in the chunk's size: "ab" is stored as 3 bytes plus a
            // pad.
            chunk(info, id, text + '\0');
        }
    }
    std::string h = "RIFF";
    put32(h, kOpenEnded);
    h += "WAVE";
    chunk(h, "fmt ", fmt);
    // A length of 4 is the bare "INFO" with no recognised tag, so the list is left out.
    if (info.size() > 4) {
        chunk(h, "LIST", info);
    }
    h += "data";
    put32(h, kOpenEnded);
    return h;
}

}  // namespace zr
