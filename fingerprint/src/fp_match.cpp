// Minutia matching: neighbour tables, correspondences by local structure,
// rigid alignment on the best three correspondences and a weighted pairing.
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

// One minutia p seen together with a neighbour q; d == 0 marks an empty place.
struct Neighbour {
    uint8_t d;
    uint8_t kinds;   // bit 0: p is a bifurcation, bit 1: q is a bifurcation
    int16_t angleP;  // direction of p relative to the line p -> q, 0..359
    int16_t angleQ;  // direction of q relative to the line q -> p, 0..359
};

// Full table: per minutia its neighbours within reach, largest distance first.
// Beside the rows it keeps two indexes that let a partner search skip most
// entries: where each distance starts, and which coarse angle cells occur near
// each distance.
struct NeighbourTable {
    Neighbour row[kMaxMinutiae][kMaxMinutiae];
    uint64_t near[kMaxMinutiae][kMaxMinutiae];  // cells a partner of the entry may occupy
    uint8_t len[kMaxMinutiae];                  // entries at the front of each row
    uint8_t atMost[kMaxMinutiae][kReach + 3];   // first place of a row with distance <= D
    uint64_t cellsNear[kMaxMinutiae][kReach + 3];  // cells of the entries within 2 of distance D
};

struct Correspondence {
    int i, j, s;
};

struct CorrespondenceList {
    Correspondence e[kMaxMinutiae];
    int k = 0;
};

// Distances and first-quadrant directions of every offset within reach, built
// by the compiler with the same arithmetic as IntSqrt and PointDirection; the
// neighbour tables need them about two thousand times per comparison.
struct ReachTables {
    uint8_t dist[kReach + 1][kReach + 1];      // 0: same point or out of reach
    uint8_t quadrant[kReach + 1][kReach + 1];  // table arctangent of dy / dx, dx > 0
    bool angleClose[719];                      // circular difference of a - b + 359 is <= 10
    bool gate[1023];                           // the same for a - b + 511 within 55 (directions up to 511)
    uint16_t sectorsP[360];                    // 22.5-degree sectors within 10 degrees of an angle
    uint8_t sectorsQ[360];                     // 90-degree sectors within 10 degrees of an angle
};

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
    for (int diff = -359; diff <= 359; ++diff) {
        const int a = diff < 0 ? -diff : diff;
        t.angleClose[diff + 359] = (a > 180 ? 360 - a : a) <= kAngleTolerance;
    }
    for (int diff = -511; diff <= 511; ++diff) {
        const int a = diff < 0 ? -diff : diff;
        t.gate[diff + 511] = (a > 180 ? 360 - a : a) <= kKindAngleGate;
    }
    for (int a = 0; a < 360; ++a) {
        const int lo = (a + 360 - kAngleTolerance) % 360, hi = (a + kAngleTolerance) % 360;
        t.sectorsP[a] = static_cast<uint16_t>((1u << (a * 16 / 360)) | (1u << (lo * 16 / 360)) | (1u << (hi * 16 / 360)));
        t.sectorsQ[a] = static_cast<uint8_t>((1u << (a / 90)) | (1u << (lo / 90)) | (1u << (hi / 90)));
    }
    return t;
}
constexpr ReachTables kReachTables = makeReachTables();

// PointDirection for an offset within reach; the arctangent is odd, so the
// first quadrant gives every sign.
inline int offsetDirection(int dx, int dy)
{
    if (dx == 0)
        return dy < 0 ? 270 : 90;
    const int mag = kReachTables.quadrant[dx < 0 ? -dx : dx][dy < 0 ? -dy : dy];
    const int a = (dx < 0) != (dy < 0) && dy != 0 ? -mag : mag;
    if (dx < 0)
        return a + 180;
    if (dy < 0)
        return a + 360;
    return a;
}

// a - b into 0..359 for a in 0..511 and b in 0..360.
inline int relativeAngle(int a, int b)
{
    int r = a - b;
    if (r < 0)
        r += 360;
    if (r >= 360)
        r -= 360;
    return r;
}

