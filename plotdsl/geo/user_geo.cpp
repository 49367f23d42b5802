/*
 * Reads a folder of GeoJSON files, plain or gzipped, into a process-wide table of boundary sets
 * keyed by id. For each file the text is read, parsed and checked in full, then an optional
 * sidecar supplies names and field choices, and the polygon rings are collected with their boxes.
 * A file that fails still yields a set, whose status carries the reason, so one bad file does not
 * stop the others. The table is built once: preload_user_geo_sets must run before the first
 * lookup, because a lookup that comes first fixes the table as empty.
 */
#include "plotdsl/geo/user_geo.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <locale.h>
#include <mutex>
#include <set>
#include <system_error>
#include <wctype.h>

#include <fmt/format.h>

#include "platform/core/ascii.h"
#include "platform/core/utf8.h"
#include "platform/json/reader.h"
#include "plotdsl/draw/number_text.h"
#include "sheetcore/text_space.h"

namespace plotdsl::geo {

namespace fs = std::filesystem;

namespace {

// The size test comes first because the subtraction would wrap for a text shorter than the suffix.
bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// ---- reading ---------------------------------------------------------------

std::optional<std::string> read_plain(const fs::path& path, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::generic_category().message(errno);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[32768];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    // fread returns 0 both at the end of the file and on failure, so ferror has to tell them
    // apart. errno is saved before fclose can overwrite it.
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (failed) {
        error = std::generic_category().message(err);
        return std::nullopt;
    }
    return bytes;
}

// A gzip stream (concatenated members allowed), header and CRC-32/length
// trailer checked by zlib.
std::optional<std::string> read_gzip(const fs::path& path, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::generic_category().message(errno);
        return std::nullopt;
    }
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip wrapper and refuse raw deflate or
    // zlib-wrapped data.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
        std::fclose(f);
        error = "cannot start the gzip decompressor";
        return std::nullopt;
    }
    std::string out;
    unsigned char in[32768];
    unsigned char buf[65536];
    bool finished = false;  // the last member ended
    bool any_input = false;
    int rc = Z_OK;
    for (;;) {
        const std::size_t n = std::fread(in, 1, sizeof in, f);
        if (n == 0) {
            if (std::ferror(f)) error = std::generic_category().message(errno);
            break;
        }
        any_input = true;
        z.next_in = in;
        z.avail_in = static_cast<uInt>(n);
        while (z.avail_in > 0) {
            // The reset waits until more input is at hand. A file that ends right after a member
            // therefore leaves finished true, which the check after the loop relies on.
            if (finished) {  // another member follows
                inflateReset(&z);
                finished = false;
            }
            z.next_out = buf;
            z.avail_out = sizeof buf;
            rc = inflate(&z, Z_NO_FLUSH);
            // The buffer is reused on the next round, so the bytes written, its size minus the
            // space left, are appended at once.
            out.append(reinterpret_cast<char*>(buf), sizeof buf - z.avail_out);
            if (rc == Z_STREAM_END) {
                finished = true;
                continue;
            }
            // Z_BUF_ERROR only says that no progress was possible in this call; it does not mean
            // damaged data.
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                error = z.msg ? z.msg : "invalid gzip data";
                break;
            }
        }
        // The break above leaves just the inner loop; the error text is what ends the reading
        // here.
        if (!error.empty()) break;
    }
    inflateEnd(&z);
    std::fclose(f);
    if (!error.empty()) return std::nullopt;
    // Catches an empty file and one cut off inside a member, since finished turns true only at the
    // end of a member.
    if (!any_input || !finished) {
        error = "unexpected end of gzip stream";
        return std::nullopt;
    }
    if (!platform::utf8_valid(out)) {
        error = "stream did not contain valid UTF-8";
        return std::nullopt;
    }
    return out;
}

// ---- GeoJSON checking --------------------------------------------------------

using json::Value;

constexpr std::string_view kGeometryTypes[] = {"Point",           "MultiPoint",   "LineString",
                                               "MultiLineString", "Polygon",      "MultiPolygon",
                                               "GeometryCollection"};

