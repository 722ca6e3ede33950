#pragma once
// Strict checks of a request's line and headers, before the HTTP library reads them, and the
// head of a reply after which the connection closes.

#include <cstddef>
#include <string>
#include <string_view>

namespace servercommon {

struct HeadCheck {
    enum Kind { Incomplete, Complete, Refused };
    Kind kind = Incomplete;
    std::size_t length = 0;  // Complete: the head's bytes, its blank line included
    int status = 0;          // Refused: 400, or 414 for a request line too long
};

// Looks at the bytes a connection sent for its next request. Lines end with CRLF; the request
// line is `method SP target SP HTTP/1.x`; a header line is `name:value` with the name a token
// (nothing between it and the colon), no line folded onto the one before, and no control byte
// but a tab in a value. A line longer than `maxLine` or a head longer than `maxHead` is refused
// as soon as it shows, complete or not: a request line with 414, the rest with 400.
// With `resume`, the check starts at *resume (0, or the start of a line the last check passed)
// and an incomplete head leaves there the start of its unfinished line.
HeadCheck checkHead(std::string_view bytes, std::size_t maxLine, std::size_t maxHead,
                    std::size_t* resume = nullptr);

// How a checked head's body is framed: none, a length, chunks, or anything else (lengths that
// disagree, a length and a coding, another coding, or an Expect header) that the library decides.
struct Framing {
    enum Kind { None, Length, Chunked, Other };
    Kind kind = None;
    std::size_t length = 0;  // Length
};
Framing framingOf(std::string_view head);

// Where a chunked body (from its first chunk-size line) ends: Complete with its length, its
// trailers included; Refused (400) when it is not chunks; Incomplete otherwise. `resume` carries
// the scan from one call to the next over the same growing bytes.
struct ChunkScan {
    std::size_t at = 0;  // the start of the next chunk-size or trailer line
    bool trailers = false;
};
HeadCheck checkChunked(std::string_view body, std::size_t maxLine, ChunkScan& resume);

// A reply's head (status line to blank line) that closes its connection: its Connection and
// Keep-Alive headers replaced by "Connection: close".
std::string closingHead(std::string_view head);

// The head's status code (0 when it is no reply head).
int replyStatus(std::string_view head);

// True when the reply head carries "Connection: close".
bool saysClose(std::string_view head);

// A whole reply with no body to speak of, closing its connection.
std::string refusalReply(int status);

}  // namespace servercommon
