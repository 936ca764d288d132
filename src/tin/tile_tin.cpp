#include "tin/tile_tin.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolven::tin::detail {
namespace {

__extension__ typedef __int128 Wide;

constexpr double kNudge = 1.0 / (1 << 30);
// Rounded down and up, without branches.
inline std::int64_t Floor(double v) {
  const auto t = static_cast<std::int64_t>(v);
  return t - (v < static_cast<double>(t));
}
inline std::int64_t Ceil(double v) {
  const auto t = static_cast<std::int64_t>(v);
  return t + (v > static_cast<double>(t));
}

inline int Next(int e) { return e % 3 == 2 ? e - 2 : e + 1; }
inline int Prev(int e) { return e % 3 == 0 ? e + 2 : e - 1; }

// Whether a cell (the square right of and below point (x, y)) is part of the surface.
inline bool CellValid(const HeightView& g, int x, int y) {
  return g.Valid(y, x) && g.Valid(y, x + 1) && g.Valid(y + 1, x) && g.Valid(y + 1, x + 1);
}

// The largest |zb + a * x - row[x]| for x in [lo, hi], four at a time.
inline double RowMax(const float* row, std::int64_t lo, std::int64_t hi, double zb, double a) {
  double m0 = 0.0, m1 = 0.0, m2 = 0.0, m3 = 0.0;
  std::int64_t x = lo;
  for (; x + 3 <= hi; x += 4) {
    const double d0 = std::fabs(zb + a * static_cast<double>(x) - row[x]);
    const double d1 = std::fabs(zb + a * static_cast<double>(x + 1) - row[x + 1]);
    const double d2 = std::fabs(zb + a * static_cast<double>(x + 2) - row[x + 2]);
    const double d3 = std::fabs(zb + a * static_cast<double>(x + 3) - row[x + 3]);
    m0 = d0 > m0 ? d0 : m0;
    m1 = d1 > m1 ? d1 : m1;
    m2 = d2 > m2 ? d2 : m2;
    m3 = d3 > m3 ? d3 : m3;
  }
  for (; x <= hi; ++x) {
    const double d = std::fabs(zb + a * static_cast<double>(x) - row[x]);
    m0 = d > m0 ? d : m0;
  }
  return std::max(std::max(m0, m1), std::max(m2, m3));
}

// The triangulation of one tile: flat arrays of triangles, three half-edges each (edge k of
// triangle t runs from its vertex k to vertex k + 1), with the half-edge opposite each one.
class Triangulation {
 public:
  Triangulation(const TileInput& tile, const Options& options, Workspace& workspace)
      : g_(tile.grid),
        w_(tile.grid.columns),
        h_(tile.grid.rows),
        thr_(std::max(options.max_error, kExact)),
        options_(options),
        tile_(tile),
        inner_(tile.border_candidates ? 0 : 1),
        narrow_(std::max(tile.grid.columns, tile.grid.rows) <= (1 << 14)),
        vx_(workspace.vx),
        vy_(workspace.vy),
        he_(workspace.he),
        info_(workspace.info),
        heap_(workspace.heap),
        touched_(workspace.touched),
        legal_(workspace.legal) {
    for (auto* v : {&vx_, &vy_, &touched_, &legal_}) v->clear();
    he_.clear();
    info_.clear();
    heap_.clear();
  }

  Result Run();

