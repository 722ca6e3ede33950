/*
 * Generates the navigation levels: seeded city positions, their exact shortest round trip and the
 * plist bytes for each level, plus a map picture per stage and film frames of the first level's
 * tour. navigationLevel builds a stage-specific layout, solves it with shortestTour and retries
 * with a new seed until the optimum is safe to compare in whole pixels. writeNavigationLevel and
 * navigationLevelName turn a level into a named file. navigationMap paints a stage's backdrop;
 * paintNavigationFilm draws frames over a scaled copy of the stage 0 map. Every random choice
 * comes from Lcg, so output depends only on stage and level.
 */
#include "NavigationLevels.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "Raster.h"

namespace bundle {

namespace {

// A small deterministic generator, so the bundle is the same on every build.
class Lcg {
  public:
    // The seed is scrambled by a multiply so neighbouring seeds do not start from neighbouring
    // states.
    explicit Lcg(std::uint32_t seed) : m_state(seed * 2654435761u + 12345u) {}
    float uniform() {  // [0, 1)
        // One 32-bit linear congruential step, wrapping modulo 2^32; the top 24 bits over 2^24 fit
        // a float exactly, so the result is at most 1 - 2^-24.
        m_state = m_state * 1664525u + 1013904223u;
        return float(m_state >> 8) / float(1u << 24);
    }
    float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

