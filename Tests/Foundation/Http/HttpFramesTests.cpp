/*
 * Checks that encoded requests and results survive a trip through FrameReader, and that damaged
 * ones are refused. The encoders return a four-byte prefix followed by the contents; the reader
 * takes bytes in pieces and hands back the contents alone, which the decoders turn into an id with
 * a request or a result. The first test runs that path at several chunk sizes, while the second
 * cuts, pads or alters encoded bytes directly.
 */
#include "Foundation/Http/HttpFrames.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::httpframes;

namespace {

// Feeds the bytes to a reader a few at a time, as a pipe may hand them over.
std::vector<std::string> framesOf(const std::string& bytes, std::size_t chunk) {
    // One reader serves the whole stream, because a frame begun in one chunk has to be finished by
    // later ones.
    FrameReader reader;
    std::vector<std::string> frames;
    // The chunk must not be zero, or the loop would not advance. The last piece may be shorter: 10
    // bytes in chunks of 4 go in as 4, 4 and 2.
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        reader.append(bytes.data() + at, std::min(chunk, bytes.size() - at));
        // One append can complete several frames, so the reader is drained before it gets more.
        while (auto frame = reader.next())
            frames.emplace_back(*frame);
    }
    EXPECT_FALSE(reader.broken());
    return frames;
}

} // namespace

TEST(HttpFrames, RequestsAndResultsComeThroughWholeHoweverTheBytesArrive) {
    // The body needs its explicit length of 4: built from the literal alone it would end at the
    // leading NUL and be empty.
    const HttpRequest request{.method = "PATCH",
                              .url = "https://example.test/a?b=c",
                              .headers = {{"Authorization", "Bearer x"}, {"X-Empty", ""}},
                              .body = std::string("\0\xff{}", 4),
                              .timeoutSeconds = 2.5,
                              .maximumBodyBytes = 1'000'000,
                              .redirects = HttpRedirects::httpsOnly};
    // A body of 70000 bytes does not fit a 16-bit length and spans many chunks of 4096.
    HttpResponse response{.status = 503, .headers = {{"Retry-After", "7"}}, .body = std::string(70000, '\x80')};
    HttpError error{.kind = HttpError::Kind::cannotConnect, .message = "Could not connect.", .hostNotFound = true};
    const std::string stream = encodeRequest(7, request) + encodeResult(8, HttpClient::Result(response)) +
                               encodeResult(9, HttpClient::Result(error));
    // Chunks of 1 and 3 split even the four-byte prefix; the last size delivers all three frames
    // in one append.
    for (const std::size_t chunk : {std::size_t(1), std::size_t(3), std::size_t(4096), stream.size()}) {
        SCOPED_TRACE(chunk);
        const auto frames = framesOf(stream, chunk);
        ASSERT_EQ(frames.size(), 3u);

        const auto decodedRequest = decodeRequest(frames[0]);
        ASSERT_TRUE(decodedRequest);
        EXPECT_EQ(decodedRequest->first, 7u);
        EXPECT_EQ(decodedRequest->second.method, request.method);
        EXPECT_EQ(decodedRequest->second.url, request.url);
        EXPECT_EQ(decodedRequest->second.headers, request.headers);
        EXPECT_EQ(decodedRequest->second.body, request.body);
        EXPECT_EQ(decodedRequest->second.timeoutSeconds, request.timeoutSeconds);
        EXPECT_EQ(decodedRequest->second.maximumBodyBytes, request.maximumBodyBytes);
        EXPECT_EQ(decodedRequest->second.redirects, request.redirects);

        const auto decodedResponse = decodeResult(frames[1]);
        ASSERT_TRUE(decodedResponse && decodedResponse->second);
        EXPECT_EQ(decodedResponse->first, 8u);
        EXPECT_EQ(decodedResponse->second->status, 503);
        EXPECT_EQ(decodedResponse->second->headers, response.headers);
        EXPECT_EQ(decodedResponse->second->body, response.body);

        const auto decodedError = decodeResult(frames[2]);
        // Decoding succeeds here; it is the decoded result that holds an error.
        ASSERT_TRUE(decodedError && !decodedError->second);
        EXPECT_EQ(decodedError->second.error().kind, HttpError::Kind::cannotConnect);
        EXPECT_TRUE(decodedError->second.error().hostNotFound);
        EXPECT_EQ(decodedError->second.error().message, error.message);
    }
}

TEST(HttpFrames, CutOrPaddedContentsAndOverlongFramesAreRefused) {
    const std::string request = encodeRequest(1, {.url = "http://x/", .headers = {{"A", "b"}}, .body = "body"});
    const std::string result = encodeResult(2, HttpClient::Result(HttpResponse{.status = 200, .body = "ok"}));
    // Tries each proper prefix of the contents, from empty to one byte short, so no cut may pass
    // for a complete request.
    for (std::size_t length = 0; length < request.size() - 4; ++length)
        EXPECT_FALSE(decodeRequest(std::string_view(request).substr(4, length))) << length;
    for (std::size_t length = 0; length < result.size() - 4; ++length)
        EXPECT_FALSE(decodeResult(std::string_view(result).substr(4, length))) << length;
    EXPECT_FALSE(decodeRequest(request.substr(4) + "x"));
    EXPECT_FALSE(decodeResult(result.substr(4) + "x"));

    std::string badKind = encodeResult(3, HttpClient::Result(HttpError{.message = "m"}));
    // Contents start at index 4, so this changes the byte at index 9 of what decodeResult
    // receives.
    badKind[4 + 8 + 1] = 9; // past the last kind of error
    EXPECT_FALSE(decodeResult(badKind.substr(4)));

    FrameReader reader;
    // Four bytes that give a length of at least 2147483647 in either byte order. No contents
    // follow, so the length alone has to cause the refusal.
    const std::string overlong = "\xff\xff\xff\x7f";
    reader.append(overlong.data(), overlong.size());
    EXPECT_FALSE(reader.next());
    // An unfinished frame also yields nothing from next(), so broken() is what tells the two
    // apart.
    EXPECT_TRUE(reader.broken());
    reader.append(request.data(), request.size());
    EXPECT_FALSE(reader.next()) << "a broken stream gives nothing more";
}