bool is_geometry_type(std::string_view t) {
    return std::find(std::begin(kGeometryTypes), std::end(kGeometryTypes), t) != std::end(kGeometryTypes);
}

// Positions nest `depth` arrays deep below `v` (0: `v` is a position).
std::optional<std::string> check_coordinates(const Value& v, int depth) {
    if (!v.is_array()) return "coordinates must be arrays";
    // At the bottom level a position needs two numbers and may have more, such as an altitude. For
    // a Polygon the depth goes from 2 (list of rings) through 1 (one ring) to 0 (one position).
    // Empty arrays above that level pass.
    if (depth == 0) {
        const auto& a = v.as_array();
        if (a.size() < 2) return "a position needs at least two numbers";
        for (const Value& n : a) {
            if (!n.is_number()) return "position elements must be numbers";
        }
        return std::nullopt;
    }
    for (const Value& e : v.as_array()) {
        if (auto err = check_coordinates(e, depth - 1)) return err;
    }
    return std::nullopt;
}

// Expects a name that check_geometry has already accepted, with GeometryCollection handled before;
// otherwise the last return would not stand for MultiPolygon alone.
int coordinate_depth(std::string_view type) {
    if (type == "Point") return 0;
    if (type == "MultiPoint" || type == "LineString") return 1;
    if (type == "MultiLineString" || type == "Polygon") return 2;
    return 3;  // MultiPolygon
}

// Returns the first problem as text, or no value when the geometry is well formed. Collections
// recurse, so they may contain further collections.
std::optional<std::string> check_geometry(const Value& g) {
    if (!g.is_object()) return "a geometry must be an object";
    const Value* type = g.find("type");
    if (!type || !type->is_string()) return "a geometry needs a \"type\" string";
    const std::string& t = type->as_string();
    if (!is_geometry_type(t)) return "unknown geometry type \"" + t + "\"";
    if (t == "GeometryCollection") {
        const Value* gs = g.find("geometries");
        if (!gs || !gs->is_array()) return "a GeometryCollection needs a \"geometries\" array";
        for (const Value& e : gs->as_array()) {
            if (auto err = check_geometry(e)) return err;
        }
        return std::nullopt;
    }
    const Value* c = g.find("coordinates");
    if (!c) return t + " needs \"coordinates\"";
    return check_coordinates(*c, coordinate_depth(t));
}

// Properties may be missing or null, but the geometry member must be present, even if its value is
// null. An id that is present must be a string or a number, so a null id fails the whole file.
std::optional<std::string> check_feature(const Value& f) {
    if (!f.is_object()) return "a feature must be an object";
    const Value* type = f.find("type");
    if (!type || !type->is_string() || type->as_string() != "Feature") return "expected a Feature object";
    if (const Value* id = f.find("id"); id && !id->is_string() && !id->is_number())
        return "a feature id must be a string or a number";
    const Value* props = f.find("properties");
    if (props && !props->is_object() && !props->is_null()) return "feature properties must be an object or null";
    const Value* geometry = f.find("geometry");
    if (!geometry) return "a feature needs a \"geometry\" member";
    if (!geometry->is_null()) return check_geometry(*geometry);
    return std::nullopt;
}

// Checks the entire document before any feature is built, so the later steps can read members
// without testing their types again. A bare geometry passes here and is turned down by
// geojson_load with a message of its own.
std::optional<std::string> check_document(const Value& doc) {
    if (!doc.is_object()) return "the document is not an object";
    const Value* type = doc.find("type");
    if (!type || !type->is_string()) return "the document has no \"type\" string";
    const std::string& t = type->as_string();
    if (t == "Feature") return check_feature(doc);
    if (t == "FeatureCollection") {
        const Value* fs = doc.find("features");
        if (!fs || !fs->is_array()) return "a FeatureCollection needs a \"features\" array";
        for (const Value& f : fs->as_array()) {
            if (auto err = check_feature(f)) return err;
        }
        return std::nullopt;
    }
    if (is_geometry_type(t)) return check_geometry(doc);
    return "unknown type \"" + t + "\"";
}

