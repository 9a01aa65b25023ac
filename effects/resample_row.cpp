// The warp's resampler: one 640-pixel row squeezed into band_width pixels,
// each the area-weighted mean of the source pixels under its span.
//
// The rule's doubles are integers in state units (integer_doubles.h):
// every sum, the weight and the position are exact integers until they are
// stored, and each store is an explicit round to 53 significant bits. So
// the same code gives the same bits on every machine, with or without
// floating point.
#include "effects/block_memory.h"
#include "effects/integer_doubles.h"
#include "effects/warp.h"

// A sum is at most 31 times its weight, which lies within a rounding of
// the span: at the narrowest band, the widest span, it stays below 2^60
// units, so round_sum_to_double's table covers every sum.
static_assert(32 * span_units(RESAMPLE_MIN_WIDTH) < uint64_t(1) << 60, "a sum can pass 2^60 units");

// The three channels of a sum or a pixel: red, green and blue, bits 14-10,
// 9-5 and 4-0 of a Pixel. Bit 15 is never looked at.
struct Channels {
    uint64_t red, green, blue;
};

static inline Channels channels_of(Pixel pixel) {
    return {uint64_t(pixel >> 10 & 31), uint64_t(pixel >> 5 & 31), uint64_t(pixel & 31)};
}

// A sample past the end of the row is black. Such samples only fall in the
// last placed pixel, with no weight to speak of, and in the discarded extra
// pixel, and nothing is ever read beyond the row.
static inline Channels sample(const Pixel* source_row, int16_t index) {
    return channels_of(index < SCREEN_WIDTH ? source_row[index] : Pixel(0));
}

// Adds p x p_weight + q x q_weight to each sum and stores it as a double.
// A sum below 2^60 units needs at most 7 bits cut, so where the low 7 bits
// of all three are clear, which is most of the row, storing changes none.
static inline void add_piece(Channels& sums, Channels p, uint64_t p_weight, Channels q, uint64_t q_weight) {
    Channels x = {sums.red + p.red * p_weight + q.red * q_weight,
                  sums.green + p.green * p_weight + q.green * q_weight,
                  sums.blue + p.blue * p_weight + q.blue * q_weight};
    if ((x.red | x.green | x.blue) & 127) {
        x.red = round_sum_to_double(x.red);
        x.green = round_sum_to_double(x.green);
        x.blue = round_sum_to_double(x.blue);
    }
    sums = x;
}

// The levels of the whole source pixels under a span, summed: red and blue
// in one word, green in another, each field wide enough for 7 levels.
struct WholePixels {
    uint32_t red_blue = 0, green = 0;
    void add(Pixel pixel) {
        red_blue += pixel & 0x7C1F;
        green += pixel & 0x03E0;
    }
};

// The three sums of a pixel as exact totals, for a pixel whose unit steps
// and tail need no rounding (see resample_row): first with first_weight,
// the whole pixels with 1.0 each, other with other_weight.
static inline Channels exact_sums(Pixel first_pixel, uint64_t first_weight, WholePixels whole, Pixel other_pixel,
                                  uint64_t other_weight) {
    const Channels first = channels_of(first_pixel), other = channels_of(other_pixel);
    return {first.red * first_weight + (uint64_t(whole.red_blue >> 10) << 52) + other.red * other_weight,
            first.green * first_weight + (uint64_t(whole.green >> 5) << 52) + other.green * other_weight,
            first.blue * first_weight + (uint64_t(whole.red_blue & 0x3FF) << 52) + other.blue * other_weight};
}

// The level of one channel of a pixel whose sums are exact totals, and ok
// cleared where the exact sums must settle it instead. first, whole and
// other are the channel's levels, the weights those of exact_sums in units
// of 2^28. The estimate settles most channels. Where it lies near a whole
// number, as it always does for a flat channel (first and other of one
// level v, the whole pixels v times their count), the sum is v times the
// weights' total: crossing, that total is the weight itself and the
// quotient is v; staying, it is v x span, stored and divided alike in
// every such pixel of the row: flat_levels[v]. Chosen without a branch, for
// pictures mix flat and busy spans at random.
static inline uint32_t span_level(uint32_t first, uint32_t whole, uint32_t other, uint32_t first_28, uint32_t other_28,
                                  bool flat, bool crosses, const uint8_t* flat_levels, uint32_t reciprocal,
                                  uint32_t& ok) {
    uint16_t estimate;
    const bool settled = level_from_estimate(first * first_28 + (whole << 24) + other * other_28, reciprocal, estimate);
    ok &= uint32_t(settled | flat);
    const uint32_t flat_value = crosses ? first : flat_levels[first];
    return flat ? flat_value : estimate;
}

