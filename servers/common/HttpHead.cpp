/*
 * Checks and rewrites HTTP/1.x heads passing between clients and the server's routes. checkHead
 * scans a request head as bytes arrive, resuming at the last incomplete line. It refuses bare line
 * feeds, overlong lines or heads and malformed lines, and checkChunked does the same for a chunked
 * body. admit then judges framing, Host and Expect, asks bodyLimit for a POST path's bound, and
 * builds the head the routes see. On replies, fixedReplyHead repairs range headers and closingHead
 * forces a close; refusalReply builds the short reply for a refusal.
 */
#include "common/HttpHead.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace servercommon {

namespace {

// The zero test matters because strchr also matches the string's terminating null.
bool isTokenByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}
// Visible bytes, space and tab (bytes past ASCII pass as opaque text).
bool isValueByte(unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7f); }
bool isTargetByte(unsigned char c) { return c > 0x20 && c != 0x7f; }

std::size_t tokenEnd(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && isTokenByte(static_cast<unsigned char>(line[i]))) ++i;
    return i;
}

// Example: "GET /a HTTP/1.1" has a token up to index 3, a space, the target "/a" up to index 6,
// another space, then the version.
bool validRequestLine(std::string_view line) {
    std::size_t i = tokenEnd(line);
    if (i == 0 || i >= line.size() || line[i] != ' ') return false;
    const std::size_t target = ++i;
    while (i < line.size() && isTargetByte(static_cast<unsigned char>(line[i]))) ++i;
    if (i == target || i >= line.size() || line[i] != ' ') return false;
    const std::string_view version = line.substr(i + 1);
    return version == "HTTP/1.1" || version == "HTTP/1.0";
}

// A request line begun well (method, space, target) whose length is the fault.
bool longTarget(std::string_view line) {
    const std::size_t i = tokenEnd(line);
    // i + 1 < size ensures there is a target byte after the space to test.
    return i > 0 && i + 1 < line.size() && line[i] == ' ' &&
           isTargetByte(static_cast<unsigned char>(line[i + 1]));
}

// The colon must follow the name directly, so "Host :x" is refused; the value may be empty.
bool validHeaderLine(std::string_view line) {
    std::size_t i = tokenEnd(line);
    if (i == 0 || i >= line.size() || line[i] != ':') return false;
    for (++i; i < line.size(); ++i) {
        if (!isValueByte(static_cast<unsigned char>(line[i]))) return false;
    }
    return true;
}

// ASCII case folding only, with no locale.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The header lines of a reply head (after the status line, before the blank line), each
// without its CRLF, handed to `each`.
template <class F>
void eachHeaderLine(std::string_view head, F each) {
    // Skips the first line; stops at the blank line or at a line with no CRLF after it.
    std::size_t pos = head.find("\r\n");
    while (pos != std::string_view::npos) {
        pos += 2;
        const std::size_t end = head.find("\r\n", pos);
        if (end == std::string_view::npos || end == pos) return;
        each(head.substr(pos, end - pos));
        pos = end;
    }
}

std::string_view nameOf(std::string_view line) { return line.substr(0, line.find(':')); }

std::string_view valueOf(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return {};
    std::string_view v = line.substr(colon + 1);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
}

}  // namespace

HeadCheck checkHead(std::string_view bytes, std::size_t maxLine, std::size_t maxHead,
                    std::size_t* resume) {
    // resume holds where the first incomplete line starts, so a later call with more bytes
    // rechecks from that line on; while it is 0 the request line is still unfinished.
    std::size_t pos = resume ? *resume : 0;
    for (;;) {
        const bool first = pos == 0;
        const std::size_t nl = bytes.find('\n', pos);
        const bool whole = nl != std::string_view::npos;
        std::string_view line = bytes.substr(pos, (whole ? nl : bytes.size()) - pos);
        if (whole) {
            if (line.empty() || line.back() != '\r') {
                return {HeadCheck::Refused, 0, 400};  // a bare line feed
            }
            line.remove_suffix(1);
        }
        // The head bound counts through the line feed, and an unfinished line is bounded too, so a
        // client cannot send bytes forever without a newline.
        if (line.size() > maxLine || (whole ? nl + 1 : bytes.size()) > maxHead) {
            // 414 only when the request line begins with a method, a space and a target byte.
            return {HeadCheck::Refused, 0, first && longTarget(line) ? 414 : 400};
        }
        if (!whole) {
            // An empty HeadCheck means more bytes are needed.
            if (resume) *resume = pos;
            return {};
        }
        // After the request line an empty line is allowed, because it ends the head.
        if (first ? !validRequestLine(line) : !line.empty() && !validHeaderLine(line)) {
            return {HeadCheck::Refused, 0, 400};
        }
        if (!first && line.empty()) {
            // The length returned includes the blank line's CRLF.
            return {HeadCheck::Complete, nl + 1, 0};
        }
        pos = nl + 1;
    }
}