// ---- sidecar -------------------------------------------------------------------

// One string or null, else the sidecar is invalid.
bool read_optional_text(json::TextReader& r, std::optional<std::string>& out) {
    auto v = r.read_value();
    if (!v) return false;
    if (v.value().is_null()) {
        out.reset();
        return true;
    }
    if (!v.value().is_string()) return false;
    out = v.value().as_string();
    return true;
}

// Accepts two layouts: an array of exactly four entries in the order of fields, or an object with
// those keys, of which some may be missing. No value is returned for anything malformed, so a
// sidecar is used whole or not at all.
std::optional<SidecarMeta> parse_sidecar(std::string_view text) {
    json::TextReader r(text);
    SidecarMeta meta;
    // The order must match kKeys below, because the position of a key found there is the index
    // into this array.
    std::optional<std::string>* fields[4] = {&meta.name, &meta.description, &meta.id_field, &meta.name_field};
    const auto c = r.peek();
    if (c == '[') {
        if (!r.begin_array()) return std::nullopt;
        for (int i = 0; i < 4; ++i) {
            auto more = r.next_element();
            if (!more || !more.value()) return std::nullopt;
            if (!read_optional_text(r, *fields[i])) return std::nullopt;
        }
        // After the fourth entry the array must end; a fifth one makes the sidecar invalid.
        auto more = r.next_element();
        if (!more || more.value() || !r.end_array()) return std::nullopt;
    } else if (c == '{') {
        if (!r.begin_object()) return std::nullopt;
        std::set<std::string> seen;
        for (;;) {
            auto key = r.next_key();
            if (!key) return std::nullopt;
            if (!key.value()) break;
            const std::string k = *key.value();
            // A repeated key invalidates the sidecar, even when it is one of the unknown keys that
            // are otherwise skipped.
            if (!seen.insert(k).second) return std::nullopt;
            static constexpr std::string_view kKeys[] = {"name", "description", "id_field", "name_field"};
            const auto* at = std::find(std::begin(kKeys), std::end(kKeys), k);
            if (at == std::end(kKeys)) {
                if (!r.skip_value()) return std::nullopt;
                continue;
            }
            if (!read_optional_text(r, *fields[at - std::begin(kKeys)])) return std::nullopt;
        }
        if (!r.end_object()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!r.finish()) return std::nullopt;
    return meta;
}

// The sidecar lies beside the data file: states.json, states.geojson and states.geojson.gz all
// look for states.meta.json. A missing or invalid sidecar gives empty metadata and is not
// reported.
SidecarMeta read_sidecar(const fs::path& path) {
    std::string name = path.filename().string();
    if (!platform::utf8_valid(name)) return {};
    const std::size_t dot = name.rfind('.');
    // A name without a dot, or with its only dot in front, is kept whole.
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    if (ends_with(stem, ".geojson")) stem.resize(stem.size() - 8);
    std::string error;
    const auto text = read_plain(path.parent_path() / (stem + ".meta.json"), error);
    if (!text) return {};
    return parse_sidecar(*text).value_or(SidecarMeta{});
}

// ---- features ------------------------------------------------------------------

std::string number_id(const Value& v) {
    // Integers are printed without a fraction, trying the signed range first and then the unsigned
    // one for larger values.
    if (v.is_integer()) {
        if (auto i = v.as_i64()) return fmt::format("{}", *i);
        if (auto u = v.as_u64()) return fmt::format("{}", *u);
    }
    std::string text = fmt::format("{}", v.as_double());
    // Keeps a floating-point id distinct from an integer one: 12.0 prints as 12 and becomes
    // "12.0". The letters in the search set leave exponents, inf and nan unchanged.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

// Uses the nanoseconds within the current second, below 1000000000, which fit in eight hex digits;
// 255 gives "auto-000000ff". The id comes from the clock, so it does not carry over from one load
// to the next.
std::string automatic_id() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    const unsigned sub = ns < 0 ? 0u : static_cast<unsigned>(ns % 1000000000LL);
    return fmt::format("auto-{:08x}", sub);
}

// The result points into the parsed document and is valid only while that lives. Values that are
// not strings count as absent, so a numeric code property is not used as an id.
const std::string* string_property(const Value* props, std::string_view key) {
    if (!props || !props->is_object()) return nullptr;
    const Value* v = props->find(key);
    return v && v->is_string() ? &v->as_string() : nullptr;
}

// Relies on check_document having shown that the ring is an array of numeric positions. Elements
// after longitude and latitude are dropped.
void append_ring(const Value& ring, UserGeoFeature& out) {
    std::vector<LonLat> points;
    for (const Value& pos : ring.as_array()) {
        const auto& a = pos.as_array();
        if (a.size() < 2) continue;
        points.push_back({a[0].as_double(), a[1].as_double()});
    }
    out.rings.push_back(std::move(points));
}

// The rings of a Polygon or MultiPolygon; false for other geometries and
// for ones without any ring.
bool geometry_rings(const Value& g, UserGeoFeature& out) {
    const std::string& type = g.find("type")->as_string();
    const Value& c = *g.find("coordinates");
    if (type == "Polygon") {
        for (const Value& ring : c.as_array()) append_ring(ring, out);
    } else if (type == "MultiPolygon") {
        // The polygons are flattened into one ring list, so which ring belonged to which polygon
        // is no longer recorded.
        for (const Value& polygon : c.as_array()) {
            for (const Value& ring : polygon.as_array()) append_ring(ring, out);
        }
    } else {
        return false;
    }
    return !out.rings.empty();
}

// ---- names ---------------------------------------------------------------------

locale_t utf8_locale() {
    // Created on first use and kept for the life of the process. Naming the locale here makes the
    // case mapping independent of the one the program has set.
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return loc;
}

void append_cased(std::string& out, char32_t cp, bool upper) {
    if (upper && cp == U'\u00DF') {  // ß has no single upper-case letter
        out += "SS";
        return;
    }
    if (locale_t loc = utf8_locale()) {
        const wint_t w = static_cast<wint_t>(cp);
        cp = static_cast<char32_t>(upper ? towupper_l(w, loc) : towlower_l(w, loc));
    } else {
        cp = static_cast<char32_t>(upper ? platform::ascii_upper(static_cast<char>(cp < 128 ? cp : 0))
                                         : platform::ascii_lower(static_cast<char>(cp < 128 ? cp : 0)));
    }
    platform::append_utf8(out, cp);
}

// Capitalizes the first letter of each word and lower-cases the rest, with runs of hyphens,
// underscores and white space reduced to one space: "new-york__city" becomes "New York City" and
// "USA" becomes "Usa".
std::string title_segment(std::string_view segment) {
    std::string words;
    bool in_word = false;
    bool first_word = true;
    std::string_view rest = segment;
    while (!rest.empty()) {
        auto [cp, len] = platform::decode_utf8(rest);
        // Guarantees progress: a decoded length of zero would otherwise repeat the loop forever.
        if (len == 0) len = 1;
        rest.remove_prefix(len);
        if (cp == U'-' || cp == U'_') cp = U' ';
        if (sheetcore::is_white_space(cp)) {
            in_word = false;
            continue;
        }
        if (!in_word) {
            if (!first_word) words += ' ';
            first_word = false;
            in_word = true;
            append_cased(words, cp, true);
        } else {
            append_cased(words, cp, false);
        }
    }
    return words;
}

}  // namespace