// The power of two above whole, which is at least 1.
static inline int16_t binade_end_of(int16_t whole) {
    int16_t end = 1;
    while (end <= whole) end = int16_t(end << 1);
    return end;
}

// What position + span adds to every position whose whole part lies in
// [binade_end / 2, binade_end) while the sum stays there: in the binade
// every position is a multiple of its ulp, so position + span always drops
// the same low bits, span's own, and rounds the same way. Where those bits
// are exactly half an ulp the ties go to even, which alternates: 0 then.
static inline uint64_t binade_step(uint64_t span, int16_t binade_end) {
    const uint64_t ulp = uint64_t(binade_end >> 1);  // in state units: 2^k for whole parts in [2^k, 2^(k+1))
    const uint64_t below = span & (ulp - 1), half = ulp >> 1;
    if (below == half) return 0;
    return span - below + (below > half ? ulp : 0);
}

// Walks black pixels from position, whose whole part lies in
// [binade_end / 2, limit) with limit + unit_steps < binade_end: returns how
// many pixels the walk passes, each one whose position's whole part is
// below limit, and leaves position after the last. With a step of its own
// (binade_step), a run of them is one multiplication; one step at a time
// where ties alternate.
static inline int16_t black_run_length(uint64_t& position, uint64_t span, int16_t binade_end, int16_t limit) {
    const uint64_t step = binade_step(span, binade_end);
    if (!step) {
        position = round_off(position + span, uint32_t((binade_end >> 1) - 1));
        return 1;
    }
    const uint64_t room = (uint64_t(limit) << 52) - position;  // positive: the first pixel is walked
    const int16_t count = int16_t((room + step - 1) / step);
    position += uint64_t(count) * step;
    return count;
}

// Rounds the walk's sums, position + span, to double. Positions only grow,
// so the bits to drop, which follow the whole part's binade, are kept
// until the whole part leaves it.
struct Binade {
    int16_t end = 0;  // the whole parts below it have dropped bits below
    uint32_t dropped = 0;
    uint64_t round(uint64_t x) {
        const int16_t whole = int16_t(x >> 52);
        if (whole >= end) {
            dropped = bits_beyond_double(x);
            end = int16_t(2 * (dropped + 1));
        }
        return round_off(x, dropped);
    }
};

// What a row's span fixes for all its pixels.
struct Span {
    uint64_t length;           // span itself, in state units
    uint64_t fraction;         // span - unit_steps, exact
    uint64_t steps_length;     // unit_steps, in state units
    uint32_t reciprocal;       // span_reciprocal(length)
    int16_t unit_steps;        // trunc(span)
};

// The pixel of three sums over weight. Truncated, not rounded: the quotient
// is rounded to double first.
static inline Pixel pixel_of(Channels sums, bool stored, uint64_t weight, uint32_t reciprocal) {
    return Pixel(channel_level(sums.red, stored, weight, reciprocal) << 10 |
                 channel_level(sums.green, stored, weight, reciprocal) << 5 |
                 channel_level(sums.blue, stored, weight, reciprocal));
}

