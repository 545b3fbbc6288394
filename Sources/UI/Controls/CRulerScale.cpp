// The ruler's scale: which values get a tick line or a label, where, and with what
// text. Positions are pixels along the ruler's axis from the ruled view's origin;
// the maximum lies at rangeStart (A), the minimum at rangeEnd (B), or halfway
// between them on a mirrored ("waveform") scale.
#include <cmath>
#include <cstdio>

#include "UI/Controls/CRuler.h"
#include "UI/Text/CValueList.h"

namespace kor {

namespace {

// Absolute tolerance for every equality test in this file, whatever the size of the values
// compared.
constexpr double kEpsilon = 2.220446049250313e-16;

bool same(double a, double b) {
    return std::fabs(a - b) <= kEpsilon;
}

// Rounds halves away from zero.
double roundAway(double v) {
    return std::round(v);
}

// A title read as a number: optional "-", digits, then optionally "." or ","
// and digits; anything else gives -999.
double titleNumber(const CString& text) {
    // Reads digit by digit, so "12,5" gives 12.5 and "-3" gives -3, while "1e3" stops at 'e',
    // leaves i short of n and gives -999.
    int i = 0;
    const int n = text.length();
    bool negative = false;
    if (i < n && text.charAt(i) == '-') {
        negative = true;
        ++i;
    }
    double whole = 0.0;
    while (i < n && text.charAt(i) >= '0' && text.charAt(i) <= '9')
        whole = whole * 10.0 + (text.charAt(i++) - '0');
    double fraction = 0.0;
    if (i < n && (text.charAt(i) == '.' || text.charAt(i) == ',')) {
        ++i;
        double scale = 0.1;
        while (i < n && text.charAt(i) >= '0' && text.charAt(i) <= '9') {
            fraction += (text.charAt(i++) - '0') * scale;
            scale *= 0.1;
        }
    }
    if (i != n)
        return -999.0;
    const double value = whole + fraction;
    return negative ? -value : value;
}

// The scale's mapping of values to positions.
struct Mapping {
    // A is the pixel where t is 1 (the maximum), L the signed span length, base the lower pixel
    // end of the span, power the warp exponent, log selects logarithmic spacing.
    double A, L, base, min, max, power;
    bool log;