// The id is the path below the root with forward slashes and without its extension:
// us/states.geojson.gz under the root gives "us/states". Files that differ only in extension
// therefore share an id.
std::string user_geo_set_id(const fs::path& root, const fs::path& path) {
    fs::path rel = path.lexically_relative(root);
    // A path that leaves the root, or has no relative form, keeps its full text.
    std::string text = rel.empty() || *rel.begin() == ".." ? path.string() : rel.string();
    text = platform::utf8_lossy(text);
    std::replace(text.begin(), text.end(), '\\', '/');
    if (ends_with(text, ".geojson.gz")) {
        text.resize(text.size() - 11);
    } else if (ends_with(text, ".geojson")) {
        text.resize(text.size() - 8);
    } else if (ends_with(text, ".json")) {
        text.resize(text.size() - 5);
    }
    return text;
}

// Each folder level is titled separately and joined with a spaced slash: "maps/us_states" becomes
// "Maps / Us States".
std::string default_set_name(std::string_view id) {
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = id.find('/', start);
        const std::string_view seg = id.substr(start, slash == std::string_view::npos ? id.npos : slash - start);
        if (start != 0) out += " / ";
        out += title_segment(seg);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return out;
}

// Id, name and path are set before reading, so a set that fails can still be identified. Problems
// are reported through status rather than thrown by this function's own checks.
UserGeoSet geojson_load(const fs::path& root, const fs::path& path, bool gzipped) {
    UserGeoSet set;
    set.id = user_geo_set_id(root, path);
    set.name = default_set_name(set.id);
    set.path = path;
    // Drops the features collected so far and empties the box, so an Error set carries no
    // geometry. It moves set out, so its result must be returned at once.
    const auto fail = [&](std::string message) {
        set.features.clear();
        set.box = empty_geo_box();
        set.status = {UserGeoStatusKind::Error, std::move(message)};
        return std::move(set);
    };

    std::string read_error;
    std::optional<std::string> text = gzipped ? read_gzip(path, read_error) : read_plain(path, read_error);
    if (!text) return fail("read error: " + read_error);

    auto parsed = json::parse(*text);
    if (!parsed) return fail("invalid GeoJSON: " + parsed.error().message);
    // Releases the raw text, which is not needed once the tree is parsed.
    text.reset();
    const Value& doc = parsed.value();
    if (auto problem = check_document(doc)) return fail("invalid GeoJSON: " + *problem);

    const SidecarMeta meta = read_sidecar(path);
    // The sidecar is read only after the document has passed its check, so files that fail earlier
    // keep the name derived from their path.
    if (meta.name) set.name = *meta.name;
    set.description = meta.description;

    const std::string& type = doc.find("type")->as_string();
    if (type != "Feature" && type != "FeatureCollection") return fail("expected FeatureCollection or Feature");
    // Pointers into doc avoid copying the features; doc stays alive until the function returns.
    std::vector<const Value*> features;
    if (type == "Feature") {
        features.push_back(&doc);
    } else {
        for (const Value& f : doc.find("features")->as_array()) features.push_back(&f);
    }

    // Turns true with the first feature whose id does not come from the clock, and decides between
    // Ok and NoFeatureIds at the end.
    bool own_ids = false;
    GeoBox running = empty_geo_box();
    for (const Value* f : features) {
        const Value* props = f->find("properties");
        UserGeoFeature feature;
        std::optional<std::string> id;
        // The id is taken from the first source that has one: the sidecar's field, the feature's
        // own id member, a list of common property names, and last an automatic id.
        if (meta.id_field) {
            if (const std::string* s = string_property(props, *meta.id_field)) id = *s;
        }
        if (!id) {
            // check_feature allowed only strings and numbers here, so whatever is not a string can
            // go to number_id.
            if (const Value* own = f->find("id")) id = own->is_string() ? own->as_string() : number_id(*own);
        }
        if (!id) {
            for (std::string_view key : {"id", "code", "ID", "CODE", "iso_a3", "ISO_A3", "FIPS"}) {
                if (const std::string* s = string_property(props, key)) {
                    id = *s;
                    break;
                }
            }
        }
        if (id) {
            own_ids = true;
        } else {
            id = automatic_id();
        }
        feature.id = *id;
        std::optional<std::string> name;
        if (meta.name_field) {
            if (const std::string* s = string_property(props, *meta.name_field)) name = *s;
        }
        // Names follow the same pattern as ids, with the id itself as the last resort, so a
        // feature without a name property shows its id.
        if (!name) {
            for (std::string_view key : {"name", "NAME", "Name", "title", "label"}) {
                if (const std::string* s = string_property(props, key)) {
                    name = *s;
                    break;
                }
            }
        }
        feature.name = name ? *name : feature.id;

        const Value* geometry = f->find("geometry");
        // Features with a null, point or line geometry are dropped without an error; the file
        // fails only if none remain.
        if (!geometry || geometry->is_null() || !geometry_rings(*geometry, feature)) continue;
        for (const auto& ring : feature.rings) {
            for (const LonLat& p : ring) {
                // Points with a non-finite coordinate stay in their ring but do not count towards
                // the box.
                if (!std::isfinite(p.lon) || !std::isfinite(p.lat)) continue;
                feature.box.lon_min = std::min(feature.box.lon_min, p.lon);
                feature.box.lat_min = std::min(feature.box.lat_min, p.lat);
                feature.box.lon_max = std::max(feature.box.lon_max, p.lon);
                feature.box.lat_max = std::max(feature.box.lat_max, p.lat);
            }
        }
        const GeoBox& b = feature.box;
        const bool finite = std::isfinite(b.lon_min) && std::isfinite(b.lat_min) && std::isfinite(b.lon_max) &&
                            std::isfinite(b.lat_max);
        // Coordinates in plane units, such as 500000, fall far outside these limits and stop the
        // load at that feature. The half degree of slack admits values slightly past the edge:
        // 180.3 passes, 181 does not. A box that is not finite skips the test.
        if (finite && !(b.lon_min >= -180.5 && b.lon_max <= 180.5 && b.lat_min >= -90.5 && b.lat_max <= 90.5)) {
            set.box = empty_geo_box();
            set.status = {UserGeoStatusKind::NotLonLat, {}};
            return set;
        }
        running.lon_min = std::fmin(running.lon_min, b.lon_min);
        running.lat_min = std::fmin(running.lat_min, b.lat_min);
        running.lon_max = std::fmax(running.lon_max, b.lon_max);
        running.lat_max = std::fmax(running.lat_max, b.lat_max);
        set.features.push_back(std::move(feature));
    }
    if (set.features.empty()) return fail("no Polygon/MultiPolygon features in file");
    set.box = running;
    set.status = {own_ids ? UserGeoStatusKind::Ok : UserGeoStatusKind::NoFeatureIds, {}};
    return set;
}