  private:
    std::uint32_t m_state;
};

// The area cities may use: inside the part of the map the centred overview shows, with room
// for the signs drawn above the dots, right of the menu tab's strip (screen x < 50 at the
// overview).
constexpr float kMinX = 160, kMaxX = 870, kMinY = 110, kMaxY = 560;
// The undo button's corner (top right): cities there are moved below it.
constexpr float kUndoLeft = 770, kUndoBottom = 180;

// Stage 1 level 5 gives 8 + 2 = 10 cities; stage 2 level 9 gives 15.
int cityCount(int stage, int level) {
    // Stage 0: 4..8, stage 1: 8..12, stage 2: 12..15 cities.
    return stage == 0 ? 4 + level / 2 : stage == 1 ? 8 + level / 2 : 12 + level / 3;
}

// An empty list accepts any point.
bool farFromAll(const std::vector<CityPoint>& cities, CityPoint p, float gap) {
    for (const CityPoint& c : cities) {
        if (std::hypot(c.x - p.x, c.y - p.y) < gap) {
            return false;
        }
    }
    return true;
}

CityPoint clampedRound(float x, float y) {
    x = std::clamp(x, kMinX, kMaxX);
    y = std::clamp(y, kMinY, kMaxY);
    // A point in the undo corner keeps its x and drops to y 180: (800, 130) becomes (800, 180);
    // rounding makes every city a whole pixel.
    if (x > kUndoLeft && y < kUndoBottom) {
        y = kUndoBottom;
    }
    return {std::round(x), std::round(y)};
}

// Stage 0: cities scattered over the whole map.
std::vector<CityPoint> scattered(Lcg& rng, int n) {
    std::vector<CityPoint> cities;
    // Draws points until n of them are at least 150 apart; rejected points are dropped.
    while (int(cities.size()) < n) {
        CityPoint p = clampedRound(rng.range(kMinX, kMaxX), rng.range(kMinY, kMaxY));
        if (farFromAll(cities, p, 150)) {
            cities.push_back(p);
        }
    }
    return cities;
}

// Stage 1: cities in two or three clusters, so the order between clusters matters.
std::vector<CityPoint> clustered(Lcg& rng, int n) {
    // Fewer than 9 cities use 2 clusters, otherwise 3.
    const int clusterCount = n < 9 ? 2 : 3;
    std::vector<CityPoint> centres;
    for (int tries = 0; int(centres.size()) < clusterCount; ++tries) {
        // Centres stay 90 in from the sides and 80 from top and bottom; their 300-pixel gap
        // relaxes to 200 after 500 tries.
        CityPoint c =
            clampedRound(rng.range(kMinX + 90, kMaxX - 90), rng.range(kMinY + 80, kMaxY - 80));
        if (farFromAll(centres, c, tries > 500 ? 200.0f : 300.0f)) {
            centres.push_back(c);
        }
    }
    std::vector<CityPoint> cities;
    int tries = 0;
    while (int(cities.size()) < n) {
        // Each accepted city goes to the next cluster in turn, so cluster sizes differ by at most
        // one.
        const CityPoint& c = centres[cities.size() % centres.size()];
        const float angle = rng.range(0, 6.2831853f);
        // A uniform radius up to 170 crowds points towards the centre.
        const float radius = rng.range(0, 170);
        CityPoint p = clampedRound(c.x + radius * std::cos(angle), c.y + radius * std::sin(angle));
        // tries counts attempts across all cities; after 2000 the 80-pixel gap drops to 50.
        if (farFromAll(cities, p, ++tries > 2000 ? 50.0f : 80.0f)) {
            cities.push_back(p);
        }
    }
    return cities;
}

// Stage 2: cities on a jittered grid: many tours of nearly equal length.
std::vector<CityPoint> gridded(Lcg& rng, int n) {
    const int cols = 5, rows = 4;
    std::vector<int> cells(cols * rows);
    for (int i = 0; i < cols * rows; ++i) {
        cells[i] = i;
    }
    // Shuffles the 20 cells in place; the modulo keeps the index within 0..i.
    for (int i = cols * rows - 1; i > 0; --i) {
        std::swap(cells[i], cells[int(rng.uniform() * float(i + 1)) % (i + 1)]);
    }
    // Spacing is 710 / 4 = 177.5 across and 450 / 3 = 150 down; jitter of ±40 and ±35 keeps
    // neighbours at least 97.5 and 80 apart before clamping.
    const float dx = (kMaxX - kMinX) / float(cols - 1), dy = (kMaxY - kMinY) / float(rows - 1);
    std::vector<CityPoint> cities;
    for (int i = 0; i < n; ++i) {
        // Each of the first n shuffled cells gives one city, so no two share a cell.
        const int c = cells[i] % cols, r = cells[i] / cols;
        cities.push_back(clampedRound(kMinX + dx * float(c) + rng.range(-40, 40),
                                      kMinY + dy * float(r) + rng.range(-35, 35)));
    }
    return cities;
}

// The tour's length summed in single precision, leg by leg, as the game measures it.
float gameLength(const std::vector<CityPoint>& cities, const std::vector<int>& order) {
    float sum = 0;
    // The closing leg back to order[0] is included; an empty order gives 0.
    for (std::size_t i = 0; i < order.size(); ++i) {
        const CityPoint& a = cities[order[i]];
        const CityPoint& b = cities[order[(i + 1) % order.size()]];
        const float x = a.x - b.x, y = a.y - b.y;
        sum += std::sqrt(x * x + y * y);
    }
    return sum;
}

}  // namespace

double navigationTourLength(const std::vector<CityPoint>& cities, const std::vector<int>& order) {
    // The same closed-tour sum as gameLength, but in double precision; this is the length stored
    // in a level.
    double sum = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const CityPoint& a = cities[order[i]];
        const CityPoint& b = cities[order[(i + 1) % order.size()]];
        sum += std::hypot(double(a.x) - b.x, double(a.y) - b.y);
    }
    return sum;
}