 private:
  int AddVertex(int x, int y) {
    vx_.push_back(x);
    vy_.push_back(y);
    return static_cast<int>(vx_.size()) - 1;
  }
  int NewTriangle() {
    const int t = static_cast<int>(info_.size());
    he_.insert(he_.end(), 3, HalfEdge{});
    info_.push_back(TriangleInfo{});
    return t;
  }
  void SetTriangle(int t, int a, int b, int c) {
    he_[3 * t].v = a;
    he_[3 * t + 1].v = b;
    he_[3 * t + 2].v = c;
  }
  // Makes half-edges e and o opposite each other (o may be -1: the tile's border), e taking the
  // never-flipped flag f.
  void Link(int e, int o, std::uint8_t f) {
    he_[e].opp = o;
    he_[e].fixed = f;
    if (o >= 0) he_[o].opp = e;
  }
  std::int64_t Orient(int a, int b, std::int64_t x, std::int64_t y) const {
    return (std::int64_t{vx_[b]} - vx_[a]) * (y - vy_[a]) -
           (std::int64_t{vy_[b]} - vy_[a]) * (x - vx_[a]);
  }
  // Whether d lies inside the circle through a, b, c (turning positively), exactly: in 64 bits
  // while the tile's sides are at most 2^14 points (every term below 2^59), else in 128.
  bool InCircle(int a, int b, int c, int d) const {
    const std::int64_t adx = vx_[a] - vx_[d], ady = vy_[a] - vy_[d];
    const std::int64_t bdx = vx_[b] - vx_[d], bdy = vy_[b] - vy_[d];
    const std::int64_t cdx = vx_[c] - vx_[d], cdy = vy_[c] - vy_[d];
    const std::int64_t ad = adx * adx + ady * ady;
    const std::int64_t bd = bdx * bdx + bdy * bdy;
    const std::int64_t cd = cdx * cdx + cdy * cdy;
    if (narrow_) {
      return ad * (bdx * cdy - cdx * bdy) + bd * (cdx * ady - adx * cdy) +
                 cd * (adx * bdy - bdx * ady) >
             0;
    }
    return Wide{ad} * (bdx * cdy - cdx * bdy) + Wide{bd} * (cdx * ady - adx * cdy) +
               Wide{cd} * (adx * bdy - bdx * ady) >
           0;
  }
  void Touch(int t) {
    if (info_[t].stamp != epoch_) {
      info_[t].stamp = epoch_;
      touched_.push_back(t);
    }
  }

  int Locate(int x, int y, int t) const;
  void Insert(int x, int y, int t);
  void SplitInThree(int t, int p);
  void SplitEdge(int e, int p);
  void Legalise();
  void Scan(int t);

  // The heap of triangles by their worst error, largest first; each entry carries its key.
  void HeapPlace(int i, HeapEntry entry) {
    heap_[i] = entry;
    info_[entry.t].hpos = i;
  }
  void HeapUp(int i) {
    const HeapEntry entry = heap_[i];
    while (i > 0) {
      const int parent = (i - 1) / 2;
      if (!(entry.key > heap_[parent].key)) break;
      HeapPlace(i, heap_[parent]);
      i = parent;
    }
    HeapPlace(i, entry);
  }
  void HeapDown(int i) {
    const int n = static_cast<int>(heap_.size());
    const HeapEntry entry = heap_[i];
    for (;;) {
      const int l = 2 * i + 1;
      if (l >= n) break;
      int child = l;
      if (l + 1 < n && heap_[l + 1].key > heap_[l].key) child = l + 1;
      if (!(heap_[child].key > entry.key)) break;
      HeapPlace(i, heap_[child]);
      i = child;
    }
    HeapPlace(i, entry);
  }
  void HeapRemove(int t) {
    const int i = info_[t].hpos;
    if (i < 0) return;
    info_[t].hpos = -1;
    const HeapEntry last = heap_.back();
    heap_.pop_back();
    if (i == static_cast<int>(heap_.size())) return;
    HeapPlace(i, last);
    HeapDown(i);
    HeapUp(info_[last.t].hpos);
  }
  // After a scan: in the heap while its worst point is beyond the bound, at its new place.
  void HeapUpdate(int t) {
    const int i = info_[t].hpos;
    if (info_[t].cand < 0) {
      HeapRemove(t);
    } else if (i < 0) {
      info_[t].hpos = static_cast<int>(heap_.size());
      heap_.push_back({info_[t].err, t});
      HeapUp(info_[t].hpos);
    } else {
      const double old = heap_[i].key;
      heap_[i].key = info_[t].err;
      if (info_[t].err > old) {
        HeapUp(i);
      } else {
        HeapDown(i);
      }
    }
  }

  const HeightView g_;
  const int w_;
  const int h_;
  const double thr_;
  const Options options_;
  const TileInput tile_;
  const int inner_;  // 1: the points on the tile's border are never candidates
  const bool narrow_;