// ---- the folder -------------------------------------------------------------------

namespace {

using Visited = std::set<std::pair<dev_t, ino_t>>;

// Walks the folders depth first and appends a set for every matching file, including those that
// fail to load. A folder that cannot be opened is passed over and the rest of the walk goes on.
void scan(const fs::path& root, const fs::path& dir, std::vector<UserGeoSet>& out, Visited& visited) {
    struct stat st{};
    if (::stat(dir.c_str(), &st) != 0) return;
    if (!visited.insert({st.st_dev, st.st_ino}).second) return;  // a link back into the walk
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return;
        const fs::path entry = it->path();
        std::error_code type_ec;
        // Checked before the name, so a folder called x.json is entered, not loaded. When the type
        // cannot be read, as with a broken link, the entry is treated as a file and its set
        // reports the read error.
        if (fs::is_directory(entry, type_ec)) {  // follows links
            scan(root, entry, out, visited);
            continue;
        }
        const std::string name = entry.filename().string();
        // Sidecars also end in .json and would otherwise be loaded as maps of their own.
        if (platform::utf8_valid(name) && name.size() >= 10 && ends_with(name, ".meta.json")) continue;
        const std::size_t dot = name.rfind('.');
        // Names without an extension, and dot files such as .json, are ignored.
        if (dot == std::string::npos || dot == 0) continue;
        const std::string extension = name.substr(dot + 1);
        if (!platform::utf8_valid(extension)) continue;
        const std::string lower = platform::ascii_lowercase(extension);
        if (lower == "geojson" || lower == "json") {
            out.push_back(geojson_load(root, entry, false));
        } else if (lower == "gz") {
            // Other gzip files are ignored; the extension must be the full .geojson.gz, in any
            // letter case.
            const std::string whole = platform::ascii_lowercase(name);
            if (whole.size() >= 11 && ends_with(whole, ".geojson.gz")) out.push_back(geojson_load(root, entry, true));
        }
    }
}