// A pixel from source pixel at on, at or past exact_from, whose unit steps
// stay within one binade and whose span ends inside the row: each unit step
// adds exactly 1.0, and they share f, the position's fraction. The tail,
// which ends at e, the next position, either crosses into the next pixel
// (head 1 - f, which makes the last pixel whole: crosses) or stays in it.
static inline Pixel lit_pixel(const Pixel* at, uint64_t f, uint64_t e, bool crosses, const Span& span,
                              const uint8_t* flat_levels) {
    const int16_t unit_steps = span.unit_steps;
    WholePixels whole;
    for (int16_t i = 1; i < unit_steps; ++i) whole.add(at[i]);
    // Crossing, the last pixel is whole and the next one has the reach;
    // staying, the last one has f and the tail.
    if (crosses) whole.add(at[unit_steps]);
    const Pixel other = crosses ? at[unit_steps + 1] : at[unit_steps];
    // Crossing, every piece is a multiple of the sums' ulp and there is
    // nothing to round; staying, p x span_fraction comes last and is rounded
    // with the sum, which the quotient does only where it matters.
    const uint64_t first_weight = STATE_ONE - f;
    const uint64_t other_weight = crosses ? e & STATE_FRACTION : f + span.fraction;
    const uint32_t first_pixel = at[0], other_pixel = other;
    // Each total in units of 2^28 to within 62, from 32-bit products: enough
    // for the quotient's whole part unless it lies near one.
    const uint32_t first_28 = uint32_t(first_weight >> SUM_SHIFT), other_28 = uint32_t(other_weight >> SUM_SHIFT);
    const uint32_t whole_count = uint32_t(crosses ? unit_steps : unit_steps - 1);
    // The bits where a channel is not flat (see span_level): red's at 10
    // and up and blue's below in one word, green's in the other.
    const uint32_t apart = first_pixel ^ other_pixel;
    const uint32_t apart_red_blue = (apart & 0x7C1F) | (whole.red_blue ^ whole_count * (first_pixel & 0x7C1F));
    const uint32_t apart_green = (apart & 0x03E0) | (whole.green ^ whole_count * (first_pixel & 0x03E0));
    if (!(apart_red_blue | apart_green)) {
        // One colour under the whole span, as over the flat parts of many
        // a picture: each channel is flat.
        if (crosses) return Pixel(first_pixel & 0x7FFF);
        return Pixel(flat_levels[first_pixel >> 10 & 31] << 10 | flat_levels[first_pixel >> 5 & 31] << 5 |
                     flat_levels[first_pixel & 31]);
    }
    uint32_t ok = 1;
    const uint32_t red = span_level(first_pixel >> 10 & 31, whole.red_blue >> 10, other_pixel >> 10 & 31, first_28,
                                    other_28, !(apart_red_blue >> 10), crosses, flat_levels, span.reciprocal, ok);
    const uint32_t green = span_level(first_pixel >> 5 & 31, whole.green >> 5, other_pixel >> 5 & 31, first_28,
                                      other_28, !apart_green, crosses, flat_levels, span.reciprocal, ok);
    const uint32_t blue = span_level(first_pixel & 31, whole.red_blue & 0x3FF, other_pixel & 31, first_28, other_28,
                                     !(apart_red_blue & 0x3FF), crosses, flat_levels, span.reciprocal, ok);
    if (ok) return Pixel(red << 10 | green << 5 | blue);
    // Crossing, the weight unit_steps + (1 - f) + reach is a double as it
    // stands: a position past exact_from has an ulp of more than
    // 15 x (unit_steps + 1) units, which both pieces are multiples of, and
    // the weight, below unit_steps + 2, one of at most unit_steps + 1.
    const uint64_t weight = crosses ? span.steps_length + first_weight + other_weight : span.length;
    return pixel_of(exact_sums(at[0], first_weight, whole, other, other_weight), crosses, weight, span.reciprocal);
}

// What every pixel of one row shares: the lit part of the source row, the
// span, and from where a pixel's sums are exact.
struct RowFacts {
    Span span;
    int16_t exact_from;
    int16_t lit_first, lit_last;
};

// Where the walk along the row stands: the position in state units, the
// source pixel it lies in, and the pixels written so far.
struct RowWalk {
    uint64_t position;
    int16_t source_index;
    int16_t n;
};

// The black margins that earlier passes leave: no pixel before lit_first,
// or after lit_last, is lit.
static inline void lit_part(const Pixel* source_row, RowFacts& facts) {
    int16_t lit_first = 0, lit_last = SCREEN_WIDTH - 1;
    while (lit_first < SCREEN_WIDTH && !(source_row[lit_first] & 0x7FFF)) ++lit_first;
    while (lit_last >= 0 && !(source_row[lit_last] & 0x7FFF)) --lit_last;
    facts.lit_first = lit_first;
    facts.lit_last = lit_last;
}

