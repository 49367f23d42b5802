// libFuzzer target for the password containers: arbitrary bytes as this
// program's encrypted container and as a protected workbook, opened with a
// fixed password. Either gives the package or an error, never more.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "projectdef/encrypt/container.h"
#include "projectdef/encrypt/ooxml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (projectdef::is_encrypted_container(bytes)) (void)projectdef::encrypted_container_read(bytes, "fuzz");
    (void)projectdef::ooxml_decrypt(bytes, "fuzz");
    return 0;
}
