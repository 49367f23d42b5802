#include "plotdsl/stats/stat_apply.h"

#include <array>
#include <atomic>
#include <variant>

#include "platform/core/log.h"
#include "plotdsl/stats/bin.h"

namespace plotdsl::stat {

namespace {

constexpr std::string_view kLogTarget = "plotdsl::stats";

// Whether the kind of each variant index has been reported: a process-wide
// once-only flag per kind, so a plot redrawn many times warns once.
std::array<std::atomic<bool>, std::variant_size_v<StatSpec>> g_reported{};

struct KindName {
    std::string_view operator()(const Function&) const { return "function"; }
    std::string_view operator()(const Reserved1&) const { return "identity"; }
    std::string_view operator()(const Identity&) const { return "identity"; }
    std::string_view operator()(const Count&) const { return "count"; }
    std::string_view operator()(const Bin&) const { return "bin"; }
    std::string_view operator()(const Density&) const { return "density"; }
    std::string_view operator()(const Smooth&) const { return "smooth"; }
    std::string_view operator()(const Boxplot&) const { return "boxplot"; }
    std::string_view operator()(const Summary&) const { return "summary"; }
    std::string_view operator()(const Violin&) const { return "violin"; }
    std::string_view operator()(const Ecdf&) const { return "cumulative"; }
    std::string_view operator()(const Qq&) const { return "qq"; }
    std::string_view operator()(const Unique&) const { return "unique"; }
    std::string_view operator()(const Sum&) const { return "sum"; }
    std::string_view operator()(const Percent&) const { return "percent"; }
    std::string_view operator()(const Rolling&) const { return "rolling"; }
    std::string_view operator()(const Reserved16&) const { return "identity"; }
    std::string_view operator()(const Ellipse&) const { return "ellipse"; }
    std::string_view operator()(const Bin2d&) const { return "bin2d"; }
    std::string_view operator()(const KaplanMeier&) const { return "kaplan_meier"; }
};

DataFrame not_computed(const StatSpec& spec, DataFrame frame) {
    if (!g_reported[spec.index()].exchange(true)) {
        VX_LOG_WARN(kLogTarget, "plotdsl: stat {} is not computed yet", kind_name(spec));
    }
    return frame;
}

}  // namespace

std::string_view kind_name(const StatSpec& spec) { return std::visit(KindName{}, spec); }

DataFrame apply(const StatSpec& spec, DataFrame frame) {
    // The reserved kinds carry no computation of their own and no reader
    // makes them: they pass the frame through like identity.
    if (std::holds_alternative<Identity>(spec) || std::holds_alternative<Reserved1>(spec) ||
        std::holds_alternative<Reserved16>(spec)) {
        return frame;
    }
    if (const Bin* bin = std::get_if<Bin>(&spec)) {
        if (!frame.find("x")) return frame;
        return stat_bin(bin->bins, frame);
    }
    return not_computed(spec, std::move(frame));
}

namespace detail {
void reset_reported_kinds() {
    for (auto& flag : g_reported) flag.store(false);
}
}  // namespace detail

}  // namespace plotdsl::stat
