/*
 * Collects each frame's timings under the screen name that is current when they arrive, and works
 * out the figures only when the report is asked for, from sorted copies, so the stored values stay
 * in frame order.
 */
#include "app/FrameStats.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace Com::Ostrel::App {

namespace {

// The value below which `fraction` of the values lie (nearest rank), in milliseconds.
double rank(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank as a zero-based index: 4 values at 0.5 give ceil(2) - 1 = 1, the lower of the
    // middle two, and 10 values at 0.95 give index 9, the largest.
    const auto at = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size()))) - 1;
    return values[std::min(at, values.size() - 1)] * 1000.0;
}

}  // namespace

void FrameStats::add(const engine::Engine::FrameTiming& t) {
    auto [it, fresh] = screens_.try_emplace(screen_);
    // Filled only on a screen's first frame, so a name appears once and at() in report() finds it.
    if (fresh) order_.push_back(screen_);
    it->second.total.push_back(t.total());
    it->second.update.push_back(t.update);
    it->second.draw.push_back(t.draw);
    it->second.present.push_back(t.present);
}

std::string FrameStats::report() const {
    std::string out = "ostrel-ar: frame times per screen (ms): frames, median, 95th percentile, worst; median update, draw, present\n";
    for (const auto& name : order_) {
        const Screen& s = screens_.at(name);
        out += fmt::format("  {}: {} frames, median {:.2f}, p95 {:.2f}, worst {:.2f}; update {:.2f}, draw {:.2f}, present {:.2f}\n",
                           name, s.total.size(), rank(s.total, 0.5), rank(s.total, 0.95), rank(s.total, 1.0),
                           rank(s.update, 0.5), rank(s.draw, 0.5), rank(s.present, 0.5));
    }
    return out;
}

}  // namespace Com::Ostrel::App