    // t is 0 at min and 1 at max. The log case is log(v/min)/log(max/min), and a zero min makes
    // every t 0.
    double t(double v) const {
        double r;
        if (log)
            r = std::fabs(min) > kEpsilon ? (std::log(v) - std::log(min)) / std::log(max / min) : 0.0;
        else
            r = (v - min) / (max - min);
        return warp(r);
    }
    // A power other than 1 bends the fraction; a negative fraction (a value below min) gives 0,
    // the min end.
    double warp(double r) const {
        if (std::fabs(power - 1.0) > kEpsilon)
            return r >= 0.0 ? std::pow(r, power) : 0.0;
        return r;
    }
    // Example: A 10, L 100, min 0, max 10, linear, power 1: v 5 gives t 0.5 and position 60; max
    // lands on 10, min on 110.
    double pos(double v) const { return A + L * (1.0 - t(v)); }
    double posOfT(double r) const { return A + L * (1.0 - r); }
    // Offset from the span's lower pixel end; inside the span it lies in 0 .. |L| whichever sign L
    // has.
    double off(double v) const { return pos(v) - base; }
};

} // namespace

CString CRuler::convertValueToTitle(double value) {
    if (titles != nullptr) {
        const int n = titles->values.getCount();
        const double r = maxValue - minValue;
        double t = 0.0;
        if (std::fabs(r) > kEpsilon) {
            t = (value - minValue) / r;
            t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
            if (!(t == t))
                t = 0.0;
        }
        // Example: min 0, max 10, five titles, value 6: t 0.6, 0.6 × 4 = 2.4, rounded to 2, giving
        // the third title. A zero range or a NaN fraction picks the first title.
        const double index = roundAway(t * (n - 1));
        if (n <= 0 || index < 0.0 || index >= n)
            return CString();
        return titles->values[static_cast<int>(index)];
    }
    const char* suffix = "";
    // Log scales shorten values above 999.9 to thousands with a "k" suffix, so 2500 is formatted
    // as 2.5.
    if (isLog && value > 999.9) {
        value *= 0.001;
        suffix = "k";
    }
    CString text = labelFormat.apply(value, kTitleBufferSize);
    if (text == CString("-0"))
        text = CString("0");
    text.append(suffix);
    return text;
}

void CRuler::calcPositions(bool vertical, CLines& lines, CLabelPairs& pairs) {
    // Both outputs are rebuilt from scratch on each call.
    lines.clear();
    pairs.setItemCount(0);
    const double A = rangeStart;
    const double B = rangeEnd;
    // A waveform scale has its minimum halfway between A and B and its maximum at both ends.
    const double k = isWaveform ? 0.5 : 1.0;
    const double L = k * (B - A);
    const double min = minValue;
    const double max = maxValue;
    auto addPair = [&pairs](double position, const CString& title) {
        CPair<double, CString> pair;
        pair.first = position;
        pair.second = title;
        pairs.add(pair);
    };
    auto addLine = [&lines](int level, double position) { lines.insertNode(level)->value.add(position); };

    // A span of no length gets one label, for max, and no lines.
    if (std::fabs(L) <= kEpsilon) {
        addPair(A + L, convertValueToTitle(max));
        return;
    }
    // With linear labels only the titles list counts: n evenly spaced labels, the i-th at fraction
    // i/(n−1) of the span, no lines and no collision tests.
    if (isLabelsLinear) {
        const int n = titles != nullptr ? titles->values.getCount() : 0;
        for (int i = 0; i < n; ++i) {
            const double f = n > 1 ? static_cast<double>(i) / (n - 1) : 0.0;
            addPair(A + f * L, convertValueToTitle(min + f * (max - min)));
        }
        return;
    }

    const Mapping map{A, L, L > 0.0 ? A : A + L, min, max, scalePower, isLog};
    // The ends: t(min) is 0; on a linear scale t(max) is 1.
    const double zmin = map.posOfT(0.0) - map.base;
    const double zmax = (isLog ? map.pos(max) : map.posOfT(map.warp(1.0))) - map.base;
    double z0;
    if (isLog && (std::fabs(min) <= kEpsilon || std::fabs(scalePower - 1.0) > kEpsilon))
        z0 = map.posOfT(0.0) - map.base;
    else
        z0 = map.off(0.0);

    // values[j] holds the value behind pairs[j]; every addPair below is matched by values.add
    // until the waveform mirroring, which the integer-label filter relies on.
    CArray<double, 32> values;
    // Fixed lines use level 2 on a linear scale and level 0 on a log scale; tick lines use levels
    // 1 (major) and 0 (minor).
    const int m = isLog ? 0 : 2;
    addLine(m, A);
    addPair(A, convertValueToTitle(max));
    values.add(max);
    if (isWaveform) {
        addLine(m, B);
        addPair(B, convertValueToTitle(max));
        values.add(max);
    }
    addLine(m, A + L);
    addPair(A + L, convertValueToTitle(min));
    values.add(min);
    // Zero gets a fixed line and label only when it lies strictly inside the span; its waveform
    // mirror gets a line but no label.
    if (!isLog) {
        const double p0 = map.base + z0;
        const double lo = L > 0.0 ? A : A + L;
        const double hi = L > 0.0 ? A + L : A;
        if (p0 > lo && p0 < hi) {
            addLine(2, p0);
            addPair(p0, convertValueToTitle(0.0));
            values.add(0.0);
            if (isWaveform)
                addLine(2, A + B - p0);
        }
    }
    // Labels before nFixed are the fixed ends and zero; the filters and the mirroring below leave
    // them as they are.
    const int nFixed = pairs.getCount();
    // A zero minor step means no ticks at all, in either pass.
    if (std::fabs(stepMinor) <= kEpsilon)
        return;

    for (int pass = 0; pass < 2; ++pass) {
        const double step = pass == 0 ? stepMajor : stepMinor;
        // Both start at least one span length from any candidate's offset, so the first candidate
        // of a pass is not held off by them.
        double lastLine = 2.0 * L;
        double lastLabel = 2.0 * L;
        auto test = [&](double v) {
            if (!isLog && v > max)
                return;
            if (same(v, min) || same(v, max) || same(v, 0.0))
                return;
            const double d = map.off(v);
            const double p = map.base + d;
            // A line needs more than 2 px from this pass's previous line and more than 3 px from
            // zero and both ends. On a vertical ruler it must also lie at or before A+L.
            bool line = std::fabs(lastLine - d) > 2.0 && std::fabs(z0 - d) > 3.0 && std::fabs(zmin - d) > 3.0 &&
                        std::fabs(zmax - d) > 3.0 && (!vertical || p <= A + L);
            // A minor line is dropped when a major (level 1) line lies just before it, with
            // major−1 < p < major+3.
            if (line && pass == 1)
                if (const auto* node = lines.findNode(1))
                    for (int i = 0; i < node->value.getCount(); ++i)
                        if (std::fabs(node->value[i] + 1.0 - p) < 2.0) {
                            line = false;
                            break;
                        }
            if (line) {
                const int level = isLog ? 0 : (pass == 0 ? 1 : 0);
                addLine(level, p);
                if (isWaveform)
                    addLine(level, A + B - p);
                lastLine = d;
            }
            // A label needs more than labelSize pixels to this pass's previous label, the ends and
            // zero, and a value within min .. max.
            bool label = std::fabs(lastLabel - d) > labelSize && labelSize < std::fabs(zmin - d) &&
                         labelSize < std::fabs(zmax - d) && labelSize < std::fabs(z0 - d) && min <= v && v <= max;
            // Minor labels must also keep labelSize from every label so far, fixed and major
            // included.
            if (label && pass == 1)
                for (int i = 0; i < pairs.getCount(); ++i)
                    if (!(std::fabs(pairs[i].first - p) >= labelSize)) {
                        label = false;
                        break;
                    }
            if (label) {
                values.add(v);
                addPair(p, convertValueToTitle(v));
                lastLabel = d;
            }
        };
        if (isLog) {
            // Candidates run 1,000,000 down to 10,000 in steps of 10,000, then 9,000 … 1,000, 900
            // … 100, 90 … 10 and 9 … 2, as far as kMaxCandidates allows.
            int q = 100;
            double decade = 10000.0;
            double prev = max;
            bool first = true;
            for (int tested = 0; tested < kMaxCandidates; ++tested) {
                const double c = q * decade;
                bool dropped = false;
                // The first candidate below max, after one above it, is skipped entirely when it
                // lies within labelSize pixels of max.
                if (first && prev > max && c < max) {
                    first = false;
                    dropped = std::fabs(map.pos(max) - map.pos(c)) <= labelSize;
                }
                if (--q == 0) {
                    decade *= 0.1;
                    if (decade < 0.9)
                        break;
                    q = 9;
                }
                if (!dropped)
                    test(c);
                prev = c;
            }
        } else {
            // A step that is 0, negative or not finite ends the pass at once (the
            // walk would never reach the minimum).
            if (!(step > 0.0) || !std::isfinite(step))
                continue;
            // Starts above max so the first multiple of step at or below max is reached. Example:
            // max 10, step 4: round(2.5) is 3, v starts at 20 and tests 16 and 12 (skipped as
            // above max), then 8, 4 and so on.
            double v = step * (roundAway(max / step) + 2.0);
            // The walk stops once v falls below min, so the last value tested is the first one
            // under min.
            for (int tested = 0; tested < kMaxCandidates && v >= min && !same(v, min); ++tested) {
                v -= step;
                test(v);
            }
        }
    }

    // Keeps the fixed labels, then one label per distinct tick title, in order of first
    // appearance; titles equal to a fixed title are dropped.
    if (isIntegerLabels) {
        CLabelPairs kept;
        for (int i = 0; i < nFixed; ++i)
            kept.add(pairs[i]);
        for (int i = nFixed; i < pairs.getCount(); ++i) {
            const CString s = pairs[i].second;
            if (s.length() == 0)
                continue;
            bool fixedTitle = false;
            for (int j = 0; j < nFixed && !fixedTitle; ++j)
                fixedTitle = pairs[j].second == s;
            if (fixedTitle)
                continue;
            // Of the ticks sharing a title, the one whose value is nearest the title read as a
            // number is kept. Example: 0.8 and 1.3 both titled "1" are 0.2 and 0.3 away, so 0.8
            // wins. With none within 999, pair i is kept.
            const double number = titleNumber(s);
            int chosen = -1;
            double nearest = 999.0;
            for (int j = nFixed; j < pairs.getCount(); ++j)
                if (pairs[j].second == s) {
                    const double distance = std::fabs(values[j] - number);
                    if (distance < nearest) {
                        nearest = distance;
                        chosen = j;
                    }
                }
            kept.add(pairs[chosen >= 0 ? chosen : i]);
            // Blanking every copy of the title makes later duplicates skip at the empty-title
            // test.
            for (int j = nFixed; j < pairs.getCount(); ++j)
                if (pairs[j].second == s)
                    pairs[j].second = CString();
        }
        pairs.setItemCount(0);
        for (int i = 0; i < kept.getCount(); ++i)
            pairs.add(kept[i]);
    }

    // Tick labels are copied to the mirrored half at A+B−p; the fixed labels already cover both
    // ends.
    if (isWaveform) {
        const int end = pairs.getCount();
        for (int i = nFixed; i < end; ++i) {
            const CPair<double, CString> mirrored{A + B - pairs[i].first, pairs[i].second};
            pairs.add(mirrored);
        }
    }
}

} // namespace kor