  std::vector<std::int32_t>& vx_;
  std::vector<std::int32_t>& vy_;
  std::vector<HalfEdge>& he_;
  std::vector<TriangleInfo>& info_;
  std::vector<HeapEntry>& heap_;  // triangles whose worst point is beyond the bound
  std::vector<std::int32_t>& touched_;
  std::vector<std::int32_t>& legal_;  // half-edges to check, each opposite the new point
  std::uint32_t epoch_ = 1;
  bool scanning_ = false;
};

int Triangulation::Locate(int x, int y, int t) const {
  auto outside_edge = [&](int u) {
    for (int k = 0; k < 3; ++k) {
      const int e = 3 * u + k;
      if (Orient(he_[e].v, he_[Next(e)].v, x, y) < 0) return e;
    }
    return -1;
  };
  // A walk towards the point: on a Delaunay triangulation it always arrives, in far fewer steps
  // than there are triangles; should it ever go round, every triangle is tried.
  const int n = static_cast<int>(info_.size());
  for (int steps = 0; steps <= n; ++steps) {
    const int e = outside_edge(t);
    if (e < 0) return t;
    t = he_[e].opp / 3;
  }
  for (int u = 0; u < n; ++u) {
    if (outside_edge(u) < 0) return u;
  }
  assert(false);
  return 0;
}

void Triangulation::Insert(int x, int y, int t) {
  const int p = AddVertex(x, y);
  int on_edge = -1;
  for (int k = 0; k < 3; ++k) {
    const int e = 3 * t + k;
    const std::int64_t o = Orient(he_[e].v, he_[Next(e)].v, x, y);
    assert(o >= 0);
    if (o == 0) on_edge = e;
  }
  if (on_edge >= 0) {
    SplitEdge(on_edge, p);
  } else {
    SplitInThree(t, p);
  }
  Legalise();
}

void Triangulation::SplitInThree(int t, int p) {
  const int a = he_[3 * t].v, b = he_[3 * t + 1].v, c = he_[3 * t + 2].v;
  const int ha = he_[3 * t].opp, hb = he_[3 * t + 1].opp, hc = he_[3 * t + 2].opp;
  const std::uint8_t fa = he_[3 * t].fixed, fb = he_[3 * t + 1].fixed, fc = he_[3 * t + 2].fixed;
  const int t1 = NewTriangle();
  const int t2 = NewTriangle();
  info_[t1].out = info_[t2].out = info_[t].out;
  SetTriangle(t, a, b, p);
  SetTriangle(t1, b, c, p);
  SetTriangle(t2, c, a, p);
  Link(3 * t, ha, fa);
  Link(3 * t1, hb, fb);
  Link(3 * t2, hc, fc);
  Link(3 * t + 1, 3 * t1 + 2, 0);
  Link(3 * t1 + 2, 3 * t + 1, 0);
  Link(3 * t1 + 1, 3 * t2 + 2, 0);
  Link(3 * t2 + 2, 3 * t1 + 1, 0);
  Link(3 * t2 + 1, 3 * t + 2, 0);
  Link(3 * t + 2, 3 * t2 + 1, 0);
  if (scanning_) {
    Touch(t);
    Touch(t1);
    Touch(t2);
  }
  legal_.push_back(3 * t);
  legal_.push_back(3 * t1);
  legal_.push_back(3 * t2);
}

void Triangulation::SplitEdge(int e, int p) {
  const int t = e / 3;
  const int a = he_[e].v, b = he_[Next(e)].v, c = he_[Prev(e)].v;
  const int hbc = he_[Next(e)].opp, hca = he_[Prev(e)].opp;
  const std::uint8_t fbc = he_[Next(e)].fixed, fca = he_[Prev(e)].fixed, fe = he_[e].fixed;
  const int o = he_[e].opp;
  const int t1 = NewTriangle();
  info_[t1].out = info_[t].out;
  SetTriangle(t, a, p, c);
  SetTriangle(t1, p, b, c);
  Link(3 * t + 2, hca, fca);
  Link(3 * t1 + 1, hbc, fbc);
  Link(3 * t + 1, 3 * t1 + 2, 0);
  Link(3 * t1 + 2, 3 * t + 1, 0);
  legal_.push_back(3 * t + 2);
  legal_.push_back(3 * t1 + 1);
  if (scanning_) {
    Touch(t);
    Touch(t1);
  }
  if (o < 0) {
    he_[3 * t].opp = he_[3 * t1].opp = -1;
    he_[3 * t].fixed = he_[3 * t1].fixed = fe;
    return;
  }
  const int u = o / 3;
  const int d = he_[Prev(o)].v;
  const int had = he_[Next(o)].opp, hdb = he_[Prev(o)].opp;
  const std::uint8_t fad = he_[Next(o)].fixed, fdb = he_[Prev(o)].fixed;
  const int u1 = NewTriangle();
  info_[u1].out = info_[u].out;
  SetTriangle(u, b, p, d);
  SetTriangle(u1, p, a, d);
  Link(3 * u + 2, hdb, fdb);
  Link(3 * u1 + 1, had, fad);
  Link(3 * u + 1, 3 * u1 + 2, 0);
  Link(3 * u1 + 2, 3 * u + 1, 0);
  Link(3 * t, 3 * u1, fe);
  he_[3 * u1].fixed = fe;
  Link(3 * t1, 3 * u, fe);
  he_[3 * u].fixed = fe;
  legal_.push_back(3 * u + 2);
  legal_.push_back(3 * u1 + 1);
  if (scanning_) {
    Touch(u);
    Touch(u1);
  }
}

void Triangulation::Legalise() {
  while (!legal_.empty()) {
    const int e = legal_.back();
    legal_.pop_back();
    const int o = he_[e].opp;
    if (o < 0 || he_[e].fixed) continue;
    const int t = e / 3, u = o / 3;
    const int e1 = Next(e), e2 = Prev(e), o1 = Next(o), o2 = Prev(o);
    const int a = he_[e].v, b = he_[e1].v, p = he_[e2].v, d = he_[o2].v;
    if (!InCircle(a, b, p, d)) continue;
    const int he1 = he_[e1].opp, he2 = he_[e2].opp, ho1 = he_[o1].opp, ho2 = he_[o2].opp;
    const std::uint8_t fe1 = he_[e1].fixed, fe2 = he_[e2].fixed, fo1 = he_[o1].fixed,
                       fo2 = he_[o2].fixed;
    // The diagonal a-b becomes p-d: t = (p, a, d), u = (d, b, p).
    SetTriangle(t, p, a, d);
    SetTriangle(u, d, b, p);
    Link(3 * t, he2, fe2);
    Link(3 * t + 1, ho1, fo1);
    Link(3 * u, ho2, fo2);
    Link(3 * u + 1, he1, fe1);
    Link(3 * t + 2, 3 * u + 2, 0);
    Link(3 * u + 2, 3 * t + 2, 0);
    if (scanning_) {
      Touch(t);
      Touch(u);
    }
    legal_.push_back(3 * t + 1);
    legal_.push_back(3 * u);
  }
}

void Triangulation::Scan(int t) {
  const int a = he_[3 * t].v, b = he_[3 * t + 1].v, c = he_[3 * t + 2].v;
  const std::int64_t x0 = vx_[a], y0 = vy_[a], x1 = vx_[b], y1 = vy_[b], x2 = vx_[c], y2 = vy_[c];
  const double z0 = g_.Height(static_cast<int>(y0), static_cast<int>(x0));
  const double dz1 = g_.Height(static_cast<int>(y1), static_cast<int>(x1)) - z0;
  const double dz2 = g_.Height(static_cast<int>(y2), static_cast<int>(x2)) - z0;
  const double det = static_cast<double>((x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0));
  const double pa = (dz1 * static_cast<double>(y2 - y0) - dz2 * static_cast<double>(y1 - y0)) / det;
  const double pb = (dz2 * static_cast<double>(x1 - x0) - dz1 * static_cast<double>(x2 - x0)) / det;
  // Each edge that is not level bounds the rows: the points where ca * x + r >= 0, r growing by
  // cy a row, lie to one side of it (a level edge is the first or last row).
  struct Bound {
    std::int64_t ca, r, cy;
    double inverse;  // 1 / ca, for a first guess without dividing
  };
  Bound lower[2], upper[2];
  int n_lower = 0, n_upper = 0;
  const std::int64_t miny = std::max<std::int64_t>(std::min({y0, y1, y2}), inner_);
  const std::int64_t maxy = std::min<std::int64_t>(std::max({y0, y1, y2}), h_ - 1 - inner_);
  {
    const std::int64_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    for (int k = 0; k < 3; ++k) {
      const int n = k == 2 ? 0 : k + 1;
      const std::int64_t ex = xs[n] - xs[k], ey = ys[n] - ys[k];
      if (ey == 0) continue;
      const Bound b{-ey, -ex * ys[k] + ey * xs[k] + ex * miny, ex, 1.0 / static_cast<double>(-ey)};
      if (ey < 0) {
        lower[n_lower++] = b;
      } else {
        upper[n_upper++] = b;
      }
    }
  }
  const std::int64_t minx = std::max<std::int64_t>(std::min({x0, x1, x2}), inner_);
  const std::int64_t maxx = std::min<std::int64_t>(std::max({x0, x1, x2}), w_ - 1 - inner_);
  double best = -1.0, best_zb = 0.0;
  std::int64_t best_y = -1, best_lo = 0, best_hi = -1;
  for (std::int64_t y = miny; y <= maxy; ++y) {
    std::int64_t lo = minx, hi = maxx;
    // -r / ca is a fraction with denominator ca, so at least 1 / |ca| from any other whole
    // number than its own; its product with the inverse is off by far less than the nudge, and
    // the nudge by far less than 1 / |ca| (sides below a million points).
    for (int i = 0; i < n_lower; ++i) {
      Bound& b = lower[i];
      lo = std::max(lo, Ceil(static_cast<double>(-b.r) * b.inverse - kNudge));
      b.r += b.cy;
    }
    for (int i = 0; i < n_upper; ++i) {
      Bound& b = upper[i];
      hi = std::min(hi, Floor(static_cast<double>(-b.r) * b.inverse + kNudge));
      b.r += b.cy;
    }
    if (lo > hi) continue;
    const float* row = g_.heights + y * g_.stride;
    const double zb = z0 - pa * static_cast<double>(x0) + pb * static_cast<double>(y - y0);
    const double m = RowMax(row, lo, hi, zb, pa);
    if (m > best) {
      best = m;
      best_y = y;
      best_lo = lo;
      best_hi = hi;
      best_zb = zb;
    }
  }
  // The worst point: the first in the worst row whose error is the row's largest.
  int cand = -1;
  if (best_y >= 0) {
    const float* row = g_.heights + best_y * g_.stride;
    for (std::int64_t x = best_lo; x <= best_hi; ++x) {
      if (std::fabs(best_zb + pa * static_cast<double>(x) - row[x]) == best) {
        cand = static_cast<int>(best_y * w_ + x);
        break;
      }
    }
  }
  info_[t].err = std::max(best, 0.0);
  info_[t].cand = best > thr_ ? cand : -1;
}

Result Triangulation::Run() {
  Result result;
  if (w_ < 2 || h_ < 2) return result;

  // Which cells are part of the surface, when some point has no data.
  bool holes = false;
  for (int y = 0; y < h_ && !holes; ++y) {
    for (int x = 0; x < w_; ++x) {
      if (!g_.Valid(y, x)) {
        holes = true;
        break;
      }
    }
  }
  std::vector<std::uint8_t> cells;
  const int cw = w_ - 1;
  if (holes) {
    cells.resize(static_cast<std::size_t>(cw) * (h_ - 1));
    for (int y = 0; y + 1 < h_; ++y) {
      for (int x = 0; x < cw; ++x)
        cells[static_cast<std::size_t>(y) * cw + x] = CellValid(g_, x, y);
    }
  }
  auto cell = [&](int x, int y) { return cells[static_cast<std::size_t>(y) * cw + x]; };

  // The points every triangulation of the tile must have: the corners, the points kept on the
  // sides and the outline's points inside the tile.
  const std::size_t n_points = static_cast<std::size_t>(w_) * h_;
  vx_.reserve(std::min<std::size_t>(n_points, 1 << 16));
  vy_.reserve(vx_.capacity());
  const int v0 = AddVertex(0, 0), v1 = AddVertex(w_ - 1, 0), v2 = AddVertex(w_ - 1, h_ - 1),
            v3 = AddVertex(0, h_ - 1);
  const int t0 = NewTriangle(), t1 = NewTriangle();
  SetTriangle(t0, v0, v1, v2);
  SetTriangle(t1, v0, v2, v3);
  Link(2, 3, 0);
  Link(3, 2, 0);

  std::vector<std::int64_t> forced;
  auto add_side = [&](const std::vector<int>* kept, bool horizontal, int fixed_at) {
    if (kept == nullptr) return;
    const int last = (horizontal ? w_ : h_) - 1;
    for (int i : *kept) {
      if (i <= 0 || i >= last) continue;
      const int x = horizontal ? i : fixed_at, y = horizontal ? fixed_at : i;
      forced.push_back(std::int64_t{y} * w_ + x);
    }
  };
  add_side(tile_.top, true, 0);
  add_side(tile_.bottom, true, h_ - 1);
  add_side(tile_.left, false, 0);
  add_side(tile_.right, false, w_ - 1);
  if (holes) {
    for (int y = 1; y + 1 < h_; ++y) {
      for (int x = 1; x + 1 < w_; ++x) {
        const int sum = cell(x - 1, y - 1) + cell(x, y - 1) + cell(x - 1, y) + cell(x, y);
        if (sum != 0 && sum != 4) forced.push_back(std::int64_t{y} * w_ + x);
      }
    }
  }
  std::sort(forced.begin(), forced.end());
  forced.erase(std::unique(forced.begin(), forced.end()), forced.end());
  int at = 0;
  for (std::size_t i = 0; i < forced.size(); ++i) {
    if ((i & 4095) == 4095 && options_.cancel != nullptr &&
        options_.cancel->load(std::memory_order_relaxed)) {
      result.status = Status::kCancelled;
      return result;
    }
    const int x = static_cast<int>(forced[i] % w_), y = static_cast<int>(forced[i] / w_);
    at = Locate(x, y, at);
    Insert(x, y, at);
    at = static_cast<int>(info_.size()) - 1;
  }

  // The outline's grid edges are now edges of the triangulation: the smallest circle through the
  // ends of a grid edge holds no other grid point, so with both ends present the edge belongs to
  // every Delaunay triangulation. From here on they are never flipped, and the triangles they
  // enclose without data are left out.
  const int n_tri = static_cast<int>(info_.size());
  if (holes) {
    for (int e = 0; e < 3 * n_tri; ++e) {
      if (he_[e].opp < 0) continue;
      const int a = he_[e].v, b = he_[Next(e)].v;
      const int dx = vx_[b] - vx_[a], dy = vy_[b] - vy_[a];
      if (std::abs(dx) + std::abs(dy) != 1) continue;
      const int x = std::min(vx_[a], vx_[b]), y = std::min(vy_[a], vy_[b]);
      const bool differ = dy == 0 ? cell(x, y - 1) != cell(x, y) : cell(x - 1, y) != cell(x, y);
      if (differ) he_[e].fixed = 1;
    }
#ifndef NDEBUG
    // Every grid edge of the outline inside the tile is an edge of the triangulation.
    std::size_t outline = 0, found = 0;
    for (int y = 0; y + 1 < h_; ++y) {
      for (int x = 0; x + 1 < w_; ++x) {
        if (y > 0) outline += cell(x, y - 1) != cell(x, y);
        if (x > 0) outline += cell(x - 1, y) != cell(x, y);
      }
    }
    for (const HalfEdge& e : he_) found += e.fixed;
    assert(found == 2 * outline);
#endif
    for (int t = 0; t < n_tri; ++t) {
      const int a = he_[3 * t].v, b = he_[3 * t + 1].v, c = he_[3 * t + 2].v;
      const int sx = vx_[a] + vx_[b] + vx_[c], sy = vy_[a] + vy_[b] + vy_[c];
      info_[t].out = cell(sx / 3, sy / 3) ? 0 : 1;
    }
  }
  std::size_t triangles = 0;
  for (int t = 0; t < n_tri; ++t) triangles += info_[t].out == 0;
  std::size_t points = 0;
  {
    std::vector<std::uint8_t> used(vx_.size(), 0);
    for (int t = 0; t < n_tri; ++t) {
      if (info_[t].out) continue;
      for (int k = 0; k < 3; ++k) used[he_[3 * t + k].v] = 1;
    }
    for (std::uint8_t u : used) points += u;
  }
  if (options_.max_triangles != 0 && options_.max_triangles < triangles) {
    result.status = Status::kTrianglesBudgetTooSmall;
    result.smallest_budget = triangles;
    result.message = "the outline of the surface needs at least " + std::to_string(triangles) +
                     " triangles; the budget is " + std::to_string(options_.max_triangles);
    return result;
  }
  if (options_.max_points != 0 && options_.max_points < points) {
    result.status = Status::kPointsBudgetTooSmall;
    result.smallest_budget = points;
    result.message = "the outline of the surface needs at least " + std::to_string(points) +
                     " points; the budget is " + std::to_string(options_.max_points);
    return result;
  }

  // Greedy insertion of the worst point.
  scanning_ = true;
  for (int t = 0; t < n_tri; ++t) {
    if (info_[t].out) continue;
    Scan(t);
    if (info_[t].cand >= 0) {
      info_[t].hpos = static_cast<int>(heap_.size());
      heap_.push_back({info_[t].err, t});
    }
  }
  for (int i = static_cast<int>(heap_.size()) / 2 - 1; i >= 0; --i) HeapDown(i);
  while (!heap_.empty()) {
    const int t = heap_[0].t;
    const int p = info_[t].cand;
    const int x = p % w_, y = p / w_;
    // A point on the tile's border splits one triangle in two, any other adds two.
    const std::size_t added = x == 0 || y == 0 || x == w_ - 1 || y == h_ - 1 ? 1 : 2;
    if (options_.max_triangles != 0 && triangles + added > options_.max_triangles) break;
    if (options_.max_points != 0 && points + 1 > options_.max_points) break;
    // Asked at every insertion: early ones on a large grid scan millions of points each.
    if (options_.cancel != nullptr && options_.cancel->load(std::memory_order_relaxed)) {
      result.status = Status::kCancelled;
      return result;
    }
    HeapRemove(t);
    ++epoch_;
    touched_.clear();
    Insert(x, y, t);
    triangles += added;
    points += 1;
    for (int u : touched_) {
      Scan(u);
      HeapUpdate(u);
    }
  }

  // The triangles of the surface, turned counter-clockwise seen from above.
  Mesh& mesh = result.mesh;
  std::vector<std::int32_t> index(vx_.size(), -1);
  mesh.triangles.reserve(triangles);
  const int n_final = static_cast<int>(info_.size());
  for (int t = 0; t < n_final; ++t) {
    if (info_[t].out) continue;
    mesh.max_error = std::max(mesh.max_error, info_[t].err);
    std::array<std::uint32_t, 3> tri;
    for (int k = 0; k < 3; ++k) {
      const int v = he_[3 * t + k].v;
      if (index[v] < 0) {
        index[v] = static_cast<std::int32_t>(mesh.vertices.size());
        mesh.vertices.push_back(Vertex{vx_[v], vy_[v], g_.Height(vy_[v], vx_[v])});
      }
      tri[k] = static_cast<std::uint32_t>(index[v]);
    }
    mesh.triangles.push_back({tri[0], tri[2], tri[1]});
  }
  // The points of the surface (corners of its cells) that are not vertices.
  std::size_t surface_points = n_points;
  if (holes) {
    surface_points = 0;
    for (int y = 0; y < h_; ++y) {
      for (int x = 0; x < w_; ++x) {
        const bool up = y > 0, down = y + 1 < h_, left = x > 0, right = x + 1 < w_;
        surface_points += (up && left && cell(x - 1, y - 1)) || (up && right && cell(x, y - 1)) ||
                          (down && left && cell(x - 1, y)) || (down && right && cell(x, y));
      }
    }
  }
  mesh.points_left_out = surface_points - mesh.vertices.size();
  return result;
}

}  // namespace

