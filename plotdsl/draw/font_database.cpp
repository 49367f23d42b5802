// The font database over fontconfig. Generic names are bound by match rules
// placed ahead of the system configuration, so "sans-serif" in a family list
// resolves to the chosen family before the system's own preferences; the
// text layout of the SVG renderer (pango) is pointed at the database per
// thread.
#include "plotdsl/draw/font_database.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "platform/core/log.h"
#include "sheetcore/color.h"

namespace plotdsl {

namespace {

constexpr std::string_view kSansCandidates[] = {"Helvetica Neue",  "Helvetica", "Arial",
                                                "Liberation Sans", "Noto Sans", "DejaVu Sans",
                                                "FreeSans"};
constexpr std::string_view kGenericNames[] = {"serif", "sans-serif", "cursive", "fantasy",
                                              "monospace"};

bool config_has_family(FcConfig* config, std::string_view family) {
    const std::string name(family);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(config, pattern, objects);
    const bool found = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

// Adds `folders` (or, when null, the system configuration) to `config`.
void load_fonts(FcConfig* config, const std::vector<std::string>* folders) {
    if (!folders) {
        if (!FcConfigParseAndLoad(config, nullptr, FcTrue)) {
            VX_LOG_WARN("plotdsl::draw::fonts",
                        "font database: the system font configuration could not be read");
        }
    } else {
        for (const std::string& folder : *folders) {
            FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(folder.c_str()));
        }
    }
    FcConfigBuildFonts(config);
}

std::string generic_rules(const std::array<std::string, 5>& families) {
    std::string xml = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
    for (std::size_t i = 0; i < families.size(); ++i) {
        xml += "<match target=\"pattern\"><test name=\"family\"><string>";
        xml += kGenericNames[i];
        xml += "</string></test><edit name=\"family\" mode=\"prepend\" binding=\"same\"><string>";
        xml += sheetcore::xml_escape(families[i]);
        xml += "</string></edit></match>\n";
    }
    xml += "</fontconfig>\n";
    return xml;
}

}  // namespace

struct FontDatabase::Config {
    FcConfig* fc = nullptr;
    ~Config() {
        if (fc) FcConfigDestroy(fc);
    }
};

FontDatabase::FontDatabase(std::unique_ptr<Config> config) : config_(std::move(config)) {}
FontDatabase::~FontDatabase() = default;

std::shared_ptr<const FontDatabase> FontDatabase::create(const std::vector<std::string>* folders) {
    std::array<std::string, 5> generic = {"Times New Roman", "Arial", "Comic Sans MS", "Impact",
                                          "Courier New"};
    // The sans-serif choice needs the font set, and the rules that bind it
    // must precede the system rules, so the fonts are listed once from a
    // probe configuration (fontconfig's cache makes the second load cheap).
    FcConfig* probe = FcConfigCreate();
    load_fonts(probe, folders);
    for (std::string_view candidate : kSansCandidates) {
        if (config_has_family(probe, candidate)) {
            generic[1] = std::string(candidate);
            break;
        }
    }
    FcConfigDestroy(probe);

    auto config = std::make_unique<Config>();
    config->fc = FcConfigCreate();
    const std::string rules = generic_rules(generic);
    FcConfigParseAndLoadFromMemory(config->fc, reinterpret_cast<const FcChar8*>(rules.c_str()),
                                   FcTrue);
    load_fonts(config->fc, folders);
    std::shared_ptr<FontDatabase> db(new FontDatabase(std::move(config)));
    db->generic_ = std::move(generic);
    return db;
}

std::shared_ptr<const FontDatabase> FontDatabase::load_system() { return create(nullptr); }

std::shared_ptr<const FontDatabase> FontDatabase::load_folders(
    const std::vector<std::string>& folders) {
    return create(&folders);
}

const std::string& FontDatabase::generic_family(GenericFamily generic) const {
    return generic_[static_cast<std::size_t>(generic) % generic_.size()];
}

bool FontDatabase::has_family(std::string_view family) const {
    return config_has_family(config_->fc, family);
}

void FontDatabase::use_on_this_thread() const {
    thread_local const FontDatabase* installed = nullptr;
    if (installed == this) return;
    PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config_->fc);
    // The thread's default map keeps its own reference and is released when
    // the thread ends.
    pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(map));
    g_object_unref(map);
    installed = this;
}

std::shared_ptr<const FontDatabase> shared_font_database() {
    // A function-local static: the first caller builds it while concurrent
    // first callers wait; it is never destroyed, since rasterisations may
    // still run while the process exits.
    static const auto* database = new std::shared_ptr<const FontDatabase>(FontDatabase::load_system());
    return *database;
}

}  // namespace plotdsl
