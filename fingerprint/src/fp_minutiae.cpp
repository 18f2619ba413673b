// From the cleaned ridge map to the feature block: hole filling, thinning,
// spur removal, minutia candidates, the tests that weed out false ones,
// selection of at most 31, their directions and the record layout.
#include "fp_extract.h"

#include <cstdlib>
#include <cstring>

namespace tessfp {
namespace {

// Indexed by the eight-neighbour mask from thinIndex. Zero keeps the pixel. In thinRidges, 1 lets
// the row-wise deletion pass remove it, 2 the column-wise pass, and 3 either of them. Bit order
// here and in thinIndex must match, so change them only together.
constexpr uint8_t kThinTable[256] = {
    0, 0, 0, 1, 0, 3, 2, 3, 0, 0, 0, 0, 2, 3, 2, 3,
    0, 0, 0, 0, 3, 2, 3, 2, 1, 0, 0, 0, 3, 2, 3, 2,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 0, 0, 0, 3, 2, 3, 2, 1, 0, 0, 0, 3, 2, 3, 2,
    0, 3, 0, 3, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1,
    3, 2, 0, 2, 1, 0, 1, 0, 3, 2, 0, 2, 1, 0, 1, 0,
    2, 3, 0, 3, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1,
    3, 2, 0, 2, 1, 0, 1, 0, 3, 2, 0, 2, 1, 0, 1, 0,
    0, 1, 0, 1, 0, 3, 0, 3, 0, 0, 0, 0, 0, 3, 0, 3,
    0, 0, 0, 0, 0, 2, 0, 2, 0, 0, 0, 0, 0, 2, 0, 2,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 2, 0, 2, 0, 0, 0, 0, 0, 2, 0, 2,
    2, 3, 0, 3, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1,
    3, 2, 0, 2, 1, 0, 1, 0, 3, 2, 0, 2, 1, 0, 1, 0,
    2, 3, 0, 3, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1,
    3, 2, 0, 2, 1, 0, 1, 0, 3, 2, 0, 2, 1, 0, 1, 0,
};

// Caps the candidate list and the border list separately. Once a list is full, later finds in scan
// order are dropped silently, so a very noisy map loses points from its lower part.
constexpr int kMaxCandidates = 200;
// A hole outline is given up when its trace reaches this many pixels, so the longest outline that
// can still close has 39.
constexpr int kMaxHoleTrace = 40;

struct Pt {
    int x;
    int y;
    bool operator==(const Pt &o) const { return x == o.x && y == o.y; }
};
// Stands for "no previous pixel" at the start of a walk. It lies outside the frame, so it equals
// no ridge pixel and cannot be side by side with one either.
constexpr Pt kNone{-1, -1};

struct Step {
    Pt p;
    int count;
};

// Two separate verdicts: valid falls when the ridge shape around the point fails its own test,
// kept falls when something nearby speaks against it. A survivor needs both. Later steps look at
// valid alone when they must not react to points dropped merely for their neighbours.
struct Candidate {
    int16_t x, y;
    uint8_t kind;
    bool valid;
    bool kept;
};

// cand stays in row-by-row scan order from findCandidates to the output, and the tests only change
// flags, so an index stays good throughout. border holds endings too near the finger's edge to be
// candidates, used only to discard their neighbours.
struct MinutiaeWork {
    Candidate cand[kMaxCandidates];
    int candCount = 0;
    Pt border[kMaxCandidates];
    int borderCount = 0;
};

// Pixel read that treats everything outside the frame as background, so the
// ridge walks stay inside the frame whatever the map holds.
inline int pixel(const ExtractWork &w, int x, int y)
{
    if (x < 0 || x >= kFrameW || y < 0 || y >= kFrameH)
        return 0;
    return w.px[y][x];
}

// True when the two pixels share an edge; diagonal contact does not count.
inline bool side4(const Pt &a, const Pt &b)
{
    return (a.y == b.y && std::abs(a.x - b.x) == 1) || (a.x == b.x && std::abs(a.y - b.y) == 1);
}

// One step along a thinned ridge; count 0 dead end, 1 step, 2 fork, 3 junction.
Step ridgeStep(const ExtractWork &w, Pt from, Pt prev)
{
    // A walk that has stopped gets its own position back, so the next call arrives here with from
    // equal to prev and yields 0 again. Callers can therefore run a fixed number of steps: after a
    // stop, the position repeats and later counts are 0.
    if (from == prev)
        return {from, 0};
    Pt c[8];
    int n = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const Pt q{from.x + dx, from.y + dy};
            if (q == from || q == prev || !pixel(w, q.x, q.y))
                continue;
            c[n++] = q;
        }
    if (n == 0)
        return {from, 0};
    if (n == 1)
        return {c[0], 1};
    if (n >= 3)
        return {from, 3};
    const Pt a = c[0], b = c[1];
    // A pixel sharing an edge with prev belongs to the corner just passed, not to a new branch.
    // With from (5,4), prev (5,5) and set pixels (5,3) and (6,5), the second touches prev, so the
    // walk goes on to (5,3) instead of reporting a fork.
    if (side4(a, prev))
        return {b, 1};
    if (side4(b, prev))
        return {a, 1};
    // Two pixels side by side are one ridge at a stair step, not a fork. Such a pair always
    // includes the pixel straight above or below from, and that one is taken. The next test does
    // the same for a vertical pair.
    if (a.y == b.y && std::abs(a.x - b.x) == 1)
        return {{from.x, a.y}, 1};
    if (a.x == b.x && std::abs(a.y - b.y) == 1)
        return {{a.x, from.y}, 1};
    return {from, 2};
}

// Scans row by row and returns the first set neighbour that is not excluded, or at itself if there
// is none. Passing earlier results as ex1 and ex2 lists the branches of a fork one at a time, in a
// fixed order.
Pt findNeighbour(const ExtractWork &w, Pt at, Pt ex1 = kNone, Pt ex2 = kNone)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const Pt q{at.x + dx, at.y + dy};
            if (q == at || q == ex1 || q == ex2 || !pixel(w, q.x, q.y))
                continue;
            return q;
        }
    return at;
}

