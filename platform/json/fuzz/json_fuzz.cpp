// libFuzzer target for the JSON reader: arbitrary bytes read as one
// buffered document and checked to end there.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/json/buffered.h"
#include "platform/json/reader.h"
#include "platform/json/record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    json::TextReader reader(text);
    json::TextSource source(reader);
    auto value = source.read_buffered();
    if (value) (void)reader.finish();
    return 0;
}
