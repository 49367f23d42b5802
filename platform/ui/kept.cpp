// Subtrees kept between frames (see kept.h): the recorded paint commands,
// and the element that lays out, registers and replays them.
#include "platform/ui/kept.h"

#include <type_traits>
#include <variant>
#include <vector>

#include "platform/ui/detail/kept_capture.h"
#include "platform/ui/detail/painted_text_color.h"
#include "platform/ui/window.h"

namespace ui {

namespace {

constexpr float kept_huge = 1e9f;

Bounds kept_unbounded() { return Bounds::from_ltrb(-kept_huge, -kept_huge, kept_huge, kept_huge); }

Path kept_shifted(const Path& path, Point d) {
    Path out;
    for (const Path::Command& c : path.commands()) {
        switch (c.verb) {
            case Path::Verb::Move: out.move_to(c.p[0] + d); break;
            case Path::Verb::Line: out.line_to(c.p[0] + d); break;
            case Path::Verb::Quad: out.quad_to(c.p[0] + d, c.p[1] + d); break;
            case Path::Verb::Cubic: out.cubic_to(c.p[0] + d, c.p[1] + d, c.p[2] + d); break;
            case Path::Verb::Close: out.close(); break;
        }
    }
    return out;
}

// A transform of window coordinates, for the subtree drawn `d` further on.
Transform kept_shifted(const Transform& t, Point d) {
    Transform out = t;
    out.tx = t.tx + d.x - (t.a * d.x + t.c * d.y);
    out.ty = t.ty + d.y - (t.b * d.x + t.d * d.y);
    return out;
}

}  // namespace

// The recorded paint commands. A kept subtree's state holds them, so they
// have the linkage of that state rather than this file's alone.
namespace kept_commands {

struct CmdQuad { Quad quad; };
struct CmdShadow { Bounds bounds; Corners<float> radii; BoxShadow shadow; };
struct CmdFill { Path path; Hsla color; };
struct CmdStrokeStyled { Path path; float width; Hsla color; BorderStyle style; };
struct CmdStroke { Path path; Stroke stroke; };
struct CmdPushClip { Bounds bounds; };
struct CmdPopClip {};
struct CmdPushOpacity { float factor; };
struct CmdPopOpacity {};
struct CmdPushTransform { Transform t; };
struct CmdPopTransform {};
struct CmdSvg { SvgSource svg; Bounds bounds; Hsla tint; };
struct CmdImage { Image image; Bounds bounds; Corners<float> radii; };
struct CmdLine { ShapedLine line; Point origin; float line_height; };

using KeptCommand = std::variant<CmdQuad, CmdShadow, CmdFill, CmdStrokeStyled, CmdStroke, CmdPushClip, CmdPopClip,
                                 CmdPushOpacity, CmdPopOpacity, CmdPushTransform, CmdPopTransform, CmdSvg, CmdImage,
                                 CmdLine>;

}  // namespace kept_commands

using kept_commands::KeptCommand;

namespace {

using namespace kept_commands;


// Records what a subtree paints, in window coordinates. Its clip is the
// subtree's own (the frame's clip applies when the commands are replayed).
class RecordingPainter final : public Painter {
public:
    explicit RecordingPainter(std::vector<KeptCommand>& out) : out_(out) { clips_.push_back(kept_unbounded()); }