bool makeNeighbour(const MinutiaSet &s, int p, int q, Neighbour &out)
{
    const Minutia &a = s.m[p], &b = s.m[q];
    const int dx = b.x - a.x, dy = b.y - a.y;
    if (dx > kReach || dx < -kReach || dy > kReach || dy < -kReach)
        return false;
    const int d = kReachTables.dist[dx < 0 ? -dx : dx][dy < 0 ? -dy : dy];
    if (d == 0)
        return false;
    const int toQ = offsetDirection(dx, dy);
    const int back = toQ >= 180 ? toQ - 180 : toQ + 180;
    out.d = static_cast<uint8_t>(d);
    out.angleP = static_cast<int16_t>(relativeAngle(a.direction, toQ));
    out.angleQ = static_cast<int16_t>(relativeAngle(b.direction, back));
    out.kinds = static_cast<uint8_t>((a.kind == kBifurcation ? 1 : 0) | (b.kind == kBifurcation ? 2 : 0));
    return true;
}

// Coarse cell of an entry: its relative angles in sectors of 22.5 degrees (p)
// and 90 degrees (q); the two angles of neighbours are strongly correlated, so
// p gets the finer split.
inline uint64_t cellOf(const Neighbour &e)
{
    return uint64_t{1} << (4 * (e.angleP * 16 / 360) + e.angleQ / 90);
}

// Every cell holding an angle pair within 10 degrees of the entry's.
inline uint64_t nearCells(const Neighbour &e)
{
    const uint64_t q = kReachTables.sectorsQ[e.angleQ];
    uint64_t cells = 0;
    for (unsigned p = kReachTables.sectorsP[e.angleP], sector = 0; p; p >>= 1, ++sector)
        if (p & 1)
            cells |= q << (4 * sector);
    return cells;
}

inline bool sameKindClose(const Minutia &a, const Minutia &b)
{
    return a.kind == b.kind && kReachTables.gate[a.direction - b.direction + 511];
}

// Rows sorted by distance, largest first (equal distances in set order), so
// that the entries near a given distance form one run found by `atMost`.
void buildNeighbourTable(const MinutiaSet &s, NeighbourTable &t, bool withNear)
{
    // The entry of q seen from p mirrors that of p seen from q (the line back is
    // the line forth turned by 180 degrees), so each pair is measured once. Rows
    // still receive their neighbours in set order.
    Neighbour raw[kMaxMinutiae][kMaxMinutiae];
    int rawLen[kMaxMinutiae] = {};
    for (int p = 0; p < s.count; ++p)
        for (int q = p + 1; q < s.count; ++q) {
            Neighbour e;
            if (!makeNeighbour(s, p, q, e))
                continue;
            raw[p][rawLen[p]++] = e;
            raw[q][rawLen[q]++] = Neighbour{e.d, static_cast<uint8_t>(((e.kinds & 1) << 1) | (e.kinds >> 1)),
                                            e.angleQ, e.angleP};
        }
    for (int p = 0; p < s.count; ++p) {
        const int n = rawLen[p];
        int count[kReach + 1] = {};
        for (int k = 0; k < n; ++k)
            ++count[raw[p][k].d];
        // Stable counting sort by distance, largest first.
        int start[kReach + 1];
        int acc = 0;
        for (int d = kReach; d >= 1; --d) {
            start[d] = acc;
            acc += count[d];
        }
        uint64_t cellsAt[kReach + 7] = {};  // index d + 2, zero outside 1..65
        Neighbour *row = t.row[p];
        for (int k = 0; k < n; ++k) {
            const Neighbour &e = raw[p][k];
            const int at = start[e.d]++;
            row[at] = e;
            if (withNear)  // only entries of the second set look for partners
                t.near[p][at] = nearCells(e);
            cellsAt[e.d + 2] |= cellOf(e);
        }
        t.len[p] = static_cast<uint8_t>(n);
        int above = 0;  // entries with a distance greater than D
        for (int D = kReach + 2; D >= 0; --D) {
            if (D < kReach)
                above += count[D + 1];
            t.atMost[p][D] = static_cast<uint8_t>(above);
            t.cellsNear[p][D] = cellsAt[D] | cellsAt[D + 1] | cellsAt[D + 2] | cellsAt[D + 3] | cellsAt[D + 4];
        }
    }
}

inline bool anglesClose(const Neighbour &a, const Neighbour &b)
{
    return kReachTables.angleClose[a.angleP - b.angleP + 359] & kReachTables.angleClose[a.angleQ - b.angleQ + 359];
}

