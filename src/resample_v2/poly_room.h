// The room in which the polyphase group walks stage samples during one
// process call, lent by the caller so that the walk's own frame stays small:
// the engine's process call keeps one in its own frame, the stream lends one
// it allocated with its engine, which leaves the stream's calls their share
// of the 2 KB of stack a call may use.  What a room holds means nothing
// between calls.
#ifndef ZU_POLY_ROOM_H
#define ZU_POLY_ROOM_H

#include <cstdint>

namespace zu {

// Larger than the rooms the loops keep in their frames: the larger the room,
// the fewer staged samples the walk carries from one chunk to the next.
constexpr int32_t kPolyRoomBytes = 4096;

struct alignas(32) PolyRoom {
    int32_t words[kPolyRoomBytes / 4];
};

// Bytes to allocate for a room at whatever alignment the host's allocator
// gives, and the room inside them.
constexpr uint32_t kPolyRoomAllocBytes = sizeof(PolyRoom) + alignof(PolyRoom) - 1;

inline PolyRoom &poly_room_in(void *bytes)
{
    constexpr uintptr_t kAlign = alignof(PolyRoom);
    const uintptr_t at = (reinterpret_cast<uintptr_t>(bytes) + kAlign - 1) & ~(kAlign - 1);
    return *reinterpret_cast<PolyRoom *>(at);
}

}  // namespace zu

#endif  // ZU_POLY_ROOM_H