    void paint_quad(const Quad& quad) override { out_.push_back(CmdQuad{quad}); }
    void paint_shadow(const Bounds& bounds, const Corners<float>& radii, const BoxShadow& shadow) override {
        out_.push_back(CmdShadow{bounds, radii, shadow});
    }
    void fill_path(const Path& path, Hsla color) override { out_.push_back(CmdFill{path, color}); }
    void stroke_path(const Path& path, float width, Hsla color, BorderStyle style) override {
        out_.push_back(CmdStrokeStyled{path, width, color, style});
    }
    void stroke_path(const Path& path, const Stroke& stroke) override { out_.push_back(CmdStroke{path, stroke}); }
    void push_clip(const Bounds& bounds) override {
        clips_.push_back(clips_.back().intersect(bounds));
        out_.push_back(CmdPushClip{bounds});
    }
    void pop_clip() override {
        if (clips_.size() > 1) clips_.pop_back();
        out_.push_back(CmdPopClip{});
    }
    Bounds clip() const override { return clips_.back(); }
    void push_opacity(float factor) override { out_.push_back(CmdPushOpacity{factor}); }
    void pop_opacity() override { out_.push_back(CmdPopOpacity{}); }
    void push_transform(const Transform& t) override { out_.push_back(CmdPushTransform{t}); }
    void pop_transform() override { out_.push_back(CmdPopTransform{}); }
    void paint_svg(const SvgSource& svg, const Bounds& bounds, Hsla tint) override {
        out_.push_back(CmdSvg{svg, bounds, tint});
    }
    void paint_image(const Image& image, const Bounds& bounds, const Corners<float>& radii) override {
        out_.push_back(CmdImage{image, bounds, radii});
    }
    void paint_line(const ShapedLine& line, Point origin, float line_height) override {
        out_.push_back(CmdLine{line, origin, line_height});
    }

private:
    std::vector<KeptCommand>& out_;
    std::vector<Bounds> clips_;
};

void kept_replay(const std::vector<KeptCommand>& cmds, Painter& p, Point d) {
    const bool moved = d.x != 0 || d.y != 0;
    for (const KeptCommand& cmd : cmds) {
        std::visit(
            [&](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, CmdQuad>) {
                    if (!moved) return p.paint_quad(c.quad);
                    Quad q = c.quad;
                    q.bounds = q.bounds.offset(d);
                    p.paint_quad(q);
                } else if constexpr (std::is_same_v<C, CmdShadow>) {
                    p.paint_shadow(c.bounds.offset(d), c.radii, c.shadow);
                } else if constexpr (std::is_same_v<C, CmdFill>) {
                    p.fill_path(moved ? kept_shifted(c.path, d) : c.path, c.color);
                } else if constexpr (std::is_same_v<C, CmdStrokeStyled>) {
                    p.stroke_path(moved ? kept_shifted(c.path, d) : c.path, c.width, c.color, c.style);
                } else if constexpr (std::is_same_v<C, CmdStroke>) {
                    p.stroke_path(moved ? kept_shifted(c.path, d) : c.path, c.stroke);
                } else if constexpr (std::is_same_v<C, CmdPushClip>) {
                    p.push_clip(c.bounds.offset(d));
                } else if constexpr (std::is_same_v<C, CmdPopClip>) {
                    p.pop_clip();
                } else if constexpr (std::is_same_v<C, CmdPushOpacity>) {
                    p.push_opacity(c.factor);
                } else if constexpr (std::is_same_v<C, CmdPopOpacity>) {
                    p.pop_opacity();
                } else if constexpr (std::is_same_v<C, CmdPushTransform>) {
                    p.push_transform(moved ? kept_shifted(c.t, d) : c.t);
                } else if constexpr (std::is_same_v<C, CmdPopTransform>) {
                    p.pop_transform();
                } else if constexpr (std::is_same_v<C, CmdSvg>) {
                    p.paint_svg(c.svg, c.bounds.offset(d), c.tint);
                } else if constexpr (std::is_same_v<C, CmdImage>) {
                    p.paint_image(c.image, c.bounds.offset(d), c.radii);
                } else if constexpr (std::is_same_v<C, CmdLine>) {
                    p.paint_line(c.line, c.origin + d, c.line_height);
                }
            },
            cmd);
    }
}

}  // namespace

// What a subtree keeps between frames.
struct KeptSubtree::State final : Measurer {
    std::shared_ptr<Element> child;
    // Whether `capture` and `commands` hold a complete drawing.
    bool recorded = false;
    // Met an element that follows more than what it was built from.
    bool afresh = false;
    // What the recording was laid out under.
    TextStyle inherited;
    float rem = 0;
    float scale = 0;
    std::optional<Size> offered;
    // The text colour painted around it when it recorded (a state style
    // of an element around it recolours its text without a new layout).
    std::optional<Hsla> text_color;
    Point origin;
    Size size;
    detail::KeptCapture capture;
    // The text styles the records name, kept past the frame that made them;
    // those of the capture before stay while the frame it registered into
    // may still answer queries.
    std::vector<std::unique_ptr<TextStyle>> text_styles, previous_text_styles;
    std::vector<KeptCommand> commands;
    Style leaf;
    uint64_t fresh_frames = 0, kept_frames = 0;