// Walks `steps` steps from an ending; t[i] and counts[i] for i = 0..steps.
void traceFrom(const ExtractWork &w, Pt start, int steps, Pt *t, int *counts)
{
    t[0] = start;
    counts[0] = 1;
    Step s = ridgeStep(w, start, kNone);
    t[1] = s.p;
    counts[1] = s.count;
    for (int i = 2; i <= steps; ++i) {
        s = ridgeStep(w, t[i - 1], t[i - 2]);
        t[i] = s.p;
        counts[i] = s.count;
    }
}

// Needs margin pixels to the frame's edge and a nonzero entry for the point's 8 by 8 block and all
// eight blocks around it. For (20,20) that means block columns and rows 1 to 3.
bool insideFinger(const ExtractWork &w, int x, int y, int margin)
{
    if (x < margin || x > kFrameW - 1 - margin || y < margin || y > kFrameH - 1 - margin)
        return false;
    const int c = x >> 3, r = y >> 3;
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
            const int bc = c + dc, br = r + dr;
            // Blocks beyond the grid are background like the outer ring.
            if (bc < 0 || bc >= kBlocksX || br < 0 || br >= kBlocksY || !w.blocks[br][bc])
                return false;
        }
    return true;
}

// Squared distance, which spares the root when comparing with a limit: 36, 49 and 144 below stand
// for 6, 7 and 12 pixels.
inline int dist2(int x1, int y1, int x2, int y2)
{
    return (x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2);
}

