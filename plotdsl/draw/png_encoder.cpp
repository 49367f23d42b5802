/*
 * Turns a block of RGBA pixels into a PNG held in memory: signature, IHDR, one zlib stream cut
 * into IDAT chunks, then IEND. begin_chunk reserves the length field and finish_chunk fills it in
 * once the data is there, so the two are called in pairs with nothing but that chunk's data
 * appended in between. The compressed rows are gathered in a buffer of their own first, and
 * failures come back as an error result.
 */
#include "plotdsl/draw/png_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <string>

namespace plotdsl {

namespace {

// PNG integers are big-endian, so the shifts emit the high byte first on any host: 300 becomes 0,
// 0, 1, 44.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// Appends a chunk whose data already sits at out[start + 8 ...]; fills in
// its length and type and appends the CRC of type and data.
void finish_chunk(std::vector<std::uint8_t>& out, std::size_t start) {
    const auto length = static_cast<std::uint32_t>(out.size() - start - 8);
    out[start] = static_cast<std::uint8_t>(length >> 24);
    out[start + 1] = static_cast<std::uint8_t>(length >> 16);
    out[start + 2] = static_cast<std::uint8_t>(length >> 8);
    out[start + 3] = static_cast<std::uint8_t>(length);
    // The CRC leaves out the length field but takes in the four type bytes: the 13 data bytes of
    // IHDR give a CRC over 17.
    const uLong crc = crc32(crc32(0, nullptr, 0), out.data() + start + 4, length + 4);
    put_u32(out, static_cast<std::uint32_t>(crc));
}

// Returns an offset rather than a pointer, because appending the data may reallocate the buffer.
std::size_t begin_chunk(std::vector<std::uint8_t>& out, const char (&type)[5]) {
    const std::size_t start = out.size();
    put_u32(out, 0);
    out.insert(out.end(), type, type + 4);
    return start;
}

std::string zlib_message(const z_stream& zs, int code) {
    return std::string("encode_png: ") + (zs.msg ? zs.msg : "deflate failed with code " + std::to_string(code));
}

}  // namespace

platform::Result<std::vector<std::uint8_t>> encode_png(std::span<const std::uint8_t> rgba,
                                                       std::uint32_t width, std::uint32_t height) {
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    // With zero sides refused, the row loop runs at least once and so reaches Z_FINISH. A 3 by 2
    // image must bring exactly 24 bytes.
    if (width == 0 || height == 0 || rgba.size() != row_bytes * height) {
        return platform::Err("encode_png: the pixel buffer does not match the image size");
    }
    static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> out(kSignature.begin(), kSignature.end());

    std::size_t chunk = begin_chunk(out, "IHDR");
    put_u32(out, width);
    put_u32(out, height);
    out.insert(out.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
    finish_chunk(out, chunk);

    z_stream zs{};
    if (int code = deflateInit(&zs, 1); code != Z_OK) {
        return platform::Err(zlib_message(zs, code));
    }
    std::vector<std::uint8_t> compressed;
    std::array<std::uint8_t, 65536> buffer;
    // Slot 0 holds the filter type that PNG expects before each row; the loop overwrites only the
    // bytes after it.
    std::vector<std::uint8_t> filtered(row_bytes + 1);
    filtered[0] = 0;  // no prediction
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = rgba.data() + y * row_bytes;
        std::copy_n(row, row_bytes, filtered.begin() + 1);
        zs.next_in = filtered.data();
        zs.avail_in = static_cast<uInt>(filtered.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        int code = Z_OK;
        // A full output buffer may hide pending output, so deflate is called again; if nothing was
        // left, that call reports Z_BUF_ERROR, which is why it does not count as a failure. The
        // last row repeats until Z_STREAM_END.
        do {
            zs.next_out = buffer.data();
            zs.avail_out = static_cast<uInt>(buffer.size());
            code = deflate(&zs, flush);
            if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
                std::string message = zlib_message(zs, code);
                deflateEnd(&zs);
                return platform::Err(std::move(message));
            }
            compressed.insert(compressed.end(), buffer.data(), zs.next_out);
        } while (zs.avail_out == 0 || (flush == Z_FINISH && code != Z_STREAM_END));
    }
    deflateEnd(&zs);
    // A chunk holds less than 2^31 bytes; the stream continues across IDAT
    // chunks.
    constexpr std::size_t kMaxChunk = std::size_t{1} << 30;
    for (std::size_t at = 0; at < compressed.size(); at += kMaxChunk) {
        chunk = begin_chunk(out, "IDAT");
        const std::size_t n = std::min(kMaxChunk, compressed.size() - at);
        out.insert(out.end(), compressed.begin() + static_cast<std::ptrdiff_t>(at),
                   compressed.begin() + static_cast<std::ptrdiff_t>(at + n));
        finish_chunk(out, chunk);
    }

    // An empty chunk: length 0, and a CRC over the type alone.
    finish_chunk(out, begin_chunk(out, "IEND"));
    return out;
}

}  // namespace plotdsl