    Size measure(std::optional<float> known_width, std::optional<float> known_height, AvailableSpace,
                 AvailableSpace) override {
        return {known_width.value_or(size.width), known_height.value_or(size.height)};
    }

    // The records' text styles pointed into the frame that drew them.
    void keep_text_styles() {
        previous_text_styles = std::move(text_styles);
        text_styles.clear();
        std::vector<std::pair<const TextStyle*, const TextStyle*>> copies;
        for (auto& r : capture.records) {
            const TextStyle* t = r.record.text_style;
            if (!t) continue;
            const TextStyle* copy = nullptr;
            for (const auto& [from, to] : copies)
                if (from == t) copy = to;
            if (!copy) {
                text_styles.push_back(std::make_unique<TextStyle>(*t));
                copy = text_styles.back().get();
                copies.emplace_back(t, copy);
            }
            r.record.text_style = copy;
        }
    }
};

KeptSubtree::KeptSubtree(std::string key, AnyElement child) : key_(std::move(key)), s_(std::make_unique<State>()) {
    s_->child = std::shared_ptr<Element>(child ? std::move(child) : div().into_any());
}

KeptSubtree::~KeptSubtree() = default;

uint64_t KeptSubtree::fresh_frames() const { return s_->fresh_frames; }
uint64_t KeptSubtree::kept_frames() const { return s_->kept_frames; }
bool KeptSubtree::drawn_afresh() const { return s_->afresh; }

// One frame's drawing of a kept subtree.
class KeptElement final : public Element {
public:
    explicit KeptElement(std::shared_ptr<KeptSubtree> subtree) : subtree_(std::move(subtree)) {}

    LayoutId request_layout(FrameCx& cx) override {
        KeptSubtree::State& s = *subtree_->s_;
        inherited_ = &cx.text_style();
        const std::optional<Size> offered = cx.offered_size(this);
        const float scale = cx.window().scale_factor();
        if (s.recorded && !s.afresh && s.inherited == *inherited_ && s.rem == cx.rem_size() && s.scale == scale &&
            s.offered == offered) {
            // A list's item keeps its layout; elsewhere the parent's flex
            // rules need the subtree's own nodes, and the drawing is kept
            // while the bounds keep their size.
            if (offered) {
                mode_ = Mode::Replay;
                laid_out_as_leaf_ = true;
                return cx.layout().add_leaf(s.leaf, &s);
            }
            const LayoutId id = lay_out_child(cx);
            if (mode_ == Mode::Capture) mode_ = Mode::Replay;
            return id;
        }
        s.recorded = false;
        s.inherited = *inherited_;
        s.rem = cx.rem_size();
        s.scale = scale;
        s.offered = offered;
        return lay_out_child(cx);
    }

    void prepaint(FrameCx& cx, const Bounds& bounds) override {
        KeptSubtree::State& s = *subtree_->s_;
        if (mode_ == Mode::Replay && (!(bounds.size == s.size) || s.text_color != detail::painted_text_color())) {
            s.recorded = false;
            if (laid_out_as_leaf_) {
                // Given another size than it was recorded at, or painted
                // under another text colour: laid out again within the
                // bounds, as the lists lay out their items.
                cx.push_text_style_ptr(inherited_);
                const auto first = static_cast<LayoutId>(cx.layout().node_count());
                const LayoutId id = lay_out_child(cx);
                cx.pop_text_style();
                cx.layout().compute_detached(id, first, bounds.size, true, cx.rem_size());
            } else {
                mode_ = Mode::Capture;
            }
        }
        if (mode_ == Mode::Afresh) {
            s.child->prepaint(cx, bounds);
            return;
        }
        if (mode_ == Mode::Capture) {
            s.capture = {};
            detail::KeptCapture* outer = cx.set_capture(&s.capture);
            std::vector<Bounds> clips = cx.swap_clips({kept_unbounded()});
            s.child->prepaint(cx, bounds);
            cx.swap_clips(std::move(clips));
            cx.set_capture(outer);
            if (s.capture.failed) {
                // A focus, input or overlay inside: drawn afresh from now on.
                s.afresh = true;
                s.capture = {};
                mode_ = Mode::Afresh;
                s.child->prepaint(cx, bounds);
                return;
            }
            s.keep_text_styles();
            s.origin = bounds.origin;
            s.size = bounds.size;
        }
        register_at(cx, bounds.origin - s.origin);
    }

