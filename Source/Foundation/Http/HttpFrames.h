#pragma once

#include "Foundation/Http/HttpClient.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace harbex::httpframes {

// What the application and its HTTP helper (harbex-http) say to each other over
// a pair of pipes: a request goes one way and its result comes back under the
// same number, in whatever order the requests finish. A frame is its length in
// four bytes, least significant first, then that many bytes. In a frame a
// number is little-endian and a text is its length (four bytes) then its bytes.

// The largest frame either side takes: anything longer is a broken stream.
inline constexpr std::uint32_t largestFrame = 1u << 30;

std::string encodeRequest(std::uint64_t id, const HttpRequest& request);
std::string encodeResult(std::uint64_t id, const HttpClient::Result& result);

// nullopt when the bytes are not one well-formed frame's contents.
std::optional<std::pair<std::uint64_t, HttpRequest>> decodeRequest(std::string_view contents);
std::optional<std::pair<std::uint64_t, HttpClient::Result>> decodeResult(std::string_view contents);

// Bytes as they arrive from a pipe, cut into frames.
class FrameReader {
public:
    void append(const char* data, std::size_t size) { bytes.append(data, size); }
    // The contents of the next whole frame (valid until the next call), nullopt
    // when none has arrived whole yet. After a length over `largestFrame` it
    // stays broken and gives nothing more.
    std::optional<std::string_view> next();
    bool broken() const { return broken_; }

private:
    std::string bytes;
    std::size_t start = 0;
    bool broken_ = false;
};

} // namespace harbex::httpframes
