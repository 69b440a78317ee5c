/*
 * Turns HTTP requests and results into length-prefixed byte frames and back, and cuts a byte
 * stream into such frames. Encoding gathers the fields in a Writer, which puts the length in front
 * at the end; FrameReader::next() strips that length again, so the decoders take only what follows
 * it. Nothing in a frame names its fields, so each decoder must read them in exactly the order and
 * widths its encoder wrote. Malformed contents make a decoder return nullopt, while an oversized
 * length stops the FrameReader for good.
 */
#include "Foundation/Http/HttpFrames.h"

#include <cstring>

namespace harbex::httpframes {

namespace {

// Builds one frame by appending fields in call order. finish() moves the buffer out, so a Writer
// serves for a single frame.
class Writer {
public:
    Writer() { text.resize(4); } // the length, written by finish()

    void number(std::uint64_t value, int bytes) {
        // Shifting rather than copying memory keeps the byte order the same on any machine: 300 in
        // four bytes goes out as 2C 01 00 00.
        for (int index = 0; index < bytes; ++index)
            text += static_cast<char>((value >> (8 * index)) & 0xFF);
    }
    void u8(std::uint8_t value) { number(value, 1); }
    void u32(std::uint32_t value) { number(value, 4); }
    void u64(std::uint64_t value) { number(value, 8); }
    void real(double value) {
        // The double's bit pattern travels as an integer, so the value comes back exactly, with no
        // rounding through text.
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        u64(bits);
    }
    void string(std::string_view value) {
        u32(static_cast<std::uint32_t>(value.size()));
        text.append(value);
    }
    void headers(const HttpHeaders& headers) {
        u32(static_cast<std::uint32_t>(headers.size()));
        for (const auto& [name, value] : headers) {
            string(name);
            string(value);
        }
    }
    std::string finish() {
        // The length leaves out its own four bytes: a buffer of 25 bytes announces 21.
        const auto length = static_cast<std::uint32_t>(text.size() - 4);
        for (int index = 0; index < 4; ++index)
            text[index] = static_cast<char>((length >> (8 * index)) & 0xFF);
        return std::move(text);
    }

private:
    std::string text;
};

// Takes fields off the front of a view it doesn't own, so the bytes must outlive it. A failure
// sticks: decoders can read field after field and ask complete() once at the end.
class Reader {
public:
    explicit Reader(std::string_view bytes) : rest(bytes) {}

