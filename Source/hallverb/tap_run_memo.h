// What the early reflections' lane loop keeps of its tap sums between
// calls (early_taps.h).
#pragma once

namespace hallverb {

// The most taps per side the loops take (the offsets the caller passes are
// worked out once per call, on the stack).
constexpr long kMaxLaneTaps = 64;

// Where one side's tap sums may run without wrap tests (fitTapRun), kept
// from call to call: working it out costs a pass over the taps, and a call
// of a small block would otherwise pay it every time. The tap pointers and
// the room depend only on the line's buffer, size and position, the group
// width and the tap offsets; a later call uses them where the line has the
// same buffer, size and group width and has only moved on within the room
// (whatever wrote it meanwhile, lanes or the scalar loop), else works them
// out afresh. The model forgets them whenever the offsets change (room 0).
struct TapRunMemo {
    const float* bases[kMaxLaneTaps];  // the first group's taps at `position`
    const float* buffer = nullptr;
    long size = 0;
    long group = 0;
    long position = 0;
    long room = 0;  // groups a run holds from `position`; 0: nothing kept
};

}  // namespace hallverb