// Places of row p whose distance lies within the tolerance of d.
inline void window(const NeighbourTable &t, int p, int d, int &first, int &end)
{
    first = t.atMost[p][d + kDistTolerance];
    end = d > kDistTolerance ? t.atMost[p][d - kDistTolerance - 1] : t.len[p];
}

// Number of entries of B's row j that have a partner in A's row i: within 2 in
// distance and 10 degrees in both relative angles. Both rows are sorted, so the
// partners of an entry are one short run of A's row.
int localScore(const NeighbourTable &ta, int i, const NeighbourTable &tb, int j)
{
    const int n1 = ta.len[i], n2 = tb.len[j];
    if (n1 == 0 || n2 == 0)
        return 0;
    const Neighbour *r1 = ta.row[i];
    const Neighbour *r2 = tb.row[j];
    const uint64_t *cells = ta.cellsNear[i];
    int score = 0;
    for (int k = 0; k < n2; ++k) {
        const Neighbour &e = r2[k];
        if (!(cells[e.d] & tb.near[j][k]))
            continue;
        int p, end;
        window(ta, i, e.d, p, end);
        for (; p < end; ++p)
            if (anglesClose(r1[p], e)) {
                ++score;
                break;
            }
    }
    return score;
}

void findCorrespondences(const MinutiaSet &A, const MinutiaSet &B, const NeighbourTable &ta,
                         const NeighbourTable &tb, CorrespondenceList &list)
{
    list.k = 0;
    for (int i = 0; i < A.count; ++i) {
        int idx = -1;
        uint32_t candidates = 0;
        for (int j = 0; j < B.count; ++j)
            candidates |= uint32_t{sameKindClose(A.m[i], B.m[j])} << j;
        for (; candidates; candidates &= candidates - 1) {
            const int j = std::countr_zero(candidates);
            const int s = localScore(ta, i, tb, j);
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
    bool pairedA[kMaxMinutiae] = {}, pairedT[kMaxMinutiae] = {};
    int sum = 0, c = 0, h = 0;
    for (int e = 0; e < list.k; ++e) {
        const Correspondence &cr = list.e[e];
        const Minutia &a = A.m[cr.i], &t = T.m[cr.j];
        const int dx = a.x - t.x, dy = a.y - t.y;
        const int d = IntSqrt(dx * dx + dy * dy);
        const int ad = CircularDiff(a.direction, t.direction);
        if (ad < 13 && d < 7) {
            pairedA[cr.i] = pairedT[cr.j] = true;
            sum += pairWeight(d, ad) * cr.s;
            ++c;
            ++h;
        }
    }
    for (int i = 0; i < A.count && c <= 20; ++i) {
        if (pairedA[i])
            continue;
        const Minutia &a = A.m[i];
        for (int j = 0; j < T.count && c <= 20; ++j) {
            if (pairedT[j])
                continue;
            const Minutia &t = T.m[j];
            const int dx = a.x - t.x, dy = a.y - t.y;
            if (dx >= 7 || dx <= -7 || dy >= 7 || dy <= -7)
                continue;
            const int ad = CircularDiff(a.direction, t.direction);
            const int d = IntSqrt(dx * dx + dy * dy);
            if (ad < 13 && d < 7) {
                pairedT[j] = true;
                int w = pairWeight(d, ad);
                if (a.kind != t.kind)
                    w /= 2;
                sum += w;
                ++c;
            }
        }
    }
    const int score = ((sum / 20) * c / m) * h / list.k;
    return score > 100 ? 100 : score;
}

struct BoxMap {
    uint8_t cell[kGridHeight / 4][kGridWidth / 4];
};

// Marks the cells of the set's bounding box (grown by 4, clipped to the grid).
void markBox(const MinutiaSet &s, uint8_t bit, BoxMap &box)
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
    // A block may place every minutia beyond the grid; then x0 > x1 and nothing is marked.
    for (int cy = y0 / 4; cy <= y1 / 4; ++cy)
        for (int cx = x0 / 4; cx <= x1 / 4; ++cx)
            box.cell[cy][cx] |= bit;
}

int countInBox(const MinutiaSet &s, uint8_t bit, const BoxMap &box)
{
    int n = 0;
    for (int k = 0; k < s.count; ++k) {
        const int x = s.m[k].x, y = s.m[k].y;
        if (x >= 0 && x < kGridWidth && y >= 0 && y < kGridHeight && (box.cell[y / 4][x / 4] & bit))
            ++n;
    }
    return n;
}

int matchSets(const MinutiaSet &A, const MinutiaSet &B, const NeighbourTable &ta, const NeighbourTable &tb)
{
    BoxMap box{};
    markBox(A, 1, box);
    markBox(B, 2, box);
    CorrespondenceList list;
    findCorrespondences(A, B, ta, tb, list);
    if (list.k < 2)
        return 0;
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
        const int c1 = countInBox(T, 1, box);
        transformSet(A, ma.x, ma.y, -r, -tx, -ty, back);
        const int c2 = countInBox(back, 2, box);
        const int diff = c1 > c2 ? c1 - c2 : c2 - c1;
        const int m = (diff <= 10 && 3 * diff <= (c1 + c2) / 2) ? (c1 < c2 ? c1 : c2) : (c1 > c2 ? c1 : c2);
        if (m == 0)
            continue;
        const int score = pairScore(A, T, list, m);
        if (score > best)
            best = score;
        if (best >= 100)
            break;
    }
    return best;
}