// 10. Close small holes (pores, breaks) that would thin into loops.
void fillSmallHoles(ExtractWork &w)
{
    // Eight directions starting at down and turning through right, up and left. The order matters,
    // since the tracer turns by adding to the index.
    static constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    static constexpr int kDy[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    Pt trace[kMaxHoleTrace];
    for (int y = 1; y <= kFrameH - 2; ++y)
        for (int x = 1; x <= kFrameW - 2; ++x) {
            // Starts only on a ridge pixel with background below and ridge below left, the left
            // end of a possible hole's upper rim.
            if (w.px[y][x] != 1 || w.px[y + 1][x] != 0 || w.px[y + 1][x - 1] != 1)
                continue;
            const Pt p{x, y};
            int n = 0;
            trace[n++] = p;
            Pt cur = p;
            int d = 0;
            bool closed = false;
            for (;;) {
                int dir = -1;
                for (int k = 0; k < 8; ++k) {
                    const int cand = (d + k) & 7;
                    if (pixel(w, cur.x + kDx[cand], cur.y + kDy[cand]) == 1) {
                        dir = cand;
                        break;
                    }
                }
                if (dir < 0)
                    break;
                // Resume the search one direction past the way back, which keeps the hole on the
                // right hand. After a step right (2), d becomes 7, so down left is tried first,
                // then down.
                d = (dir + 5) & 7;
                const Pt q{cur.x + kDx[dir], cur.y + kDy[dir]};
                if (q == p) {
                    closed = true;
                    break;
                }
                // Going above p, or left of it in the same row, means p is not the first pixel of
                // this outline in scan order, so the trace is dropped.
                if (q.y < p.y || (q.y == p.y && q.x < p.x))
                    break;
                trace[n++] = q;
                if (n >= kMaxHoleTrace)
                    break;
                cur = q;
            }
            if (!closed)
                continue;
            // Fill row by row between outline pixels. For a single empty pixel (5,5) with all
            // neighbours set, the trace from (5,4) is (6,5), (5,6), (4,5) and back; the run right
            // of (4,5) ends at (6,5), which is on the trace, so (5,5) is set.
            for (int i = 0; i < n; ++i) {
                const Pt t = trace[i];
                if (t.x + 1 >= kFrameW || w.px[t.y][t.x + 1] != 0)
                    continue;
                int e = t.x + 1;
                while (e < kFrameW && w.px[t.y][e] == 0)
                    ++e;
                if (e >= kFrameW || w.px[t.y][e] != 1)
                    continue;
                bool onTrace = false;
                for (int j = 0; j < n && !onTrace; ++j)
                    onTrace = trace[j] == Pt{e, t.y};
                // A run that ends on some other ridge lies outside the loop and must stay open.
                if (onTrace)
                    for (int xx = t.x + 1; xx < e; ++xx)
                        w.px[t.y][xx] = 1;
            }
        }
}

// Bit 0 is the right neighbour, and the bits go on through upper right, up and round to lower
// right at bit 7. Masking with 1 makes a marked pixel (3) count as ridge just like 1. Neighbours
// are read unchecked, so callers must stay off the frame's edge.
inline int thinIndex(const ExtractWork &w, int x, int y)
{
    const auto &p = w.px;
    return (p[y][x + 1] & 1) | ((p[y - 1][x + 1] & 1) << 1) | ((p[y - 1][x] & 1) << 2)
        | ((p[y - 1][x - 1] & 1) << 3) | ((p[y][x - 1] & 1) << 4) | ((p[y + 1][x - 1] & 1) << 5)
        | ((p[y + 1][x] & 1) << 6) | ((p[y + 1][x + 1] & 1) << 7);
}

// 11. Thin ridges to one pixel; each pass that marks a pixel removes one, so it ends.
void thinRidges(ExtractWork &w)
{
    for (;;) {
        bool marked = false;
        // Marking does not change any index, since 3 still counts as set, so every pixel is judged
        // against the same map.
        for (int y = kInnerY0; y <= kInnerY1; ++y)
            for (int x = kInnerX0; x <= kInnerX1; ++x)
                if (w.px[y][x] == 1 && kThinTable[thinIndex(w, x, y)] > 0) {
                    w.px[y][x] = 3;
                    marked = true;
                }
        if (!marked)
            return;
        // Deletion looks the index up again because pixels removed earlier in this pass change it.
        // Two marked neighbours may thus lose only one of the pair, where deleting by the first
        // verdict could break the ridge.
        for (int y = kInnerY0; y <= kInnerY1; ++y)
            for (int x = kInnerX0; x <= kInnerX1; ++x)
                if (w.px[y][x] == 3) {
                    const int v = kThinTable[thinIndex(w, x, y)];
                    if (v == 1 || v == 3)
                        w.px[y][x] = 0;
                }
        for (int x = kInnerX0; x <= kInnerX1; ++x)
            for (int y = kInnerY0; y <= kInnerY1; ++y)
                if (w.px[y][x] == 3) {
                    const int v = kThinTable[thinIndex(w, x, y)];
                    if (v == 2 || v == 3)
                        w.px[y][x] = 0;
                }
        // Marked pixels that outlived both passes become plain ridge again for the next round.
        for (int y = kInnerY0; y <= kInnerY1; ++y)
            for (int x = kInnerX0; x <= kInnerX1; ++x)
                if (w.px[y][x] == 3)
                    w.px[y][x] = 1;
    }
}

// 12. Remove isolated points and short spurs, then thin again.
void removeSpurs(ExtractWork &w)
{
    for (int y = kInnerY0; y <= kInnerY1; ++y)
        for (int x = kInnerX0; x <= kInnerX1; ++x) {
            if (w.px[y][x] != 1)
                continue;
            const auto &p = w.px;
            // Marked pixels count as 3 in this sum, so a pixel beside an already marked spur is
            // neither isolated nor an ending. The far end of a marked fragment is not walked a
            // second time.
            const int e = p[y - 1][x - 1] + p[y - 1][x] + p[y - 1][x + 1] + p[y][x - 1] + p[y][x + 1]
                + p[y + 1][x - 1] + p[y + 1][x] + p[y + 1][x + 1];
            if (e == 0) {
                w.px[y][x] = 0;
                continue;
            }
            if (e != 1)
                continue;
            Pt t[7];
            t[0] = {x, y};
            Step s = ridgeStep(w, t[0], kNone);
            t[1] = s.p;
            int stopAt = -1, stopCount = 1;
            // The walk covers at most six steps; a ridge that runs on without a stop until then is
            // kept whole.
            for (int i = 2; i <= 6; ++i) {
                s = ridgeStep(w, t[i - 1], t[i - 2]);
                t[i] = s.p;
                if (s.count != 1) {
                    stopAt = i;
                    stopCount = s.count;
                    break;
                }
            }
            int markUpTo = -1;
            if (stopAt >= 0) {
                // At a dead end the whole fragment goes: a stop at step 4 means pixels t[0] to
                // t[3]. At a fork, t[stopAt - 1] is the fork pixel itself and must stay, so a stop
                // at step 6 removes the five pixels t[0] to t[4]. A junction of three or more ways
                // counts only when it is right next to the ending.
                if (stopCount == 0)
                    markUpTo = stopAt - 1;
                else if (stopCount == 2 || (stopCount == 3 && stopAt < 3))
                    markUpTo = stopAt - 2;
            }
            // Spurs are only marked here and erased after the scan, so walks from later endings
            // still see the ridges as they were.
            for (int i = 0; i <= markUpTo; ++i)
                w.px[t[i].y][t[i].x] = 3;
        }
    for (int y = kInnerY0; y <= kInnerY1; ++y)
        for (int x = kInnerX0; x <= kInnerX1; ++x)
            if (w.px[y][x] == 3)
                w.px[y][x] = 0;
    thinRidges(w);
}

// 13. Ridge endings and bifurcations of the thinned map.
void findCandidates(const ExtractWork &w, MinutiaeWork &mw)
{
    for (int y = kInnerY0; y <= kInnerY1; ++y)
        for (int x = kInnerX0; x <= kInnerX1; ++x) {
            if (!w.px[y][x])
                continue;
            const auto &p = w.px;
            const bool ul = p[y - 1][x - 1], u = p[y - 1][x], ur = p[y - 1][x + 1];
            const bool l = p[y][x - 1], r = p[y][x + 1];
            const bool dl = p[y + 1][x - 1], d = p[y + 1][x], dr = p[y + 1][x + 1];
            const int n = ul + u + ur + l + r + dl + d + dr;
            // One neighbour makes an ending. Outside the 6 pixel margin it goes to the border list
            // instead, for step 18.
            if (n == 1) {
                if (insideFinger(w, x, y, 6)) {
                    if (mw.candCount < kMaxCandidates)
                        mw.cand[mw.candCount++] = {static_cast<int16_t>(x), static_cast<int16_t>(y), kEnding,
                                                   true, true};
                } else if (mw.borderCount < kMaxCandidates) {
                    mw.border[mw.borderCount++] = {x, y};
                }
            } else if (n == 3) {
                // Three neighbours make a fork only if no two of them share an edge, because such
                // a pair is a thick spot or corner of one ridge. Forks get no finger test here;
                // bifurcationOk looks at the edge only when a branch meets another fork.
                const bool touching = (u && (ul || ur)) || (d && (dl || dr)) || (l && (ul || dl))
                    || (r && (ur || dr));
                if (!touching && mw.candCount < kMaxCandidates)
                    mw.cand[mw.candCount++] = {static_cast<int16_t>(x), static_cast<int16_t>(y), kBifurcation,
                                               true, true};
            }
        }
}

// 14. An ending must lead into a plain ridge for nine steps.
void testEndings(const ExtractWork &w, MinutiaeWork &mw)
{
    Pt t[10];
    int counts[10];
    for (int k = 0; k < mw.candCount; ++k) {
        Candidate &c = mw.cand[k];
        if (c.kind != kEnding)
            continue;
        traceFrom(w, {c.x, c.y}, 9, t, counts);
        // counts[1] needs no check, since an ending has exactly one neighbour and its first step
        // succeeds.
        for (int i = 2; i <= 9; ++i)
            if (counts[i] != 1) {
                c.valid = false;
                break;
            }
    }
}

// 15. A bifurcation needs three real branches, two of them close together.
bool bifurcationOk(const ExtractWork &w, Pt B)
{
    Pt starts[3];
    starts[0] = findNeighbour(w, B);
    starts[1] = findNeighbour(w, B, starts[0]);
    starts[2] = findNeighbour(w, B, starts[0], starts[1]);
    const bool bInside = insideFinger(w, B.x, B.y, 8);
    int meetings = 0, shortBranches = 0;
    Pt eighth[3], last[3];
    bool hasEighth[3] = {}, complete[3] = {};
    for (int j = 0; j < 3; ++j) {
        Pt q[16];
        q[0] = B;
        q[1] = starts[j];
        bool ended = false;
        for (int i = 2; i <= 15 && !ended; ++i) {
            const Step s = ridgeStep(w, q[i - 1], q[i - 2]);
            q[i] = s.p;
            if (s.count == 1) {
                if (i == 8) {
                    eighth[j] = q[8];
                    hasEighth[j] = true;
                }
                continue;
            }
            if (s.count >= 2) {
                // A branch running into another fork is tolerated once for the whole candidate,
                // and not at all when both forks are near the finger's edge.
                if (!bInside && !insideFinger(w, q[i].x, q[i].y, 8))
                    return false;
                if (++meetings >= 2)
                    return false;
            } else if (i < 12) {
                // A branch that dies before step 9 rejects at once; one dying at steps 9 to 11 is
                // allowed, two are not. From step 12 on a dead end does no harm.
                if (i < 9 || ++shortBranches >= 2)
                    return false;
            }
            last[j] = q[i];
            ended = true;
        }
        if (!ended) {
            complete[j] = true;
            last[j] = q[15];
        }
    }
    // Compared only if all three branches got through step 8. The closest two ends must be at
    // least 3 apart yet clearly nearer to each other than to the third. Distances 5, 12 and 13
    // pass, as 25 / 4 + 2 is 8; an even spread of 10, 10 and 10 fails, since 10 exceeds 20 / 4 + 2
    // = 7.
    if (hasEighth[0] && hasEighth[1] && hasEighth[2]) {
        const int d12 = IntSqrt(dist2(eighth[0].x, eighth[0].y, eighth[1].x, eighth[1].y));
        const int d23 = IntSqrt(dist2(eighth[1].x, eighth[1].y, eighth[2].x, eighth[2].y));
        const int d31 = IntSqrt(dist2(eighth[2].x, eighth[2].y, eighth[0].x, eighth[0].y));
        int smallest = d12;
        if (d23 < smallest)
            smallest = d23;
        if (d31 < smallest)
            smallest = d31;
        const int others = d12 + d23 + d31 - smallest;
        if (smallest < 3 || smallest > others / 4 + 2)
            return false;
    }
    // If a branch stopped early, two ends within 2 pixels of each other in both x and y mean the
    // branches met again or closed a loop.
    if (!(complete[0] && complete[1] && complete[2])) {
        for (int a = 0; a < 3; ++a) {
            const int b = (a + 1) % 3;
            if (std::abs(last[a].x - last[b].x) < 3 && std::abs(last[a].y - last[b].y) < 3)
                return false;
        }
    }
    return true;
}

// Points from the ending into its ridge over five steps. testPairs asks only for valid endings,
// whose first nine steps are known to be plain ridge.
int endingDirectionShort(const ExtractWork &w, Pt e)
{
    Pt t[6];
    int counts[6];
    traceFrom(w, e, 5, t, counts);
    return PointDirection(t[0].x, t[0].y, t[5].x, t[5].y);
}

// Averages a six-step and a nine-step direction, both starting one pixel in so that the tip itself
// has no influence. If step 10 hits a fork, t[10] simply repeats t[9].
int endingDirectionLong(const ExtractWork &w, Pt e)
{
    Pt t[11];
    int counts[11];
    traceFrom(w, e, 10, t, counts);
    return MeanDirection(PointDirection(t[1].x, t[1].y, t[7].x, t[7].y),
                         PointDirection(t[1].x, t[1].y, t[10].x, t[10].y));
}

int bifurcationDirection(const ExtractWork &w, Pt B)
{
    Pt starts[3];
    starts[0] = findNeighbour(w, B);
    starts[1] = findNeighbour(w, B, starts[0]);
    starts[2] = findNeighbour(w, B, starts[0], starts[1]);
    Pt ends[3];
    for (int j = 0; j < 3; ++j) {
        // A branch that stops before step 8 keeps its last position, so its end stays usable.
        Pt prev = B, cur = starts[j];
        for (int i = 2; i <= 8; ++i) {
            const Step s = ridgeStep(w, cur, prev);
            prev = cur;
            cur = s.p;
        }
        ends[j] = cur;
    }
    // The two branches closest together give the direction, seen from the third.
    int bestPair = 0;
    int best = dist2(ends[0].x, ends[0].y, ends[1].x, ends[1].y);
    for (int pr = 1; pr < 3; ++pr) {
        const Pt a = ends[pr], b = ends[(pr + 1) % 3];
        const int d = dist2(a.x, a.y, b.x, b.y);
        if (d < best) {
            best = d;
            bestPair = pr;
        }
    }
    // Pair i joins ends i and i + 1, so the remaining branch is i + 2, all modulo 3. On a tie the
    // earlier pair wins.
    const Pt P = ends[bestPair], Q = ends[(bestPair + 1) % 3], L = ends[(bestPair + 2) % 3];
    return MeanDirection(PointDirection(L.x, L.y, P.x, P.y), PointDirection(L.x, L.y, Q.x, Q.y));
}

// 16. Pairs of minutiae too close together are usually noise.
void testPairs(const ExtractWork &w, MinutiaeWork &mw)
{
    int shortDir[kMaxCandidates];
    for (int i = 0; i < mw.candCount; ++i)
        shortDir[i] = -1;
    // Short directions are worked out on first use, as only ending pairs at middle distance need
    // them; -1 means not yet known.
    auto dirOf = [&](int i) {
        if (shortDir[i] < 0)
            shortDir[i] = endingDirectionShort(w, {mw.cand[i].x, mw.cand[i].y});
        return shortDir[i];
    };
    for (int k = 0; k < mw.candCount; ++k) {
        Candidate &a = mw.cand[k];
        if (!a.valid || !a.kept)
            continue;
        for (int m = 0; m < mw.candCount; ++m) {
            Candidate &b = mw.cand[m];
            // b is tested for valid but not for kept, so a point already dropped for one neighbour
            // can still take a down. Points that failed their shape test are left to step 17.
            if (m == k || !b.valid)
                continue;
            const int d2 = dist2(a.x, a.y, b.x, b.y);
            if (d2 > 144)
                continue;
            if (a.kind == kBifurcation && b.kind == kBifurcation) {
                if (d2 <= 49) {
                    a.kept = b.kept = false;
                    break;
                }
                continue;
            }
            // Endings within 6 pixels both go. From there to 12 they stay only if their ridge
            // directions differ by more than 150 and b lies less than 90 off the way a's ridge
            // runs. Otherwise the pair looks like a break in one ridge or a stray fragment.
            if (a.kind == kEnding && b.kind == kEnding) {
                if (d2 <= 36) {
                    a.kept = b.kept = false;
                    break;
                }
                const int da = dirOf(k), db = dirOf(m);
                if (CircularDiff(da, db) <= 150) {
                    a.kept = b.kept = false;
                    break;
                }
                const int g = PointDirection(a.x, a.y, b.x, b.y);
                if (CircularDiff(da, g) >= 90) {
                    a.kept = b.kept = false;
                    break;
                }
                continue;
            }
            // An ending next to a fork: below 5 pixels both go, from 5 to 7 only the ending goes.
            // In the second case the loop carries on, so an ending a that has just been dropped is
            // still compared with the rest.
            if (d2 > 49)
                continue;
            if (d2 < 25) {
                a.kept = b.kept = false;
                break;
            }
            (a.kind == kEnding ? a : b).kept = false;
        }
    }
}

} // namespace