// The flag and the pointer belong together: the table is written only inside call_once on this
// flag. It is never deleted, so pointers to its sets stay valid until the process ends.
struct UserTableCell {
    std::once_flag once;
    UserGeoTable* table = nullptr;
};

UserTableCell& user_cell() {
    static UserTableCell cell;
    return cell;
}

}  // namespace

// The record of visited folders starts empty on each call, so a folder is walked once per call,
// however many links lead to it.
void scan_geo_dir(const fs::path& root, const fs::path& dir, std::vector<UserGeoSet>& out) {
    Visited visited;
    scan(root, dir, out, visited);
}

fs::path geo_folder_path() {
    // With HOME unset or empty the folder is relative to the current directory.
    const char* home = std::getenv("HOME");
    const fs::path base = home && *home ? fs::path(home) / ".config/vantorix" : fs::path(".config/vantorix");
    return base / "geo";
}

UserGeoTable load_user_geo_folder(const fs::path& folder) {
    UserGeoTable table;
    std::error_code ec;
    // A missing folder gives an empty table, not an error.
    if (!fs::is_directory(folder, ec)) return table;
    std::vector<UserGeoSet> sets;
    scan_geo_dir(folder, folder, sets);
    // Directory order is unspecified, so the sets are sorted by id. The stable sort keeps sets
    // with equal ids in scan order, and the last of them replaces the others in the loop below.
    std::stable_sort(sets.begin(), sets.end(), [](const UserGeoSet& a, const UserGeoSet& b) { return a.id < b.id; });
    for (UserGeoSet& s : sets) {
        // The key is a copy, because the set that is moved into the table keeps its own id.
        std::string id = s.id;
        table.insert_or_assign(std::move(id), std::move(s));
    }
    return table;
}