// Cheap agreement of a template half with the live set: the next three
// minutiae of each half minutia against the live set's full table.
int preScore(const uint8_t *half, const MinutiaSet &L, const NeighbourTable &tl)
{
    MinutiaSet H;
    if (!DecodeBlock(half, H))
        return 0;
    if (L.count < 2)
        return 0;  // a single live minutia has no neighbours to compare
    Neighbour shortRow[kMaxMinutiae][3];
    uint64_t shortNear[kMaxMinutiae][3];
    for (int j = 0; j < H.count; ++j)
        for (int k = 0; k < 3; ++k) {
            Neighbour &e = shortRow[j][k];
            e = Neighbour{};
            const int q = (j + 1 + k) % H.count;
            if (q != j)
                makeNeighbour(H, j, q, e);
            shortNear[j][k] = e.d ? nearCells(e) : 0;
        }
    int total = 0;
    for (int i = 0; i < L.count; ++i) {
        const Neighbour *row = tl.row[i];
        uint32_t candidates = 0;
        for (int j = 0; j < H.count; ++j)
            candidates |= uint32_t{sameKindClose(L.m[i], H.m[j])} << j;
        for (; candidates; candidates &= candidates - 1) {
            const int j = std::countr_zero(candidates);
            for (int k = 0; k < 3; ++k) {
                const Neighbour &e = shortRow[j][k];
                if (e.d == 0 || !(tl.cellsNear[i][e.d] & shortNear[j][k]))
                    continue;
                int p, end;
                window(tl, i, e.d, p, end);
                for (; p < end; ++p)
                    if (row[p].kinds == e.kinds && anglesClose(row[p], e)) {
                        ++total;
                        break;
                    }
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
    return offsetDirection(dx, dy);
}

int MatchScore(const uint8_t *first, const uint8_t *second)
{
    MinutiaSet A, B;
    if (!DecodeBlock(first, A) || !DecodeBlock(second, B))
        return 0;
    NeighbourTable ta, tb;
    buildNeighbourTable(A, ta, false);
    buildNeighbourTable(B, tb, true);
    return matchSets(A, B, ta, tb);
}

namespace {
// Scores the template halves that the matcher compares; stops at `stopAt`.
int templateScore(const uint8_t *templ, const uint8_t *live, int stopAt)
{
    MinutiaSet L;
    if (!DecodeBlock(live, L))
        return 0;
    NeighbourTable tl;
    buildNeighbourTable(L, tl, true);
    const int p0 = preScore(templ, L, tl);
    const int p1 = preScore(templ + kBlockSize, L, tl);
    // The half that agrees better on local structure is aligned; both when neither agrees.
    int halves[2];
    int n = 0;
    if (p0 > 0 || p1 > 0)
        halves[n++] = p1 > p0 ? 1 : 0;
    else {
        halves[n++] = 0;
        halves[n++] = 1;
    }
    int best = 0;
    for (int h = 0; h < n; ++h) {
        MinutiaSet A;
        if (!DecodeBlock(templ + halves[h] * kBlockSize, A))
            continue;
        NeighbourTable ta;
        buildNeighbourTable(A, ta, false);
        const int v = matchSets(A, L, ta, tl);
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
