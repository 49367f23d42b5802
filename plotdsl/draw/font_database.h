// The font database that plot text is drawn with: the system's fonts and the
// five generic family names, built once per process by its first user and
// shared, read-only, by every rasterisation afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plotdsl {

enum class GenericFamily : std::uint8_t { Serif = 0, SansSerif = 1, Cursive = 2, Fantasy = 3, Monospace = 4 };

class FontDatabase {
public:
    // The fonts of the system's standard font configuration. The fonts the
    // application registers for its own window are not part of it.
    static std::shared_ptr<const FontDatabase> load_system();
    // Only the fonts found in `folders`, without the system configuration.
    static std::shared_ptr<const FontDatabase> load_folders(const std::vector<std::string>& folders);

    ~FontDatabase();
    FontDatabase(const FontDatabase&) = delete;
    FontDatabase& operator=(const FontDatabase&) = delete;

    // The family a generic name stands for: serif "Times New Roman",
    // sans-serif the first installed of "Helvetica Neue", "Helvetica",
    // "Arial", "Liberation Sans", "Noto Sans", "DejaVu Sans", "FreeSans"
    // ("Arial" when none is), cursive "Comic Sans MS", fantasy "Impact",
    // monospace "Courier New".
    const std::string& generic_family(GenericFamily generic) const;

    // Whether the database holds a face of `family`.
    bool has_family(std::string_view family) const;

    // Makes this database the one the SVG renderer lays text out with on the
    // calling thread. Per-thread state: each thread gets its own text layout
    // cache over the shared font set; repeated calls are cheap.
    void use_on_this_thread() const;

private:
    struct Config;
    explicit FontDatabase(std::unique_ptr<Config> config);
    // Null `folders`: the system configuration.
    static std::shared_ptr<const FontDatabase> create(const std::vector<std::string>* folders);

    std::unique_ptr<Config> config_;
    std::array<std::string, 5> generic_;
};

// The process's font database, built on the first call (other first callers
// wait for it) and never rebuilt or freed.
std::shared_ptr<const FontDatabase> shared_font_database();

}  // namespace plotdsl