// Has no effect when the table already exists, whether from an earlier preload or from a lookup.
// Calls from several threads wait until the one scan has finished.
void preload_user_geo_sets() {
    UserTableCell& cell = user_cell();
    std::call_once(cell.once, [&] { cell.table = new UserGeoTable(load_user_geo_folder(geo_folder_path())); });
}

// Does not read the folder itself: without an earlier preload it creates an empty table, which
// then stays for good.
const UserGeoTable& user_geo_table() {
    UserTableCell& cell = user_cell();
    std::call_once(cell.once, [&] { cell.table = new UserGeoTable(); });
    return *cell.table;
}

// Ids match exactly, including letter case. The pointer is null for an unknown id and otherwise
// stays valid for the life of the process.
const UserGeoSet* user_geo_set(std::string_view id) {
    const UserGeoTable& table = user_geo_table();
    const auto it = table.find(std::string(id));
    return it == table.end() ? nullptr : &it->second;
}

// Built on the first call and kept. That call also fixes the table through user_geo_table, so the
// preload has to come before it.
const std::vector<const UserGeoSet*>& sorted_user_geo_sets() {
    static const std::vector<const UserGeoSet*>* sorted = [] {
        auto* list = new std::vector<const UserGeoSet*>();
        // Stores addresses of the table's own entries, which is sound because the table does not
        // change once it is built.
        for (const auto& [id, set] : user_geo_table()) list->push_back(&set);
        std::sort(list->begin(), list->end(), [](const UserGeoSet* a, const UserGeoSet* b) { return a->id < b->id; });
        return list;
    }();
    return *sorted;
}

// Returns a copy of the list, which the caller may reorder; the sets it points to are still the
// shared ones.
std::vector<const UserGeoSet*> user_geo_sets() { return sorted_user_geo_sets(); }

}  // namespace plotdsl::geo