Framing framingOf(std::string_view head) {
    Framing f;
    bool length = false, bad = false;
    int codings = 0;
    eachHeaderLine(head, [&](std::string_view line) {
        const std::string_view name = nameOf(line), value = valueOf(line);
        if (sameName(name, "Content-Length")) {
            std::size_t n = 0;
            bool digits = !value.empty();
            for (const char ch : value) {
                digits = digits && ch >= '0' && ch <= '9';
                const std::size_t d = std::size_t(ch - '0');
                // Saturates at SIZE_MAX, so an oversized length still exceeds any limit instead of
                // wrapping.
                n = n > (SIZE_MAX - d) / 10 ? SIZE_MAX : n * 10 + d;  // past every number: the largest
            }
            // Repeated Content-Length lines must agree: "5" then "5" passes, "5" then "6" is bad.
            bad = bad || !digits || (length && n != f.length);
            length = true;
            f.length = digits ? n : 0;
        } else if (sameName(name, "Transfer-Encoding")) {
            // Only a bare "chunked" is accepted; "gzip, chunked" is bad.
            bad = bad || !sameName(value, "chunked");
            ++codings;
        }
    });
    // Two Transfer-Encoding lines, or a length together with a coding, cannot be framed safely.
    if (bad || codings > 1 || (length && codings > 0)) return {Framing::Bad, 0};
    if (codings == 1) return {Framing::Chunked, 0};
    // Content-Length: 0 falls through to None, as if no body was announced.
    if (length && f.length > 0) return {Framing::Length, f.length};
    return {};
}

HeadCheck checkChunked(std::string_view body, std::size_t maxLine, ChunkScan& resume) {
    for (;;) {
        const std::size_t end = body.find("\r\n", resume.at);
        if (end == std::string_view::npos) {
            // An unfinished line is held to maxLine, like a head line.
            if (body.size() - resume.at > maxLine) return {HeadCheck::Refused, 0, 400};
            return {};
        }
        const std::string_view line = body.substr(resume.at, end - resume.at);
        if (resume.trailers) {
            // Trailer lines pass unchecked until the empty line; Complete gives the offset just
            // past it.
            if (line.empty()) return {HeadCheck::Complete, end + 2, 0};
            resume.at = end + 2;
            continue;
        }
        std::size_t size = 0, digits = 0;
        for (; digits < line.size() && std::isxdigit(static_cast<unsigned char>(line[digits])); ++digits) {
            const char ch = line[digits];
            size = size * 16 + std::size_t(ch <= '9' ? ch - '0' : (ch | 0x20) - 'a' + 10);
        }
        // More than 15 hex digits is refused, which keeps size below 2^60; text after ';', space
        // or tab is extension and passes unchecked.
        if (digits == 0 || digits > 15 || (digits < line.size() && line[digits] != ';' &&
                                           line[digits] != ' ' && line[digits] != '\t')) {
            return {HeadCheck::Refused, 0, 400};
        }
        // The total body size the chunk lines declare so far, including a chunk not yet fully
        // arrived.
        resume.announced = resume.data + size;
        if (size == 0) {
            resume.trailers = true;
            resume.at = end + 2;
            continue;
        }
        // Example: "5\r\nhello\r\n" read from 0 has end 1, so next is 1 + 2 + 5 + 2 = 10.
        const std::size_t next = end + 2 + size + 2;
        // resume.at still points at the size line, so it is parsed again once the chunk arrives.
        if (body.size() < next) return {};
        if (body.substr(next - 2, 2) != "\r\n") return {HeadCheck::Refused, 0, 400};
        resume.at = next;
        resume.data += size;
    }
}