std::pair<double, std::vector<int>> shortestTour(const std::vector<CityPoint>& cities) {
    const int n = static_cast<int>(cities.size());
    // No city gives an empty order, one city gives {0}; both have length 0.
    if (n <= 1) {
        return {0.0, std::vector<int>(std::size_t(n), 0)};
    }
    // Above 16 cities the result is -1 with no order; at 16 each table already holds 2^15 x 16
    // entries.
    if (n > 16) {
        return {-1.0, {}};
    }
    auto d = [&](int i, int j) {
        return std::hypot(double(cities[i].x) - cities[j].x, double(cities[i].y) - cities[j].y);
    };
    // best[mask][j]: shortest path from city 0 through the cities of mask (city 0 implied),
    // ending at j (in mask).
    const int full = 1 << (n - 1);
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> best(std::size_t(full) * n, inf);
    std::vector<int> parent(std::size_t(full) * n, -1);
    auto at = [n](int mask, int j) { return std::size_t(mask) * n + j; };
    // City j owns bit j - 1; each one-city mask starts with the direct leg from city 0.
    for (int j = 1; j < n; ++j) {
        best[at(1 << (j - 1), j)] = d(0, j);
    }
    // Adding a city only sets a bit, so each next mask is larger; counting masks upward finishes
    // every entry before it is extended.
    for (int mask = 1; mask < full; ++mask) {
        for (int j = 1; j < n; ++j) {
            const double here = best[at(mask, j)];
            // Skips ends outside the mask and states no path reaches.
            if (!(mask & (1 << (j - 1))) || here == inf) {
                continue;
            }
            for (int k = 1; k < n; ++k) {
                if (mask & (1 << (k - 1))) {
                    continue;
                }
                const int next = mask | (1 << (k - 1));
                const double len = here + d(j, k);
                if (len < best[at(next, k)]) {
                    best[at(next, k)] = len;
                    // parent keeps the previous city so the order can be rebuilt.
                    parent[at(next, k)] = j;
                }
            }
        }
    }
    double length = inf;
    int last = -1;
    // Closes each full path with the leg back to city 0 and keeps the shortest.
    for (int j = 1; j < n; ++j) {
        const double len = best[at(full - 1, j)] + d(j, 0);
        if (len < length) {
            length = len;
            last = j;
        }
    }
    std::vector<int> order;
    // Walks back from the last city, clearing its bit each step; the first city after 0 still has
    // parent -1, which ends the loop. With 3 cities, tour 0, 2, 1 is collected as 1, 2, then 0 is
    // appended and the list reversed.
    for (int mask = full - 1, j = last; j > 0;) {
        order.push_back(j);
        const int p = parent[at(mask, j)];
        mask &= ~(1 << (j - 1));
        j = p;
    }
    order.push_back(0);
    std::reverse(order.begin(), order.end());
    // Summing again from the order makes the length match navigationTourLength exactly.
    return {navigationTourLength(cities, order), order};
}

NavigationLevel navigationLevel(int stage, int level) {
    NavigationLevel out;
    out.stage = stage;
    out.level = level;
    const int n = cityCount(stage, level);
    for (std::uint32_t attempt = 0;; ++attempt) {
        // The seed depends only on stage, level and attempt, so each level comes out the same on
        // every run.
        Lcg rng(std::uint32_t(stage * 1000 + level * 37) + attempt * 7919u);
        out.cities = stage == 0 ? scattered(rng, n) : stage == 1 ? clustered(rng, n) : gridded(rng, n);
        auto [length, tour] = shortestTour(out.cities);
        out.length = length;
        out.tour = tour;
        // The game sums in single precision and compares whole pixels: keep the optimum away
        // from a whole number so both sums truncate alike.
        const double frac = length - std::floor(length);
        // An optimum of 1234.99 is rejected for its fraction; a level is kept only if the
        // single-precision sum falls in the same whole pixel too.
        if (frac > 0.02 && frac < 0.98 &&
            std::floor(double(gameLength(out.cities, tour))) == std::floor(length)) {
            return out;
        }
    }
}

std::string navigationLevelName(int stage, int level) {
    char buf[32];
    // Stage 1 level 4 gives "1_4.ts".
    std::snprintf(buf, sizeof buf, "%d_%d.ts", stage, level);
    return buf;
}

