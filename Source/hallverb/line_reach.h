// How far behind its writes each set of the late reverb's modulated lines
// reads: what the lane loop's chunk-by-chunk choice of running the lines in
// blocks (LineBlocks::fits) depends on besides the chunk's read offsets.
//
// A line's read index runs ahead of its write index by a distance that no
// sample step changes (both move on by one and wrap at the same size); only
// resizing a line sets it anew. So the model keeps these figures and marks
// them stale where lines are resized, and the lane loop works them out again
// only then, instead of taking every line's distance, with its modulo, for
// every chunk. The record does not depend on the lane width: each build adds
// its own block length when it compares.
#pragma once

namespace hallverb {

// One set of lines (the twenty diffusers, the eight loop allpasses or the
// eight lines), the figures for each of the four modulation values being
// taken over the lines read with that value.
struct LineSetReach {
    long shortest = 0;  // the shortest and longest line's size
    long longest = 0;
    long nearest[4] = {};  // lowest read-to-write distance
    long farthest[4] = {};  // highest distance - size (at most 0)
};

struct LateLineReach {
    LineSetReach diffusers;
    LineSetReach allpasses;
    LineSetReach lines;
    // Set where a line is resized (or muted, which leaves the distance as it
    // is but costs nothing to be careful with); the lane loop clears it when
    // it has worked the figures out again.
    bool stale = true;
};

}  // namespace hallverb