namespace {

// The target in origin form: an absolute-form target ("http://host/path?q") loses its scheme and
// authority.
std::string_view originForm(std::string_view target) {
    const std::size_t scheme = target.find("://");
    // Origin-form targets, "*" and anything without "://" pass unchanged.
    if (scheme == std::string_view::npos || target.empty() || target.front() == '/') return target;
    const std::string_view name = target.substr(0, scheme);
    if (!sameName(name, "http") && !sameName(name, "https")) return target;
    const std::string_view rest = target.substr(scheme + 3);
    const std::size_t path = rest.find_first_of("/?");
    if (path == std::string_view::npos) return "/";
    return rest.substr(path);
}

bool carriesContent(std::string_view method) {
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

// Decimal digits only, as a number (false when none or past 18 digits).
bool numberOf(std::string_view text, std::uint64_t& n) {
    // At most 18 digits stays below 10^18, so from_chars cannot overflow the 64-bit result.
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    std::from_chars(text.data(), text.data() + text.size(), n);
    return true;
}

// "bytes=" and one byte range as the grammar has it: "first-", "first-last" with first <= last,
// or "-suffix"; no spaces.
bool oneByteRange(std::string_view value) {
    // Example: "bytes=-500" and "bytes=0-99" pass, while "bytes=5-3" and "bytes=0-1,4-5" fail.
    if (value.substr(0, 6) != "bytes=")
        return false;
    const std::string_view spec = value.substr(6);
    const std::size_t dash = spec.find('-');
    if (dash == std::string_view::npos)
        return false;
    const std::string_view firstText = spec.substr(0, dash), lastText = spec.substr(dash + 1);
    std::uint64_t first = 0, last = 0;
    if (firstText.empty())
        return numberOf(lastText, last);
    if (!numberOf(firstText, first))
        return false;
    return lastText.empty() || (numberOf(lastText, last) && first <= last);
}

// A range's last byte past the end is the end's: "bytes 5-30/20" is "bytes 5-19/20".
std::string clampedRangeHead(std::string_view head) {
    std::string out(head.substr(0, head.find("\r\n") + 2));
    eachHeaderLine(head, [&](std::string_view line) {
        const std::string_view value = valueOf(line);
        const std::size_t dash = value.find('-'), slash = value.find('/');
        std::uint64_t last = 0, total = 0;
        // Example: "bytes 5-30/20" has last 30 and total 20; since 30 >= 20 the line is rebuilt as
        // "bytes 5-19/20". A "*" total fails numberOf, so that line is left unchanged.
        if (sameName(nameOf(line), "Content-Range") && value.substr(0, 6) == "bytes " &&
            dash < slash && slash != std::string_view::npos &&
            numberOf(value.substr(dash + 1, slash - dash - 1), last) &&
            numberOf(value.substr(slash + 1), total) && total > 0 && last >= total) {
            out += "Content-Range: ";
            out.append(value.substr(0, dash + 1));
            out += std::to_string(total - 1);
            out.append(value.substr(slash));
            out += "\r\n";
            return;
        }
        out.append(line);
        out += "\r\n";
    });
    out += "\r\n";
    return out;
}

}  // namespace

Admission admit(std::string_view head, const std::function<std::size_t(std::string_view path)>& bodyLimit) {
    Admission a;
    const std::size_t lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    const std::string_view method = requestLine.substr(0, requestLine.find(' '));
    // min keeps substr in range when the request line has no space.
    std::string_view target = requestLine.substr(std::min(method.size() + 1, requestLine.size()));
    target = target.substr(0, target.find(' '));
    const std::string_view version = requestLine.substr(std::min(requestLine.size(), method.size() + 1 + target.size() + 1));
    const bool http11 = version == "HTTP/1.1";
    // A Range header survives only on GET or HEAD, and only as one valid byte range.
    const bool ranged = method == "GET" || method == "HEAD";
    const std::string_view origin = originForm(target);

    int expects = 0, ranges = 0, hosts = 0;
    bool continues = false, byteRange = true, lengths = false;
    eachHeaderLine(head, [&](std::string_view line) {
        const std::string_view name = nameOf(line), value = valueOf(line);
        if (sameName(name, "Expect")) {
            ++expects;
            // The last Expect line sets continues; more than one Expect line is refused below
            // anyway.
            continues = sameName(value, "100-continue");
        } else if (sameName(name, "Range")) {
            ++ranges;
            byteRange = byteRange && oneByteRange(value);
        } else if (sameName(name, "Host")) {
            ++hosts;
        } else if (sameName(name, "Content-Length")) {
            lengths = true;
        }
    });
    const bool keepRange = ranged && ranges == 1 && byteRange;

    a.framing = framingOf(head);
    // Bad framing; and HTTP/1.1 names its host once (HTTP/1.0 at most once).
    if (a.framing.kind == Framing::Bad || hosts > 1 || (http11 && hosts == 0)) {
        a.kind = Admission::Refuse;
        a.status = 400;
        return a;
    }
    // An expectation other than one "100-continue" cannot be met (HTTP/1.0 has none).
    if (http11 && expects > 0 && (expects > 1 || !continues)) {
        a.kind = Admission::Refuse;
        a.status = 417;
        return a;
    }
    if (a.framing.kind != Framing::None) {
        // Only POST may carry a body. Any other method with framing, or a path for which bodyLimit
        // returns 0, gets 404. The path is passed without its query, so "/up?x=1" becomes "/up".
        a.limit = method == "POST" ? bodyLimit(origin.substr(0, origin.find('?'))) : 0;
        if (a.limit == 0) {
            a.kind = Admission::Refuse;
            a.status = 404;
            return a;
        }
        // A chunked body's size is unknown here; only a declared length can be refused now.
        if (a.framing.kind == Framing::Length && a.framing.length > a.limit) {
            a.kind = Admission::Refuse;
            a.status = 413;
            return a;
        }
        a.kind = Admission::Gather;
        // Expect lines other than a single "100-continue" were refused above, so one Expect here
        // means 100-continue.
        a.sendContinue = http11 && expects == 1;
    }

    // Leaves room for the added "Content-Length: 0" line.
    a.head.reserve(head.size() + 20);
    a.head.append(method);
    a.head += ' ';
    a.head.append(origin);
    a.head += ' ';
    a.head.append(version);
    a.head += "\r\n";
    eachHeaderLine(head, [&](std::string_view line) {
        const std::string_view name = nameOf(line);
        // Expect is answered here, so it never reaches the routes; a Range header that fails
        // keepRange is dropped.
        if (sameName(name, "Expect") || (sameName(name, "Range") && !keepRange)) return;
        a.head.append(line);
        a.head += "\r\n";
    });
    // Without a length or coding a request has no body: the routes are told so.
    if (a.framing.kind == Framing::None && !lengths && carriesContent(method)) {
        a.head += "Content-Length: 0\r\n";
    }
    a.head += "\r\n";
    return a;
}

std::string fixedReplyHead(std::string_view head) {
    const int status = replyStatus(head);
    if (status == 206)
        return clampedRangeHead(head);
    if (status != 416)
        return std::string(head);
    // An unsatisfiable range names only the whole length.
    std::string out(head.substr(0, head.find("\r\n") + 2));
    eachHeaderLine(head, [&](std::string_view line) {
        if (!sameName(nameOf(line), "Content-Range")) {
            out.append(line);
            out += "\r\n";
            return;
        }
        const std::string_view value = valueOf(line);
        const std::size_t slash = value.rfind('/');
        const std::string_view total = slash == std::string_view::npos ? std::string_view() : value.substr(slash + 1);
        // A total that is not all digits, such as "*", drops the Content-Range line entirely.
        if (!total.empty() && total.find_first_not_of("0123456789") == std::string_view::npos) {
            out += "Content-Range: bytes */";
            out.append(total);
            out += "\r\n";
        }
    });
    out += "\r\n";
    return out;
}

std::string closingHead(std::string_view head) {
    std::string out(head.substr(0, head.find("\r\n") + 2));
    eachHeaderLine(head, [&](std::string_view line) {
        // Every Connection and Keep-Alive line is removed, so exactly one Connection: close
        // remains.
        if (!sameName(nameOf(line), "Connection") && !sameName(nameOf(line), "Keep-Alive")) {
            out.append(line);
            out += "\r\n";
        }
    });
    out += "Connection: close\r\n\r\n";
    return out;
}

int replyStatus(std::string_view head) {
    // Reads the three status digits at offsets 9 to 11 of "HTTP/1.x NNN"; anything else gives 0.
    if (head.size() < 12 || head.substr(0, 7) != "HTTP/1." || head[8] != ' ') return 0;
    int status = 0;
    for (std::size_t i = 9; i < 12; ++i) {
        if (head[i] < '0' || head[i] > '9') return 0;
        status = status * 10 + (head[i] - '0');
    }
    return status;
}

bool saysClose(std::string_view head) {
    bool close = false;
    eachHeaderLine(head, [&](std::string_view line) {
        // Only a value that is exactly "close", ignoring case, counts; a list such as "keep-alive,
        // close" does not.
        close = close || (sameName(nameOf(line), "Connection") && sameName(valueOf(line), "close"));
    });
    return close;
}

std::string refusalReply(int status) {
    // Any other status keeps its number but gets the "Bad Request" text.
    const char* text = status == 404   ? "Not Found"
                       : status == 413 ? "Payload Too Large"
                       : status == 414 ? "URI Too Long"
                       : status == 417 ? "Expectation Failed"
                       : status == 503 ? "Service Unavailable"
                                       : "Bad Request";
    char reply[256];
    std::snprintf(reply, sizeof reply,
                  "HTTP/1.1 %d %s\r\nConnection: close\r\nContent-Type: text/plain\r\n"
                  "Content-Length: %zu\r\n\r\n%s\n",
                  status, text, std::strlen(text) + 1, text);
    return reply;
}

}  // namespace servercommon