std::vector<std::uint8_t> writeNavigationLevel(const NavigationLevel& level, std::string* error) {
    // Array layout: city count, x and y of each city, the tour's indices, then the optimum; 5
    // cities give 1 + 10 + 5 + 1 = 17 items.
    plist_t array = plist_new_array();
    plist_array_append_item(array, plist_new_uint(level.cities.size()));
    for (const CityPoint& c : level.cities) {
        plist_array_append_item(array, plist_new_real(c.x));
        plist_array_append_item(array, plist_new_real(c.y));
    }
    for (int index : level.tour) {
        plist_array_append_item(array, plist_new_uint(std::uint64_t(index)));
    }
    plist_array_append_item(array, plist_new_real(level.length));
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(array, &xml, &length);
    // The array is freed before the check, so both paths release it; on failure error must point
    // to a string.
    plist_free(array);
    if (!xml || length == 0) {
        *error = "cannot write " + navigationLevelName(level.stage, level.level);
        std::free(xml);
        return {};
    }
    std::vector<std::uint8_t> bytes(xml, xml + length);
    std::free(xml);
    return bytes;
}

platform::Image navigationMap(int stage) {
    const int w = kNavigationMapWidth, h = kNavigationMapHeight;
    platform::Image image(w, h);
    Raster r(image);
    // Seeded by stage alone, so a stage's map is the same on every call.
    Lcg rng(std::uint32_t(900 + stage));
    const float fw = float(w), fh = float(h);
    struct Look {
        Rgba landTop, landBottom, patch, water, road, roadEdge;
    };
    const Look looks[3] = {
        // Countryside: meadows, woods, a river.
        {{0.62f, 0.78f, 0.47f, 1}, {0.52f, 0.70f, 0.40f, 1}, {0.36f, 0.56f, 0.30f, 1},
         {0.36f, 0.62f, 0.86f, 1}, {0.96f, 0.92f, 0.80f, 1}, {0.78f, 0.72f, 0.58f, 1}},
        // Town: blocks between streets, parks, a canal.
        {{0.86f, 0.84f, 0.79f, 1}, {0.80f, 0.78f, 0.73f, 1}, {0.55f, 0.74f, 0.48f, 1},
         {0.38f, 0.62f, 0.84f, 1}, {1.0f, 1.0f, 1.0f, 1}, {0.70f, 0.68f, 0.64f, 1}},
        // Coast: sand, hills and the sea along one side.
        {{0.93f, 0.85f, 0.64f, 1}, {0.88f, 0.78f, 0.56f, 1}, {0.74f, 0.60f, 0.42f, 1},
         {0.24f, 0.52f, 0.78f, 1}, {0.99f, 0.97f, 0.90f, 1}, {0.72f, 0.60f, 0.44f, 1}},
    };
    // Stages outside 0..2 take the nearest look, but the street grid and the sea follow only
    // stages 1 and 2.
    const Look& look = looks[std::clamp(stage, 0, 2)];
    r.rectGradient(0, 0, fw, fh, 0, look.landTop, look.landBottom);

    if (stage == 1) {
        // City blocks on a street grid.
        for (float y = 20; y < fh - 20; y += 90) {
            // Blocks 100 x 70 on a 120 x 90 pitch leave 20-pixel streets; about 15% become parks,
            // the rest greyed by up to half.
            for (float x = 20; x < fw - 20; x += 120) {
                const bool park = rng.uniform() < 0.15f;
                const Rgba block = park ? look.patch : mix(look.landTop, Rgba{0.7f, 0.68f, 0.66f, 1}, rng.uniform() * 0.5f);
                r.rect(x, y, 100, 70, 6, block);
            }
        }
    } else {
        for (int i = 0; i < 26; ++i) {
            const float x = rng.range(0, fw), y = rng.range(0, fh), radius = rng.range(25, 70);
            r.circle(x, y, radius, mix(look.patch, look.landTop, rng.uniform() * 0.4f));
        }
    }
    // Stage 2's distance is negative right of a shore wobbling 18 pixels around 62 from the right
    // edge; other stages get water drawn in 40-pixel segments from x -10 past the right edge.
    if (stage == 2) {
        // The sea along the right edge, beyond the cities, with a wavy shore.
        r.fill(0, 0, fw, fh,
               [&](float px, float py) { return (fw - 62 + 18 * std::sin(py / 70.0f)) - px; },
               [&](float, float) { return look.water; });
    } else {
        // A river (stage 0) or canal (stage 1) winding across the map.
        float px = -10, py = rng.range(fh * 0.3f, fh * 0.7f);
        for (float x = 40; x <= fw + 40; x += 40) {
            // The river wanders up to 30 pixels per segment; the canal keeps its starting height.
            const float y = py + (stage == 0 ? rng.range(-30, 30) : 0);
            r.line(px, py, x, y, stage == 0 ? 22 : 16, look.water);
            px = x;
            py = y;
        }
    }
    // Roads: a few long straight ones with an edge.
    for (int i = 0; i < 5; ++i) {
        // Even i runs across, odd i down, giving three across and two down; the wider edge line
        // drawn first shows 1.5 pixels either side of the road.
        const bool across = i % 2 == 0;
        const float a = rng.range(60, across ? fh - 60 : fw - 60);
        const float b = a + rng.range(-120, 120);
        if (across) {
            r.line(0, a, fw, b, 9, look.roadEdge);
            r.line(0, a, fw, b, 6, look.road);
        } else {
            r.line(a, 0, b, fh, 9, look.roadEdge);
            r.line(a, 0, b, fh, 6, look.road);
        }
    }
    // A soft frame.
    r.fill(0, 0, fw, fh,
           [&](float px, float py) {
               // Negative within 6 pixels of any border, giving a translucent dark frame.
               const float edge = std::min(std::min(px, fw - px), std::min(py, fh - py));
               return edge - 6;
           },
           [&](float, float) { return Rgba{0.2f, 0.25f, 0.3f, 0.35f}; });
    return image;
}