// Cleans the map in place, then narrows the candidates by flags. The order counts: the pair test
// and step 17 need the valid flags settled first, and step 19 needs the fork verdicts. out must
// hold kBlockSize bytes and is to be used only on kExtractOk; without candidates it is left
// untouched, while a later kNoFeatures leaves a block without checksum.
ExtractResult FindMinutiae(ExtractWork &w, uint8_t *out)
{
    fillSmallHoles(w);
    thinRidges(w);
    removeSpurs(w);

    MinutiaeWork mw;
    findCandidates(w, mw);
    // This return also guards the division by candCount in the quality figure.
    if (mw.candCount == 0)
        return kNoFeatures;

    testEndings(w, mw);
    for (int k = 0; k < mw.candCount; ++k) {
        Candidate &c = mw.cand[k];
        if (c.kind == kBifurcation && !bifurcationOk(w, {c.x, c.y}))
            c.valid = false;
    }
    testPairs(w, mw);

    // 17. Neighbours of rejected candidates sit in damaged ridge areas.
    for (int k = 0; k < mw.candCount; ++k) {
        Candidate &c = mw.cand[k];
        if (!c.valid)
            continue;
        for (int m = 0; m < mw.candCount; ++m) {
            const Candidate &o = mw.cand[m];
            if (!o.valid && dist2(c.x, c.y, o.x, o.y) <= 36) {
                c.kept = false;
                break;
            }
        }
    }
    // 18. Endings next to those cut off by the finger's edge.
    for (int k = 0; k < mw.candCount; ++k) {
        Candidate &c = mw.cand[k];
        if (c.kind != kEnding || !c.valid || !c.kept)
            continue;
        for (int b = 0; b < mw.borderCount; ++b)
            if (dist2(c.x, c.y, mw.border[b].x, mw.border[b].y) <= 36) {
                c.kept = false;
                break;
            }
    }
    // 19. Endings whose ridge runs into a rejected fork.
    for (int k = 0; k < mw.candCount; ++k) {
        Candidate &c = mw.cand[k];
        if (c.kind != kEnding || !c.valid || !c.kept)
            continue;
        Pt t[17];
        int counts[17];
        traceFrom(w, {c.x, c.y}, 16, t, counts);
        // At a count of 2 the walk has not moved, so t[i] is the fork pixel itself and can be
        // matched with a candidate's position. Valid endings passed nine plain steps, so this can
        // first happen at step 10.
        for (int i = 3; i <= 16 && c.kept; ++i) {
            if (counts[i] != 2)
                continue;
            for (int m = 0; m < mw.candCount; ++m) {
                const Candidate &o = mw.cand[m];
                if (o.x == t[i].x && o.y == t[i].y && (!o.valid || !o.kept)) {
                    c.kept = false;
                    break;
                }
            }
        }
    }

    // 20. Quality and selection of at most 31, isolated ones first.
    int survivors = 0;
    for (int k = 0; k < mw.candCount; ++k)
        if (mw.cand[k].valid && mw.cand[k].kept)
            ++survivors;
    // Share of candidates that survived, in percent: 18 of 60 give 30, while 10 of 60 give 16 and
    // fail the limit of 20 below.
    const int quality = 100 * survivors / mw.candCount;
    bool taken[kMaxCandidates] = {};
    int takenCount = 0;
    if (survivors <= kMaxMinutiae) {
        for (int k = 0; k < mw.candCount; ++k)
            taken[k] = mw.cand[k].valid && mw.cand[k].kept;
        takenCount = survivors;
    } else {
        uint8_t cls[kMaxCandidates] = {};
        for (int k = 0; k < mw.candCount; ++k) {
            const Candidate &s = mw.cand[k];
            if (!s.valid || !s.kept)
                continue;
            int bins[8] = {};
            // Rejected candidates count as neighbours too, so a survivor in a noisy area ranks low
            // even if the points around it are gone.
            for (int m = 0; m < mw.candCount; ++m) {
                const Candidate &o = mw.cand[m];
                if (o.x == s.x && o.y == s.y)
                    continue;
                const int d = IntSqrt(dist2(s.x, s.y, o.x, o.y)) / 4;
                ++bins[d < 7 ? d : 7];
            }
            // The class is the nearest occupied 4 pixel ring, and 7 if no neighbour is closer than
            // 28. A nearest neighbour at 13 pixels gives ring 3: class 3 for an ending, 4 for a
            // bifurcation, which is thus preferred at equal distance.
            int c = 7;
            for (int b = 0; b <= 6; ++b)
                if (bins[b]) {
                    c = b + (s.kind == kBifurcation ? 1 : 0);
                    break;
                }
            cls[k] = static_cast<uint8_t>(c);
        }
        // Higher classes are taken first; within a class, scan order decides who gets the last
        // places.
        for (int c = 7; c >= 0 && takenCount < kMaxMinutiae; --c)
            for (int k = 0; k < mw.candCount && takenCount < kMaxMinutiae; ++k)
                if (mw.cand[k].valid && mw.cand[k].kept && cls[k] == c) {
                    taken[k] = true;
                    ++takenCount;
                }
    }

    // 21, 22. Directions and the block.
    std::memset(out, 0, kBlockSize);
    int n = 0;
    // Records follow scan order, not the order of selection.
    for (int k = 0; k < mw.candCount && n < kMaxMinutiae; ++k) {
        if (!taken[k])
            continue;
        const Candidate &c = mw.cand[k];
        const int dir = c.kind == kEnding ? endingDirectionLong(w, {c.x, c.y})
                                          : bifurcationDirection(w, {c.x, c.y});
        uint8_t *r = out + 4 + 4 * n;
        // Coordinates are scaled by 3/8 to fit a byte, so x = 200 is stored as 75.
        r[0] = static_cast<uint8_t>(3 * c.x / 8);
        r[1] = static_cast<uint8_t>(3 * c.y / 8);
        // The direction needs nine bits: its top bit shares this byte with the kind, the lower
        // eight fill the next. For an ending with direction 300 the bytes are 128 + kEnding and
        // 44.
        r[2] = static_cast<uint8_t>((dir / 256) * 128 + c.kind);
        r[3] = static_cast<uint8_t>(dir % 256);
        ++n;
    }
    out[0] = kFormatTag;
    out[1] = static_cast<uint8_t>(n);
    out[2] = static_cast<uint8_t>(quality);
    if (n == 0 || quality < 20)
        return kNoFeatures;
    // Comes last, once all other bytes of the block are in place.
    SetBlockChecksum(out);
    return kExtractOk;
}

// Runs the whole extraction with a work area of its own on the stack. If enhancement fails, its
// result is passed on and out is not written.
ExtractResult ExtractFeature(const uint8_t *image, uint8_t *out)
{
    ExtractWork w;
    const ExtractResult r = EnhanceImage(image, w);
    if (r != kExtractOk)
        return r;
    return FindMinutiae(w, out);
}

} // namespace tessfp
