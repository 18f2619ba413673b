// Minutia matching: neighbour tables, correspondences by local structure,
// rigid alignment on the best three correspondences and a weighted pairing.
//
// Only the second set of a comparison (the live feature) gets a table that is
// searched: rows sorted by distance plus indexes by distance and coarse angle
// cells, built once per call and shared by the cheap agreement of both
// template halves and by the correspondence search. The first set only asks
// questions of it, so its neighbours need no table of their own. The indexes
// only rule candidates out; every partner is still confirmed by the exact
// distance and angle tests, so the scores are those of a plain scan.
// Everything lives on the caller's stack.
#include "fp_core.h"
#include "fp_tables.h"

#include <bit>
#include <cstring>

namespace tessfp {
namespace {

constexpr int kReach = 65;          // farthest neighbour kept in a table
constexpr int kDistTolerance = 2;
constexpr int kAngleTolerance = 10;
constexpr int kKindAngleGate = 55;  // directions of corresponding minutiae
constexpr int kRowCap = kMaxMinutiae - 1;  // neighbours of one minutia

// Offsets within reach, built by the compiler with the same arithmetic as
// IntSqrt and PointDirection, and the angle tests as lookups.
struct ReachTables {
    uint8_t dist[kReach + 1][kReach + 1];      // 0: same point or out of reach
    uint8_t quadrant[kReach + 1][kReach + 1];  // table arctangent of dy / dx, dx > 0
    // Distance << 7 | quadrant direction of an offset by its magnitudes; 0 when
    // the offset gives no entry.
    uint16_t geometry[kReach + 1][kReach + 1];
    bool angleClose[719];  // circular difference of a - b + 359 is <= 10
    // Coarse cells of a pair of relative angles (angle p, angle q): 16 sectors
    // of 22.5 degrees for p times 4 sectors of 90 degrees for q, cell = 4 x
    // sector of p + sector of q.
    uint8_t cellP[360];
    uint8_t cellQ[360];
    // The sectors that angles within 10 degrees of an angle fall in: those of
    // the two ends of the span, as it is narrower than a sector.
    uint8_t nearP[360][2];
    uint8_t nearQ[360][2];
    uint8_t smallRoot[49];  // IntSqrt below 7 x 7
    int mod360[360 + 512 + 180];  // [n + 360]: n modulo 360, n = -360..691
};

constexpr int quadrantDirection(const ReachTables &t, int dx, int dy)
{
    if (dx == 0)
        return dy < 0 ? 270 : 90;
    const int mag = t.quadrant[dx < 0 ? -dx : dx][dy < 0 ? -dy : dy];
    const int a = (dx < 0) != (dy < 0) && dy != 0 ? -mag : mag;
    if (dx < 0)
        return a + 180;
    if (dy < 0)
        return a + 360;
    return a;
}

constexpr ReachTables makeReachTables()
{
    ReachTables t{};
    for (int dx = 0; dx <= kReach; ++dx) {
        int r = 0;
        for (int dy = 0; dy <= kReach; ++dy) {
            const int n = dx * dx + dy * dy;
            while ((r + 1) * (r + 1) <= n)
                ++r;
            t.dist[dx][dy] = static_cast<uint8_t>(r <= kReach ? r : 0);
            t.quadrant[dx][dy] = static_cast<uint8_t>(
                dx == 0 ? 90 : tables::atanDegrees(static_cast<float>(dy) / static_cast<float>(dx)));
        }
    }
    for (int dx = 0; dx <= kReach; ++dx)
        for (int dy = 0; dy <= kReach; ++dy)
            t.geometry[dx][dy] = static_cast<uint16_t>(t.dist[dx][dy] == 0 ? 0 : (t.dist[dx][dy] << 7) | t.quadrant[dx][dy]);
    for (int diff = -359; diff <= 359; ++diff) {
        const int a = diff < 0 ? -diff : diff;
        t.angleClose[diff + 359] = (a > 180 ? 360 - a : a) <= kAngleTolerance;
    }
    for (int a = 0; a < 360; ++a) {
        t.cellP[a] = static_cast<uint8_t>(4 * (a * 16 / 360));
        t.cellQ[a] = static_cast<uint8_t>(a / 90);
        const int lo = (a + 360 - kAngleTolerance) % 360, hi = (a + kAngleTolerance) % 360;
        t.nearP[a][0] = static_cast<uint8_t>(4 * (lo * 16 / 360));
        t.nearP[a][1] = static_cast<uint8_t>(4 * (hi * 16 / 360));
        t.nearQ[a][0] = static_cast<uint8_t>(lo / 90);
        t.nearQ[a][1] = static_cast<uint8_t>(hi / 90);
    }
    for (int n = -360; n < 512 + 180; ++n)
        t.mod360[n + 360] = (n + 720) % 360;
    for (int n = 0; n < 49; ++n) {
        int r = 0;
        while ((r + 1) * (r + 1) <= n)
            ++r;
        t.smallRoot[n] = static_cast<uint8_t>(r);
    }
    return t;
}
constexpr ReachTables kReachTables = makeReachTables();

// Every angle within 10 degrees of an angle lies in one of its near sectors, so
// the cells never rule out a true partner.
constexpr bool nearSectorsCoverTolerance()
{
    for (int a = 0; a < 360; ++a)
        for (int off = -kAngleTolerance; off <= kAngleTolerance; ++off) {
            const int b = (a + off + 360) % 360;
            if (kReachTables.cellP[b] != kReachTables.nearP[a][0] && kReachTables.cellP[b] != kReachTables.nearP[a][1])
                return false;
            if (kReachTables.cellQ[b] != kReachTables.nearQ[a][0] && kReachTables.cellQ[b] != kReachTables.nearQ[a][1])
                return false;
        }
    return true;
}
static_assert(nearSectorsCoverTolerance());

// quadrantDirection without branches, for the pairs of the tables: the
// arctangent is odd, so the direction is the first-quadrant one (mag) mirrored
// and turned by the signs of the offset.
constexpr int signedDirection(int dx, int dy, int mag)
{
    return (dx < 0 ? 180 : dy < 0 ? 360 : 0) + (((dx < 0) != (dy < 0)) ? -mag : mag);
}

constexpr bool signedDirectionAgrees()
{
    for (int dx = -kReach; dx <= kReach; ++dx)
        for (int dy = -kReach; dy <= kReach; ++dy)
            if ((dx != 0 || dy != 0)
                && signedDirection(dx, dy, kReachTables.quadrant[dx < 0 ? -dx : dx][dy < 0 ? -dy : dy])
                       != quadrantDirection(kReachTables, dx, dy))
                return false;
    return true;
}
static_assert(signedDirectionAgrees());

// The neighbour entry of p seen together with q, when q is within reach.
struct PairGeometry {
    int d;       // 0: no entry
    int angleP;  // direction of p relative to the line p -> q, 0..359
    int angleQ;  // direction of q relative to the line q -> p, 0..359
};

inline PairGeometry pairGeometry(const Minutia &a, const Minutia &b)
{
    const int dx = b.x - a.x, dy = b.y - a.y;
    const int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    if (ax > kReach || ay > kReach)
        return {0, 0, 0};
    const unsigned g = kReachTables.geometry[ax][ay];
    const int toQ = signedDirection(dx, dy, static_cast<int>(g & 127));
    // The direction back is toQ turned by 180 degrees; both relative angles are
    // taken modulo 360 (directions reach 511 and toQ 360).
    const int *mod = kReachTables.mod360 + 360;
    return {static_cast<int>(g >> 7), mod[a.direction - toQ], mod[b.direction + 180 - toQ]};
}

inline int kindBits(const Minutia &p, const Minutia &q)
{
    return (p.kind == kBifurcation ? 1 : 0) | (q.kind == kBifurcation ? 2 : 0);
}

// ---- the searched table of the second set ----

struct Entry {
    uint8_t d;
    uint8_t kinds;   // bit 0: p is a bifurcation, bit 1: q is a bifurcation
    int16_t angleP;
    int16_t angleQ;
};

// Full neighbour table: rows sorted by distance, largest first, so that the
// entries within 2 of a distance D form one run of places in each row. Beside
// it, for every D and cell, the rows that hold an entry of that cell within 2
// of D: one lookup per cell tells which rows can hold a partner at all.
constexpr int kDistSlots = kReach + 7;  // D + 5 for D up to 65, in whole vectors
constexpr int kCells = 64;

struct SearchTable {
    Entry row[kMaxMinutiae][kRowCap + 4];  // four cleared places after the last
    // above[i][r]: places of row r whose distance exceeds i - 3, so the run for
    // distance D is the places above[D + 5][r] up to above[D][r].
    uint8_t above[kDistSlots][32];
    uint32_t rowsNear[kReach + 5][kCells];  // [D + 2][cell], D = -2..67
};

void buildSearchTable(const MinutiaSet &s, SearchTable &t)
{
    struct Pair {
        uint8_t p, q, d, kinds;
        int16_t angleP, angleQ;
    };
    constexpr int kPairs = kMaxMinutiae * (kMaxMinutiae - 1) / 2;
    std::memset(t.rowsNear, 0, sizeof t.rowsNear);
    std::memset(t.above, 0, sizeof t.above);
    Pair pairs[kPairs];
    int np = 0;
    int count[kReach + 1] = {};
    for (int p = 0; p < s.count; ++p)
        for (int q = p + 1; q < s.count; ++q) {
            const PairGeometry g = pairGeometry(s.m[p], s.m[q]);
            if (g.d == 0)
                continue;
            pairs[np++] = Pair{static_cast<uint8_t>(p), static_cast<uint8_t>(q), static_cast<uint8_t>(g.d),
                               static_cast<uint8_t>(kindBits(s.m[p], s.m[q])), static_cast<int16_t>(g.angleP),
                               static_cast<int16_t>(g.angleQ)};
            ++count[g.d];
            ++t.above[g.d + 2][p];  // turned into running sums below
            ++t.above[g.d + 2][q];
            const int cellP = kReachTables.cellP[g.angleP] + kReachTables.cellQ[g.angleQ];
            const int cellQ = kReachTables.cellP[g.angleQ] + kReachTables.cellQ[g.angleP];
            for (int D = g.d - kDistTolerance; D <= g.d + kDistTolerance; ++D) {
                t.rowsNear[D + 2][cellP] |= uint32_t{1} << p;
                t.rowsNear[D + 2][cellQ] |= uint32_t{1} << q;
            }
        }
    // above[i] has counted the entries of distance i - 2; sum from the far end.
    for (int i = kDistSlots - 2; i >= 0; --i)
        for (int r = 0; r < 32; ++r)
            t.above[i][r] = static_cast<uint8_t>(t.above[i][r] + t.above[i + 1][r]);
    // One stable counting sort of all pairs by distance, largest first, then
    // dealt out to the rows of both ends: every row comes out sorted.
    int start[kReach + 1];
    for (int d = kReach, acc = 0; d >= 1; --d) {
        start[d] = acc;
        acc += count[d];
    }
    Pair sorted[kPairs];
    for (int k = 0; k < np; ++k)
        sorted[start[pairs[k].d]++] = pairs[k];
    uint8_t len[32] = {};
    for (int k = 0; k < np; ++k) {
        const Pair &e = sorted[k];
        t.row[e.p][len[e.p]++] = Entry{e.d, e.kinds, e.angleP, e.angleQ};
        t.row[e.q][len[e.q]++] =
            Entry{e.d, static_cast<uint8_t>(((e.kinds & 1) << 1) | (e.kinds >> 1)), e.angleQ, e.angleP};
    }
    for (int p = 0; p < s.count; ++p)
        std::memset(t.row[p] + len[p], 0, 4 * sizeof(Entry));
}

// Rows of the table that may hold a partner of an entry (d, angleP, angleQ).
inline uint32_t rowsNear(const SearchTable &t, int d, int angleP, int angleQ)
{
    const uint32_t *r = t.rowsNear[d + 2];
    const uint8_t *p = kReachTables.nearP[angleP], *q = kReachTables.nearQ[angleQ];
    return r[p[0] + q[0]] | r[p[0] + q[1]] | r[p[1] + q[0]] | r[p[1] + q[1]];
}

// Places first..end - 1 of a row whose relative angles both lie within 10
// degrees of (angleP, angleQ), as a mask; with `kinds` >= 0 only entries of
// those kinds count. Runs are short: the first four places are tested without
// branching (the row has four cleared places after its last entry).
inline uint32_t closeInRun(const Entry *row, unsigned first, unsigned end, int angleP, int angleQ, int kinds = -1)
{
    const bool *closeP = kReachTables.angleClose + 359 - angleP;
    const bool *closeQ = kReachTables.angleClose + 359 - angleQ;
    uint64_t f = 0;
    for (unsigned k = 0; k < 4; ++k) {
        const Entry &e = row[first + k];
        const bool hit = (first + k < end) & closeP[e.angleP] & closeQ[e.angleQ] & (kinds < 0 || e.kinds == kinds);
        f |= uint64_t{hit} << (first + k);
    }
    for (unsigned p = first + 4; p < end; ++p) {
        const bool hit = closeP[row[p].angleP] & closeQ[row[p].angleQ] & (kinds < 0 || row[p].kinds == kinds);
        f |= uint64_t{hit} << p;
    }
    return static_cast<uint32_t>(f);
}

// A neighbour entry of the first set and the candidate rows of the table that
// may hold a partner of it.
struct Question {
    uint32_t rows;
    int16_t angleP;
    int16_t angleQ;
    uint8_t d;
};

struct Questions {
    Question row[kMaxMinutiae][kRowCap];
    uint8_t len[kMaxMinutiae];
};

// The neighbour entries of every minutia i of s, each kept only when a row that
// gate[i] admits may hold a partner (without branching on that).
void askTable(const MinutiaSet &s, const uint32_t *gate, const SearchTable &tb, Questions &out)
{
    std::memset(out.len, 0, sizeof out.len);
    for (int p = 0; p < s.count; ++p)
        for (int q = p + 1; q < s.count; ++q) {
            const PairGeometry g = pairGeometry(s.m[p], s.m[q]);
            if (g.d == 0)
                continue;
            const uint32_t rowsP = rowsNear(tb, g.d, g.angleP, g.angleQ) & gate[p];
            out.row[p][out.len[p]] = Question{rowsP, static_cast<int16_t>(g.angleP), static_cast<int16_t>(g.angleQ),
                                              static_cast<uint8_t>(g.d)};
            out.len[p] += rowsP != 0;
            const uint32_t rowsQ = rowsNear(tb, g.d, g.angleQ, g.angleP) & gate[q];
            out.row[q][out.len[q]] = Question{rowsQ, static_cast<int16_t>(g.angleQ), static_cast<int16_t>(g.angleP),
                                              static_cast<uint8_t>(g.d)};
            out.len[q] += rowsQ != 0;
        }
}

constexpr uint32_t kBit[32] = {
    1u << 0, 1u << 1, 1u << 2, 1u << 3, 1u << 4, 1u << 5, 1u << 6, 1u << 7, 1u << 8, 1u << 9, 1u << 10,
    1u << 11, 1u << 12, 1u << 13, 1u << 14, 1u << 15, 1u << 16, 1u << 17, 1u << 18, 1u << 19, 1u << 20, 1u << 21,
    1u << 22, 1u << 23, 1u << 24, 1u << 25, 1u << 26, 1u << 27, 1u << 28, 1u << 29, 1u << 30, 1u << 31};

// Minutiae j of `other` with the kind of `s`'s minutia i and a direction within 55
// degrees, as a mask per i.
void kindAndDirectionGate(const MinutiaSet &s, const MinutiaSet &other, uint32_t *mask)
{
    // Fixed-length rows so that the compiler can do the columns side by side;
    // the padding has kind 0, which no minutia has.
    int32_t dir[32] = {}, kind[32] = {};
    for (int j = 0; j < other.count; ++j) {
        dir[j] = other.m[j].direction;
        kind[j] = other.m[j].kind;
    }
    for (int i = 0; i < s.count; ++i) {
        const int32_t ad = s.m[i].direction, ak = s.m[i].kind;
        uint32_t m = 0;
        for (int j = 0; j < 32; ++j) {
            const int32_t diff = dir[j] > ad ? dir[j] - ad : ad - dir[j];
            // Directions reach 511, where the folded difference goes negative:
            // close means a difference of at most 55 or at least 305.
            const bool close = static_cast<uint32_t>(diff - (kKindAngleGate + 1)) > 360 - 2 * kKindAngleGate - 2;
            m |= (close && kind[j] == ak) ? kBit[j] : 0;
        }
        mask[i] = m;
    }
}

inline int bitCount(uint32_t v)
{
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    return static_cast<int>((((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

struct Correspondence {
    int i, j, s;
};

struct CorrespondenceList {
    Correspondence e[kMaxMinutiae];
    int k = 0;
};

// For each minutia i of A and each candidate j of B (gate[i]), the local score:
// the number of entries of B's row j that have a partner among A's neighbours
// of i, within 2 in distance and 10 degrees in both relative angles.
void findCorrespondences(const MinutiaSet &A, const Questions &qa, const uint32_t *gate, const SearchTable &tb,
                         CorrespondenceList &list)
{
    list.k = 0;
    for (int i = 0; i < A.count; ++i) {
        const uint32_t candidates = gate[i];
        if (candidates == 0)
            continue;
        uint32_t found[32] = {};  // places of B's row j with a partner
        for (int o = 0; o < qa.len[i]; ++o) {
            const Question &e = qa.row[i][o];
            for (uint32_t rows = e.rows; rows; rows &= rows - 1) {
                const int j = std::countr_zero(rows);
                found[j] |= closeInRun(tb.row[j], tb.above[e.d + 5][j], tb.above[e.d][j], e.angleP, e.angleQ);
            }
        }
        int idx = -1;
        for (uint32_t js = candidates; js; js &= js - 1) {
            const int j = std::countr_zero(js);
            const int s = bitCount(found[j]);
            if (s < 2)
                continue;
            if (idx < 0) {
                idx = list.k++;
                list.e[idx] = {i, j, s};
            } else if (s > list.e[idx].s) {
                list.e[idx] = {i, j, s};
            }
        }
        if (idx < 0)
            continue;
        // One minutia of B serves one correspondence only: the better score keeps it.
        for (int e = 0; e < idx; ++e)
            if (list.e[e].j == list.e[idx].j) {
                if (list.e[idx].s > list.e[e].s)
                    list.e[e] = list.e[idx];
                --list.k;
                break;
            }
    }
    for (int a = 1; a < list.k; ++a) {
        const Correspondence c = list.e[a];
        int b = a;
        while (b > 0 && list.e[b - 1].s < c.s) {
            list.e[b] = list.e[b - 1];
            --b;
        }
        list.e[b] = c;
    }
}

// Rotates S by r degrees about (ax, ay), then shifts it by (tx, ty).
void transformSet(const MinutiaSet &S, int ax, int ay, int r, int tx, int ty, MinutiaSet &out)
{
    const float c = TableCos(r);
    const float s = TableSin(r);
    const float fax = static_cast<float>(ax), fay = static_cast<float>(ay);
    const float ox = fax * (1.0f - c) + fay * s + static_cast<float>(tx) + 0.5f;
    const float oy = fay * (1.0f - c) - fax * s + static_cast<float>(ty) + 0.5f;
    out.count = S.count;
    for (int k = 0; k < S.count; ++k) {
        const float x = S.m[k].x, y = S.m[k].y;
        Minutia &m = out.m[k];
        m.x = static_cast<int16_t>(static_cast<int>(x * c - y * s + ox));
        m.y = static_cast<int16_t>(static_cast<int>(x * s + y * c + oy));
        int d = S.m[k].direction + r;
        if (d > 360)
            d -= 360;
        if (d < 0)
            d += 360;
        m.direction = static_cast<int16_t>(d);
        m.kind = S.m[k].kind;
    }
}

inline int pairWeight(int d, int a)
{
    return (d < 4 && a < 8) ? 88 : 88 - 7 * d - 3 * a;
}

int pairScore(const MinutiaSet &A, const MinutiaSet &T, const CorrespondenceList &list, int m)
{
    uint32_t pairedA = 0, unpairedT = T.count < 32 ? (uint32_t{1} << T.count) - 1 : ~uint32_t{0};
    int sum = 0, c = 0, h = 0;
    for (int e = 0; e < list.k; ++e) {
        const Correspondence &cr = list.e[e];
        const Minutia &a = A.m[cr.i], &t = T.m[cr.j];
        const int dx = a.x - t.x, dy = a.y - t.y;
        const int n = dx * dx + dy * dy;
        const int ad = CircularDiff(a.direction, t.direction);
        if (ad < 13 && n < 49) {  // IntSqrt(n) < 7
            pairedA |= uint32_t{1} << cr.i;
            unpairedT &= ~(uint32_t{1} << cr.j);
            sum += pairWeight(kReachTables.smallRoot[n], ad) * cr.s;
            ++c;
            ++h;
        }
    }
    // Points of T by bands of 16 along each axis: the points within 6 of a
    // minutia of A (whose coordinates lie in 0..340) fall in two bands at most.
    uint32_t bandX[24] = {}, bandY[24] = {};
    for (int j = 0; j < T.count; ++j) {
        const unsigned bx = static_cast<unsigned>(T.m[j].x + 16) >> 4, by = static_cast<unsigned>(T.m[j].y + 16) >> 4;
        if (bx < 24)
            bandX[bx] |= uint32_t{1} << j;
        if (by < 24)
            bandY[by] |= uint32_t{1} << j;
    }
    for (int i = 0; i < A.count && c <= 20; ++i) {
        if (pairedA >> i & 1)
            continue;
        const Minutia &a = A.m[i];
        const uint32_t nearX = bandX[(a.x + 10) >> 4] | bandX[(a.x + 22) >> 4];
        const uint32_t nearY = bandY[(a.y + 10) >> 4] | bandY[(a.y + 22) >> 4];
        for (uint32_t js = unpairedT & nearX & nearY; js; js &= js - 1) {
            const int j = std::countr_zero(js);
            const Minutia &t = T.m[j];
            const int dx = a.x - t.x, dy = a.y - t.y;
            if (dx >= 7 || dx <= -7 || dy >= 7 || dy <= -7)
                continue;
            const int ad = CircularDiff(a.direction, t.direction);
            const int n = dx * dx + dy * dy;
            if (ad < 13 && n < 49) {
                unpairedT &= ~(uint32_t{1} << j);
                int w = pairWeight(kReachTables.smallRoot[n], ad);
                if (a.kind != t.kind)
                    w /= 2;
                sum += w;
                if (++c > 20)
                    break;
            }
        }
    }
    const int score = ((sum / 20) * c / m) * h / list.k;
    return score > 100 ? 100 : score;
}

// The set's bounding box grown by 4 and clipped to the grid, widened to whole
// 4 x 4 cells: a point lies in the box's cells exactly when it lies in this
// rectangle (empty when every minutia lies beyond the grid).
struct Box {
    int x0, x1, y0, y1;
};

Box cellBox(const MinutiaSet &s)
{
    int x0 = s.m[0].x, x1 = x0, y0 = s.m[0].y, y1 = y0;
    for (int k = 1; k < s.count; ++k) {
        x0 = s.m[k].x < x0 ? s.m[k].x : x0;
        x1 = s.m[k].x > x1 ? s.m[k].x : x1;
        y0 = s.m[k].y < y0 ? s.m[k].y : y0;
        y1 = s.m[k].y > y1 ? s.m[k].y : y1;
    }
    x0 = x0 - 4 < 0 ? 0 : x0 - 4;
    y0 = y0 - 4 < 0 ? 0 : y0 - 4;
    x1 = x1 + 4 > kGridWidth - 1 ? kGridWidth - 1 : x1 + 4;
    y1 = y1 + 4 > kGridHeight - 1 ? kGridHeight - 1 : y1 + 4;
    return Box{x0 / 4 * 4, x1 / 4 * 4 + 3, y0 / 4 * 4, y1 / 4 * 4 + 3};
}

int countInBox(const MinutiaSet &s, const Box &b)
{
    int n = 0;
    for (int k = 0; k < s.count; ++k) {
        const int x = s.m[k].x, y = s.m[k].y;
        n += (x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1) ? 1 : 0;
    }
    return n;
}

// Score of A against B, whose table is tb; `gate` holds A's candidate masks
// (kindAndDirectionGate (A, B)). Stops once the score reaches `stopAt`.
int matchSets(const MinutiaSet &A, const uint32_t *gate, const MinutiaSet &B, const SearchTable &tb, int stopAt)
{
    Questions qa;
    askTable(A, gate, tb, qa);
    CorrespondenceList list;
    findCorrespondences(A, qa, gate, tb, list);
    if (list.k < 2)
        return 0;
    const Box boxA = cellBox(A), boxB = cellBox(B);
    int best = 0;
    const int anchors = list.k < 3 ? list.k : 3;
    MinutiaSet T, back;
    for (int a = 0; a < anchors; ++a) {
        const Correspondence &cr = list.e[a];
        const Minutia &ma = A.m[cr.i], &mb = B.m[cr.j];
        int r = ma.direction - mb.direction;
        if (r < 0)
            r += 360;
        const int tx = ma.x - mb.x, ty = ma.y - mb.y;
        transformSet(B, mb.x, mb.y, r, tx, ty, T);
        const int c1 = countInBox(T, boxA);
        transformSet(A, ma.x, ma.y, -r, -tx, -ty, back);
        const int c2 = countInBox(back, boxB);
        const int diff = c1 > c2 ? c1 - c2 : c2 - c1;
        const int m = (diff <= 10 && 3 * diff <= (c1 + c2) / 2) ? (c1 < c2 ? c1 : c2) : (c1 > c2 ? c1 : c2);
        if (m == 0)
            continue;
        const int score = pairScore(A, T, list, m);
        if (score > best)
            best = score;
        if (best >= 100 || best >= stopAt)
            break;
    }
    return best;
}

// Cheap agreement of a template half with the live set: the next three minutiae
// of each half minutia against the live set's table, for the live minutiae that
// `gate` (kindAndDirectionGate (H, L)) admits.
int preScore(const MinutiaSet &H, const uint32_t *gate, const SearchTable &tl)
{
    int total = 0;
    for (int j = 0; j < H.count; ++j) {
        const uint32_t candidates = gate[j];
        if (candidates == 0)
            continue;
        for (int k = 0, q = j + 1; k < 3; ++k, ++q) {
            while (q >= H.count)  // (j + 1 + k) modulo the count, which may be below 4
                q -= H.count;
            if (q == j)
                continue;
            const PairGeometry g = pairGeometry(H.m[j], H.m[q]);
            if (g.d == 0)
                continue;
            const int kinds = kindBits(H.m[j], H.m[q]);
            for (uint32_t rows = rowsNear(tl, g.d, g.angleP, g.angleQ) & candidates; rows; rows &= rows - 1) {
                const int i = std::countr_zero(rows);
                total += closeInRun(tl.row[i], tl.above[g.d + 5][i], tl.above[g.d][i], g.angleP, g.angleQ, kinds) != 0;
            }
        }
    }
    return total > 100 ? 100 : total;
}

} // namespace

int ReachDistance(int dx, int dy)
{
    if (dx > kReach || dx < -kReach || dy > kReach || dy < -kReach)
        return 0;
    return kReachTables.dist[dx < 0 ? -dx : dx][dy < 0 ? -dy : dy];
}

int ReachDirection(int dx, int dy)
{
    return quadrantDirection(kReachTables, dx, dy);
}

int MatchScore(const uint8_t *first, const uint8_t *second)
{
    MinutiaSet A, B;
    if (!DecodeBlock(first, A) || !DecodeBlock(second, B))
        return 0;
    SearchTable tb;
    buildSearchTable(B, tb);
    uint32_t gate[kMaxMinutiae];
    kindAndDirectionGate(A, B, gate);
    return matchSets(A, gate, B, tb, 101);
}

namespace {
// Scores the template halves that the matcher compares; stops at `stopAt`.
int templateScore(const uint8_t *templ, const uint8_t *live, int stopAt)
{
    MinutiaSet L;
    if (!DecodeBlock(live, L))
        return 0;
    SearchTable tl;
    buildSearchTable(L, tl);
    MinutiaSet H[2];
    bool decoded[2];
    uint32_t gate[2][kMaxMinutiae];
    int pre[2] = {0, 0};
    for (int h = 0; h < 2; ++h) {
        decoded[h] = DecodeBlock(templ + h * kBlockSize, H[h]);
        if (!decoded[h])
            continue;
        kindAndDirectionGate(H[h], L, gate[h]);
        pre[h] = preScore(H[h], gate[h], tl);
    }
    // The half that agrees better on local structure is aligned; both when neither agrees.
    int halves[2];
    int n = 0;
    if (pre[0] > 0 || pre[1] > 0)
        halves[n++] = pre[1] > pre[0] ? 1 : 0;
    else {
        halves[n++] = 0;
        halves[n++] = 1;
    }
    int best = 0;
    for (int k = 0; k < n; ++k) {
        const int h = halves[k];
        if (!decoded[h])
            continue;
        const int v = matchSets(H[h], gate[h], L, tl, stopAt);
        if (v > best)
            best = v;
        if (best >= stopAt)
            break;
    }
    return best;
}
} // namespace

bool MatchFeature(const uint8_t *templ, const uint8_t *live, int threshold)
{
    return templateScore(templ, live, threshold) >= threshold;
}

int MatchTemplateScore(const uint8_t *templ, const uint8_t *live)
{
    return templateScore(templ, live, 101);
}

} // namespace tessfp