void paintNavigationFilm(int frame, int frames, platform::Image& picture) {
    // Built on the first call and reused for every later frame.
    static const platform::Image map = navigationMap(0);
    static const NavigationLevel first = navigationLevel(0, 0);
    const int w = picture.width, h = picture.height;
    // The map scaled to the picture (nearest texel).
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Integer division picks the map texel at or before each scaled position; alpha is
            // forced opaque.
            const std::uint8_t* src = map.at(x * map.width / w, y * map.height / h);
            std::uint8_t* dst = picture.at(x, y);
            dst[0] = src[0], dst[1] = src[1], dst[2] = src[2], dst[3] = 255;
        }
    }
    Raster r(picture);
    const float sx = float(w) / float(map.width), sy = float(h) / float(map.height);
    // t runs from 0 at the first frame to 1 at the last; a single frame shows the finished tour.
    const float t = frames > 1 ? float(frame) / float(frames - 1) : 1.0f;
    const std::size_t n = first.tour.size();
    // The tour grows leg by leg over the first three quarters of the film.
    const float legs = std::min(1.0f, t / 0.75f) * float(n);
    // With 4 cities, t 0.5 gives legs 2.67: two legs whole and the third two thirds drawn; from t
    // 0.75 every leg, including the one back to the start, is complete.
    for (std::size_t i = 0; i < n && float(i) < legs; ++i) {
        const CityPoint& a = first.cities[first.tour[i]];
        const CityPoint& b = first.cities[first.tour[(i + 1) % n]];
        const float part = std::min(1.0f, legs - float(i));
        r.line(a.x * sx, a.y * sy, (a.x + (b.x - a.x) * part) * sx, (a.y + (b.y - a.y) * part) * sy,
               4, Rgba{1.0f, 0.35f, 0.13f, 1});
    }
    // Dots go on last so the route passes under them.
    for (const CityPoint& c : first.cities) {
        r.circle(c.x * sx, c.y * sy, 9, Rgba{1, 1, 1, 1});
        r.circle(c.x * sx, c.y * sy, 6, Rgba{0.11f, 0.13f, 0.18f, 1});
    }
}

}  // namespace bundle