    void paint(FrameCx& cx) override {
        KeptSubtree::State& s = *subtree_->s_;
        if (mode_ == Mode::Afresh) {
            ++s.fresh_frames;
            s.child->paint(cx);
            return;
        }
        if (mode_ == Mode::Capture) {
            s.commands.clear();
            RecordingPainter recorder(s.commands);
            Painter& real = cx.painter();
            cx.set_painter(&recorder);
            detail::KeptCapture* outer = cx.set_capture(&s.capture);
            s.child->paint(cx);
            cx.set_capture(outer);
            cx.set_painter(&real);
            s.recorded = true;
            s.text_color = detail::painted_text_color();
            ++s.fresh_frames;
        } else {
            ++s.kept_frames;
        }
        // Under the pointer but covered by something prepainted later: not
        // hovered after all (as a div finds when it paints).
        for (const auto& [record, hitbox] : hovered_)
            if (!cx.hitbox_hovered(hitbox))
                cx.update_record(ElementId(s.capture.records[record].id), s.capture.records[record].record.style,
                                 false);
        kept_replay(s.commands, cx.painter(), shift_);
    }

    void collect_text(std::string& out) const override { subtree_->s_->child->collect_text(out); }

private:
    enum class Mode : unsigned char { Capture, Replay, Afresh };

    LayoutId lay_out_child(FrameCx& cx) {
        KeptSubtree::State& s = *subtree_->s_;
        const uint64_t before = cx.volatile_marks();
        const LayoutId id = s.child->request_layout(cx);
        if (cx.volatile_marks() != before) s.afresh = true;
        mode_ = s.afresh ? Mode::Afresh : Mode::Capture;
        return id;
    }

    // The records and hitboxes at the subtree's place in this frame, under
    // the frame's clip.
    void register_at(FrameCx& cx, Point d) {
        KeptSubtree::State& s = *subtree_->s_;
        shift_ = d;
        const Bounds outer = cx.clip();
        std::vector<size_t> index(s.capture.hitboxes.size());
        for (size_t k = 0; k < s.capture.hitboxes.size(); ++k) {
            const detail::KeptCapture::Hitbox& h = s.capture.hitboxes[k];
            index[k] = cx.add_hitbox(h.bounds.offset(d).intersect(outer), h.element, h.listeners, h.cursor, h.id,
                                     h.occludes);
        }
        Window& w = cx.window();
        const bool inside = w.mouse_in_window();
        const Point m = w.mouse_position();
        hovered_.clear();
        for (size_t k = 0; k < s.capture.records.size(); ++k) {
            const detail::KeptCapture::Record& r = s.capture.records[k];
            ElementRecord rec = r.record;
            rec.bounds = rec.bounds.offset(d);
            rec.clip = rec.clip.offset(d).intersect(outer);
            rec.hovered = inside && rec.bounds.contains(m) && rec.clip.contains(m);
            cx.record(ElementId(r.id), rec);
            if (rec.hovered && r.hitbox >= 0) hovered_.emplace_back(k, index[static_cast<size_t>(r.hitbox)]);
        }
    }

    std::shared_ptr<KeptSubtree> subtree_;
    const TextStyle* inherited_ = nullptr;
    Mode mode_ = Mode::Capture;
    bool laid_out_as_leaf_ = false;
    Point shift_;
    // Records hovered at prepaint with their hitbox in the frame.
    std::vector<std::pair<size_t, size_t>> hovered_;
};

AnyElement kept(std::shared_ptr<KeptSubtree> subtree) {
    if (!subtree) subtree = std::make_shared<KeptSubtree>(std::string(), nullptr);
    return std::make_unique<KeptElement>(std::move(subtree));
}

}  // namespace ui