static inline void row_facts(int16_t band_width, RowFacts& facts, uint8_t flat_levels[32]) {
    Span span;
    span.length = span_units(band_width);
    span.unit_steps = int16_t(span.length >> 52);
    span.fraction = span.length & STATE_FRACTION;
    span.steps_length = uint64_t(span.unit_steps) << 52;
    span.reciprocal = span_reciprocal(span.length);
    // A sum of one pixel stays below 31 x (unit_steps + 1), so below 2^E
    // with E = bit_length(31 x (unit_steps + 1)); from position 2^(E-1) on,
    // every position, f, 1 - f and tail length is a multiple of the ulp of
    // any sum, and storing a sum rounds nothing until the tail brings in
    // span_fraction. There a pixel's sums are exact totals, rounded once.
    // In whole pixels: from source index 2^(E-1) on.
    int16_t exact_from = 1;
    for (uint16_t limit = uint16_t(31 * (span.unit_steps + 1)); limit > 1; limit >>= 1)
        exact_from = int16_t(exact_from << 1);
    facts.exact_from = exact_from;

    // What a span of the one level v gives where the tail stays: v x span,
    // stored, over the span (see span_level). A store that rounds up leaves
    // the quotient at or above v; only one that rounds down needs the
    // division.
    for (uint16_t v = 0; v < 32; ++v) {
        const uint64_t total = v * span.length, sum = round_sum_to_double(total);
        flat_levels[v] =
            uint8_t(sum >= total ? v : channel_level_near_whole(sum, true, span.length, span.reciprocal));
    }
    facts.span = span;
}

// The unit steps stay within one binade of the position when its whole part
// does; then each adds exactly 1.0, and the pixel's step is one sum,
// position + span, rounded once.
static inline bool in_one_binade(int16_t source_index, int16_t unit_steps) {
    const int16_t last = int16_t(source_index + unit_steps);
    return (last ^ source_index) <= source_index;
}

// Black under the whole span (the tail reaches last + 1 at most) in a
// margin: every sum is 0, and so is the pixel; only the walk is needed.
// Writes the black pixels up to the first whose span leaves the margin;
// false when the walk reaches the row's end.
static inline bool black_margin(Pixel* resampled_row, const RowFacts& facts, Binade& binade, RowWalk& walk) {
    const int16_t unit_steps = facts.span.unit_steps;
    uint64_t position = walk.position;
    int16_t source_index = walk.source_index;
    int16_t n = walk.n;
    int16_t last = int16_t(source_index + unit_steps);
    while (in_one_binade(source_index, unit_steps) && (last + 1 < facts.lit_first || source_index > facts.lit_last)) {
        // The pixels up to the first that leaves the margin, the row, or
        // the binade (position + span, below last + 2, stays in it):
        // the whole parts of their positions stay below limit.
        const int16_t binade_end = binade_end_of(source_index);
        int16_t limit = int16_t(binade_end - unit_steps - 1);
        if (last + 1 < facts.lit_first && facts.lit_first - unit_steps - 1 < limit)
            limit = int16_t(facts.lit_first - unit_steps - 1);
        if (limit > SCREEN_WIDTH) limit = SCREEN_WIDTH;
        int16_t count = 1;
        if (source_index < limit)
            count = black_run_length(position, facts.span.length, binade_end, limit);
        else
            position = binade.round(position + facts.span.length);  // a step into the next binade
        memset(resampled_row + n, 0, uint16_t(count * sizeof(Pixel)));
        n = int16_t(n + count);
        source_index = int16_t(position >> 52);
        if (source_index >= SCREEN_WIDTH) {  // the row's end, as in the general pixel
            walk.n = n;
            return false;
        }
        last = int16_t(source_index + unit_steps);
    }
    walk.position = position;
    walk.source_index = source_index;
    walk.n = n;
    return true;
}

// Whether the pixel at the walk is the first of an exact run: its sums
// exact totals (see lit_pixel), its span within one binade and the row.
static inline bool exact_run_starts(const RowFacts& facts, const RowWalk& walk) {
    const int16_t unit_steps = facts.span.unit_steps;
    return walk.source_index >= facts.exact_from && in_one_binade(walk.source_index, unit_steps) &&
           walk.source_index + unit_steps + 1 < SCREEN_WIDTH;
}

// A run of exact pixels, up to the first that leaves the binade's room, the
// row's or the lit part.
static inline void exact_run(const Pixel* source_row, Pixel* resampled_row, const RowFacts& facts,
                             const uint8_t flat_levels[32], Binade& binade, RowWalk& walk) {
    const Span& span = facts.span;
    const int16_t unit_steps = span.unit_steps;
    const int16_t binade_end = binade_end_of(walk.source_index);
    int16_t run_end = int16_t(binade_end - unit_steps);
    if (run_end > SCREEN_WIDTH - 1 - unit_steps) run_end = int16_t(SCREEN_WIDTH - 1 - unit_steps);
    if (run_end > facts.lit_last + 1) run_end = int16_t(facts.lit_last + 1);
    // Where position + span stays in the binade, it adds the same step each
    // time (see binade_step).
    const uint64_t step = binade_step(span.length, binade_end);
    const int16_t step_end = step ? int16_t(binade_end - unit_steps - 1) : 0;
    uint64_t position = walk.position;
    int16_t source_index = walk.source_index;
    int16_t n = walk.n;
    do {
        const uint64_t e = source_index < step_end ? position + step : binade.round(position + span.length);
        const int16_t b = int16_t(e >> 52);
        resampled_row[n] = lit_pixel(source_row + source_index, position & STATE_FRACTION, e,
                                     b == source_index + unit_steps + 1, span, flat_levels);
        ++n;
        position = e;
        source_index = b;
    } while (source_index < run_end);
    walk.position = position;
    walk.source_index = source_index;
    walk.n = n;
}