Side SimplifySide(const HeightView& grid, int row0, int column0, int row1, int column1,
                  double max_error) {
  Side side;
  const bool horizontal = row0 == row1;
  const int n = horizontal ? column1 - column0 + 1 : row1 - row0 + 1;
  if (n <= 0) return side;
  if (n == 1) {
    side.kept.push_back(0);
    return side;
  }
  auto row_of = [&](int i) { return horizontal ? row0 : row0 + i; };
  auto column_of = [&](int i) { return horizontal ? column0 + i : column0; };
  // 0: not of the surface, 1: of the surface, 2: no cell (outside the grid).
  auto cell = [&](int row, int column) -> int {
    if (row < 0 || column < 0 || row >= grid.rows - 1 || column >= grid.columns - 1) return 2;
    return CellValid(grid, column, row) ? 1 : 0;
  };
  // The cells on either side of the grid edge from point i to point i + 1.
  std::vector<std::uint8_t> side_a(n - 1), side_b(n - 1);
  for (int i = 0; i + 1 < n; ++i) {
    if (horizontal) {
      side_a[i] = static_cast<std::uint8_t>(cell(row0 - 1, column0 + i));
      side_b[i] = static_cast<std::uint8_t>(cell(row0, column0 + i));
    } else {
      side_a[i] = static_cast<std::uint8_t>(cell(row0 + i, column0 - 1));
      side_b[i] = static_cast<std::uint8_t>(cell(row0 + i, column0));
    }
  }
  std::vector<int> forced{0};
  for (int i = 1; i + 1 < n; ++i) {
    bool any_in = false, any_out = false;
    for (std::uint8_t s : {side_a[i - 1], side_b[i - 1], side_a[i], side_b[i]}) {
      any_in |= s == 1;
      any_out |= s == 0;
    }
    if (any_in && any_out) forced.push_back(i);
  }
  forced.push_back(n - 1);

  const double thr = std::max(max_error, kExact);
  auto z = [&](int i) { return static_cast<double>(grid.Height(row_of(i), column_of(i))); };
  std::vector<std::pair<int, int>> stack;
  for (std::size_t f = 0; f + 1 < forced.size(); ++f) {
    side.kept.push_back(forced[f]);
    const int i0 = forced[f], i1 = forced[f + 1];
    if (i1 - i0 < 2) continue;
    // Between two kept points the cells are all of the surface or all not.
    if (side_a[i0] != 1 && side_b[i0] != 1) continue;
    const std::size_t first = side.kept.size();
    stack.assign(1, {i0, i1});
    while (!stack.empty()) {
      const auto [i, j] = stack.back();
      stack.pop_back();
      const double zi = z(i), zj = z(j);
      double worst = -1.0;
      int at = -1;
      for (int k = i + 1; k < j; ++k) {
        const double line =
            zi + (zj - zi) * static_cast<double>(k - i) / static_cast<double>(j - i);
        const double d = std::fabs(line - z(k));
        if (d > worst) {
          worst = d;
          at = k;
        }
      }
      if (at < 0) continue;
      if (worst > thr) {
        side.kept.push_back(at);
        stack.push_back({i, at});
        stack.push_back({at, j});
      } else {
        side.max_error = std::max(side.max_error, worst);
      }
    }
    std::sort(side.kept.begin() + static_cast<std::ptrdiff_t>(first), side.kept.end());
  }
  side.kept.push_back(n - 1);
  return side;
}

Result SimplifyTile(const TileInput& tile, const Options& options, Workspace* workspace) {
  Workspace own;
  Triangulation triangulation(tile, options, workspace != nullptr ? *workspace : own);
  return triangulation.Run();
}

}  // namespace tolven::tin::detail