    bool number(std::uint64_t& value, std::size_t bytes) {
        // A short read consumes nothing and leaves `value` as it was, which is why take() starts
        // from zero.
        if (rest.size() < bytes) {
            failed = true;
            return false;
        }
        value = 0;
        for (std::size_t index = 0; index < bytes; ++index)
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(rest[index])) << (8 * index);
        rest.remove_prefix(bytes);
        return true;
    }
    std::uint64_t u8() { return take(1); }
    std::uint64_t u32() { return take(4); }
    std::uint64_t u64() { return take(8); }
    double real() {
        const std::uint64_t bits = u64();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string string() {
        const std::uint64_t size = u32();
        // `failed` is tested too because a length that could not be read comes back as 0 and would
        // pass for an empty text. Comparing before copying keeps a false length from causing a
        // large allocation.
        if (failed || rest.size() < size) {
            failed = true;
            return {};
        }
        std::string value(rest.substr(0, size));
        rest.remove_prefix(size);
        return value;
    }
    HttpHeaders headers() {
        HttpHeaders headers;
        const std::uint64_t count = u32();
        // Each header takes at least eight bytes: a count beyond that is a broken frame.
        if (failed || count > rest.size() / 8) {
            failed = true;
            return headers;
        }
        for (std::uint64_t index = 0; index < count && !failed; ++index) {
            std::string name = string();
            std::string value = string();
            headers.emplace_back(std::move(name), std::move(value));
        }
        return headers;
    }
    // Every byte read and nothing left over.
    bool complete() const { return !failed && rest.empty(); }

private:
    std::uint64_t take(std::size_t bytes) {
        std::uint64_t value = 0;
        number(value, bytes);
        return value;
    }

    std::string_view rest;
    bool failed = false;
};

// These values are written into frames, so both sides must agree on them.
enum class Outcome : std::uint8_t { response = 0, error = 1 };

} // namespace

std::string encodeRequest(std::uint64_t id, const HttpRequest& request) {
    Writer writer;
    writer.u64(id);
    writer.string(request.method);
    writer.string(request.url);
    writer.headers(request.headers);
    writer.string(request.body);
    writer.real(request.timeoutSeconds);
    writer.u64(request.maximumBodyBytes);
    writer.u8(static_cast<std::uint8_t>(request.redirects));
    return writer.finish();
}

std::string encodeResult(std::uint64_t id, const HttpClient::Result& result) {
    Writer writer;
    writer.u64(id);
    if (result) {
        writer.u8(static_cast<std::uint8_t>(Outcome::response));
        writer.u32(static_cast<std::uint32_t>(result->status));
        writer.headers(result->headers);
        writer.string(result->body);
    } else {
        writer.u8(static_cast<std::uint8_t>(Outcome::error));
        writer.u8(static_cast<std::uint8_t>(result.error().kind));
        writer.u8(result.error().hostNotFound ? 1 : 0);
        writer.string(result.error().message);
    }
    return writer.finish();
}

std::optional<std::pair<std::uint64_t, HttpRequest>> decodeRequest(std::string_view contents) {
    Reader reader(contents);
    const std::uint64_t id = reader.u64();
    HttpRequest request;
    request.method = reader.string();
    request.url = reader.string();
    request.headers = reader.headers();
    request.body = reader.string();
    request.timeoutSeconds = reader.real();
    request.maximumBodyBytes = static_cast<std::size_t>(reader.u64());
    const std::uint64_t redirects = reader.u8();
    // The range is checked before the cast, so no value outside the enum gets through. This relies
    // on `none` being the last enumerator; one added after it would be refused here.
    if (!reader.complete() || redirects > static_cast<std::uint64_t>(HttpRedirects::none))
        return std::nullopt;
    request.redirects = static_cast<HttpRedirects>(redirects);
    return std::pair{id, std::move(request)};
}

std::optional<std::pair<std::uint64_t, HttpClient::Result>> decodeResult(std::string_view contents) {
    Reader reader(contents);
    const std::uint64_t id = reader.u64();
    // Any byte may land in this enum, so values other than 0 and 1 are turned away below. A
    // missing byte reads as 0 and takes the response branch, where complete() then fails.
    const auto outcome = static_cast<Outcome>(reader.u8());
    if (outcome == Outcome::response) {
        HttpResponse response;
        response.status = static_cast<int>(reader.u32());
        response.headers = reader.headers();
        response.body = reader.string();
        if (!reader.complete())
            return std::nullopt;
        return std::pair{id, HttpClient::Result(std::move(response))};
    }
    if (outcome != Outcome::error)
        return std::nullopt;
    HttpError error;
    const std::uint64_t kind = reader.u8();
    // Relies on `other` staying the last kind, as an enumerator after it would be rejected.
    if (kind > static_cast<std::uint64_t>(HttpError::Kind::other))
        return std::nullopt;
    error.kind = static_cast<HttpError::Kind>(kind);
    error.hostNotFound = reader.u8() != 0;
    error.message = reader.string();
    if (!reader.complete())
        return std::nullopt;
    return std::pair{id, HttpClient::Result(std::move(error))};
}

std::optional<std::string_view> FrameReader::next() {
    if (broken_)
        return std::nullopt;
    // What earlier frames took is let go before more is kept.
    if (start > 0 && start * 2 >= bytes.size()) {
        // Erasing only once at least half the buffer is used up keeps the bytes moved no greater
        // than those dropped: with 100 buffered, it waits until `start` reaches 50.
        bytes.erase(0, start);
        start = 0;
    }
    if (bytes.size() - start < 4)
        return std::nullopt;
    std::uint32_t length = 0;
    for (int index = 0; index < 4; ++index)
        length |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[start + index])) << (8 * index);
    // Tested before waiting for the contents, so an excessive length is refused at once instead of
    // being buffered for.
    if (length > largestFrame) {
        broken_ = true;
        return std::nullopt;
    }
    // `start` has not moved yet, so a partly arrived frame has its length read afresh on the next
    // call.
    if (bytes.size() - start - 4 < length)
        return std::nullopt;
    // The view points into `bytes`, so an append() may invalidate it as well as the next call
    // here.
    const std::string_view contents(bytes.data() + start + 4, length);
    start += 4 + length;
    return contents;
}

} // namespace harbex::httpframes