// One pixel as the rule has it, step by step: the unit steps, each across a
// possible binade boundary, then the tail.
static inline void general_pixel(const Pixel* source_row, Pixel* resampled_row, const RowFacts& facts,
                                 RowWalk& walk) {
    const Span& span = facts.span;
    const int16_t unit_steps = span.unit_steps;
    uint64_t position = walk.position;
    int16_t source_index = walk.source_index;
    Channels sums = {0, 0, 0};
    uint64_t weight;
    // Where every source pixel the span can touch is black (a step lifted
    // onto the next pixel reaches one further), the sums stay 0 through
    // every store; only the walk is needed.
    uint16_t lit = 0;
    for (int16_t i = source_index; i <= source_index + unit_steps + 2 && i < SCREEN_WIDTH; ++i)
        lit = uint16_t(lit | source_row[i]);
    const bool black = !(lit & 0x7FFF);
    Channels p = sample(source_row, source_index);
    for (int16_t step = 0; step < unit_steps; ++step) {
        // f = position - trunc(position). With f = 0 the next pixel gets no
        // weight, which is the rule's "p alone".
        const uint64_t f = position & STATE_FRACTION;
        const Channels q = sample(source_row, int16_t(source_index + 1));
        if (!black) add_piece(sums, p, STATE_ONE - f, q, f);
        // position + 1 needs no rounding within a binade; only a step
        // across a power of two meets a coarser ulp.
        const uint64_t next = position + STATE_ONE;
        position = (next ^ position) > position ? round_to_double(next) : next;
        // One step on is one pixel on, unless the position lay within a
        // rounding of its next whole number and that rounding lifted it
        // onto the next.
        p = q;
        if (int16_t(position >> 52) != ++source_index) {
            source_index = int16_t(position >> 52);
            p = sample(source_row, source_index);
        }
    }
    // Each unit step added (1 - f) + f, exactly 1: the weight so far is
    // unit_steps, a whole number no store can change.

    // The tail, span_fraction long, may cross into the next source pixel;
    // within one pixel (b = source_index) it is the rule's
    // p x span_fraction, with nothing on the next pixel.
    const uint64_t e = round_to_double(position + span.fraction);
    const int16_t b = int16_t(e >> 52);
    if (b == source_index + 1) {
        const uint64_t head = (uint64_t(b) << 52) - position;
        const uint64_t reach = e - (uint64_t(b) << 52);
        if (!black) add_piece(sums, p, head, sample(source_row, b), reach);
        weight = round_to_double(span.steps_length + head + reach);
    } else {
        if (!black) add_piece(sums, p, span.fraction, p, 0);
        weight = span.length;  // unit_steps + span_fraction, exact
    }
    walk.position = e;
    walk.source_index = b;
    resampled_row[walk.n] = pixel_of(sums, true, weight, span.reciprocal);  // the sums are doubles already
    ++walk.n;
}

int16_t resample_row(const Pixel* source_row, Pixel* resampled_row, int16_t band_width) {
    if (band_width < RESAMPLE_MIN_WIDTH || band_width > RESAMPLE_MAX_WIDTH) return 0;
    RowFacts facts;
    uint8_t flat_levels[32];
    lit_part(source_row, facts);
    row_facts(band_width, facts, flat_levels);
    RowWalk walk = {0, 0, 0};
    Binade binade;
    do {
        if (!black_margin(resampled_row, facts, binade, walk)) return walk.n;
        if (exact_run_starts(facts, walk))
            exact_run(source_row, resampled_row, facts, flat_levels, binade, walk);
        else
            general_pixel(source_row, resampled_row, facts, walk);
        // The test follows the pixel: a position just below 640.0 makes one
        // more pixel, which runs past the end of the row.
    } while (walk.source_index < SCREEN_WIDTH);
    return walk.n;
}
