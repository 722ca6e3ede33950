#pragma once
// Strict checks of a request's line and headers, before the HTTP library reads them, and the
// head of a reply after which the connection closes.

#include <cstddef>
#include <functional>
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

// How a checked head's body is framed: none, a length, chunks, or badly (a length that is no
// number, lengths that disagree, a length and a coding, a coding other than one "chunked", or
// two Transfer-Encoding lines). A length past every number counts as the largest.
struct Framing {
    enum Kind { None, Length, Chunked, Bad };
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
    std::size_t data = 0;       // bytes of the chunks passed
    std::size_t announced = 0;  // data plus the size of the chunk begun
};
HeadCheck checkChunked(std::string_view body, std::size_t maxLine, ChunkScan& resume);

// What the server does with a whole, checked request head before any of its body is read.
struct Admission {
    enum Kind {
        Serve,   // no body: a worker serves it
        Gather,  // a body for a route that reads one, within its limit: gathered, then served
        Refuse,  // `status` and the connection closes
    };
    Kind kind = Serve;
    int status = 0;  // Refuse: 400 (framing, Host), 404 (a body where none belongs), 413, 417
    Framing framing;
    std::size_t limit = 0;        // Gather: the most body the route reads
    bool sendContinue = false;    // Gather: the client waits for "100 Continue"
    // The head as the routes see it: the target in origin form, no Expect line (the server
    // answers expectations itself), Range only on a GET or HEAD asking for one well-formed byte
    // range (a reply is never larger than what it serves; a malformed one is ignored), and
    // "Content-Length: 0" on a body-carrying method that announced no body.
    std::string head;
};
// `bodyLimit` gives, for a POST's path (its query cut off), the most body its route reads, or 0
// when it reads none.
Admission admit(std::string_view head, const std::function<std::size_t(std::string_view path)>& bodyLimit);

// A reply's head as the client gets it: a 416's Content-Range names only the whole length
// ("bytes */N"), a 206's ends at most at the last byte.
std::string fixedReplyHead(std::string_view head);

// A reply's head (status line to blank line) that closes its connection: its Connection and
// Keep-Alive headers replaced by "Connection: close".
std::string closingHead(std::string_view head);

// The head's status code (0 when it is no reply head).
int replyStatus(std::string_view head);

// True when the reply head carries "Connection: close".
bool saysClose(std::string_view head);

// A whole reply with no body to speak of, closing its connection.
std::string refusalReply(int status);

// The interim reply to "Expect: 100-continue".
constexpr std::string_view kContinueReply = "HTTP/1.1 100 Continue\r\n\r\n";

}  // namespace servercommon
