/*
 * Serves the social network's REST calls and web pages over one SocialStore. A POST to
 * /restserver.php is parsed as multipart form data. rest then checks the API key, the XML-safe
 * text, the session and the signature, and dispatches by method name to store calls. Writes first
 * take a FreeSpaceFloor reservation, and the store checks the quota. The GET views and the login,
 * permission and feed dialogs share viewerOf, maySee and the page texts chosen by locale. An
 * upload writes a locked photo file before its row, and the constructor sweeps every unlocked
 * photo file that no row names.
 */
#include "social/SocialService.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unordered_set>

#include "common/BoundedBody.h"
#include "common/BoundedServer.h"
#include "common/Secure.h"
#include "net/SNRequest.h"
#include "net/SNUtil.h"
#include "platform/Image.h"
#include "platform/Jpeg.h"
#include "social/SocialStore.h"

namespace socialservice {

namespace {

// The name of a photo file: 32 hexadecimal digits and ".jpg".
bool isPhotoFileName(const std::string& name) {
    // The first character that is not lowercase hex must sit at 32, where ".jpg" begins. So all 32
    // characters before it are hex, and uppercase names are refused.
    return name.size() == 36 && name.compare(32, 4, ".jpg") == 0 &&
           name.find_first_not_of("0123456789abcdef") == 32;
}

// A new file, held under an exclusive lock from its making until this is gone.
class LockedFile {
  public:
    // O_EXCL and O_NOFOLLOW make the open fail on an existing name or a symlink instead of writing
    // through it.
    explicit LockedFile(std::string path) : m_path(std::move(path)) {
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
        // LOCK_NB makes a lock that a sweep already holds fail at once rather than block the
        // upload. The inode and device compare the open descriptor with what the path names now.
        struct stat held {}, named {};
        // Locked before anyone else could, and still under its name.
        if (m_fd >= 0 && (::flock(m_fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(m_fd, &held) != 0 ||
                          ::lstat(m_path.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
                          held.st_dev != named.st_dev)) {
            ::close(m_fd);
            // After any failed check the descriptor is gone. made() reports false, and write and
            // remove then do nothing.
            m_fd = -1;
        }
    }
    // Closing the descriptor drops the flock, which is what lets a later sweep take the file.
    ~LockedFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    bool made() const { return m_fd >= 0; }
    // Writes all the bytes and syncs them.
    bool write(const std::string& bytes) {
        std::size_t done = 0;
        // Loops because one write may store fewer bytes than asked. A zero or negative return ends
        // with false, and a negative one leaves errno set for the caller.
        while (m_fd >= 0 && done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return false;
            done += std::size_t(n);
        }
        // The bytes are on disk before the row naming the file is stored. An empty string writes
        // nothing and only syncs.
        return m_fd >= 0 && ::fsync(m_fd) == 0;
    }
    void remove() {
        // Unlinks by name only while the descriptor is still open, so a file that failed the
        // constructor's checks is never removed here.
        if (m_fd >= 0) ::unlink(m_path.c_str());
    }

  private:
    std::string m_path;
    // -1 whenever the file was not made or failed its checks.
    int m_fd = -1;
};

// Text for XML and HTML: markup characters and carriage returns escaped, other control
// characters dropped, bytes that are not UTF-8 and U+FFFE and U+FFFF (rows stored before input
// was checked) replaced.
std::string xmlEscape(const std::string& raw) {
    // The loop works on the converted text. A multi-byte character therefore passes byte by byte
    // through the default case, each byte being 0x80 or above.
    const std::string text = servercommon::asUtf8(raw);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF in UTF-8. Either becomes EF BF BD, and i +=
        // 2 plus the loop's step skips all three bytes.
        if (text.compare(i, 2, "\xef\xbf") == 0 && i + 2 < text.size() &&
            (text[i + 2] == '\xbe' || text[i + 2] == '\xbf')) {
            out += "\xef\xbf\xbd";
            i += 2;
            continue;
        }
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            // A reader turns a literal carriage return into a line feed.
            case '\r': out += "&#13;"; break;
            default:
                // Control characters other than tab and line breaks are not allowed in XML.
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') {
                    // Compared as unsigned, so UTF-8 bytes pass. Only 0x00 to 0x1F other than tab
                    // and line feed are dropped, and 0x7F stays.
                    out += c;
                }
        }
    }
    return out;
}

std::string element(const std::string& name, const std::string& text) {
    // An empty text gives a self-closing element: element("caption", "") is <caption/>.
    if (text.empty()) {
        return "<" + name + "/>";
    }
    return "<" + name + ">" + xmlEscape(text) + "</" + name + ">";
}

// At most `bytes` of the text, cut before a character that would not fit whole; whether it was
// cut.
std::pair<std::string, bool> headOf(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) {
        return {text, false};
    }
    std::size_t end = bytes;
    // Steps back over at most three continuation bytes (10xxxxxx), since a UTF-8 character has at
    // most four. Example: "aé" is 61 C3 A9, cut at 2. Index 2 holds A9, a continuation byte, so
    // end moves to 1, and the head is "a".
    for (int back = 0; back < 3 && end > 0 &&
                       (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80;
         ++back) {
        --end;
    }
    return {text.substr(0, end), true};
}

// An element with the head of the text, marked when cut.
std::string quoted(const std::string& name, const std::string& text, std::size_t bytes) {
    const auto [head, cut] = headOf(text, bytes);
    if (!cut) {
        return element(name, head);
    }
    // Only a cut head gets cut="true". An uncut empty text still takes element's self-closing
    // form.
    return "<" + name + " cut=\"true\">" + xmlEscape(head) + "</" + name + ">";
}

// The longest text each call stores (SocialStore.h).
struct FieldLimit {
    const char* method;
    const char* field;
    std::size_t bytes;
};
// rest looks these up by method name before dispatch. A field longer than its limit refuses the
// call with kInvalidParameter, naming the limit in the message.
constexpr FieldLimit kFieldLimits[] = {
    {"social.photos.createAlbum", "name", kMaxAlbumNameBytes},
    {"social.photos.createAlbum", "description", kMaxAlbumDescriptionBytes},
    {"social.photos.upload", "caption", kMaxCaptionBytes},
    {"social.users.setStatus", "status", kMaxStatusBytes},
    {"social.feed.publishUserAction", "template_data", kMaxStoryBytes},
};

// Free bytes as an unprivileged writer sees them: blocks available to non-root users times the
// fragment size. When statvfs fails there is nothing, which FreeSpaceFloor treats as unknown.
std::optional<std::uint64_t> statvfsFreeBytes(const std::string& dir) {
    struct statvfs v {};
    if (::statvfs(dir.c_str(), &v) != 0) {
        return std::nullopt;
    }
    return std::uint64_t(v.f_bavail) * std::uint64_t(v.f_frsize);
}

std::string document(const std::string& body) {
    // Every REST reply and error starts with this XML declaration.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body;
}

std::string responseName(const std::string& method) {
    // Strips "social." only when it begins the name, then turns dots into underscores:
    // "social.friends.get" gives "friends_get_response".
    std::string name = method.rfind("social.", 0) == 0 ? method.substr(7) : method;
    for (char& c : name) {
        if (c == '.') c = '_';
    }
    return name + "_response";
}

}  // namespace

std::optional<std::uint64_t> parseUid(const std::string& text) {
    // At most 20 digits, the length of 2^64 - 1, and digits only, so a sign or space is refused.
    // Twenty-digit values above 2^64 - 1 make strtoull set ERANGE. Zero is accepted.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    // Cleared first because strtoull sets errno only on overflow.
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno) return std::nullopt;
    return std::uint64_t(v);
}

namespace {

std::string field(const MultipartBody& body, const std::string& name) {
    // A missing field reads as empty, so callers cannot tell an absent field from one sent empty.
    auto it = body.fields.find(name);
    return it == body.fields.end() ? std::string() : it->second;
}

std::string albumXml(const AlbumRow& a, const std::string& base) {
    // Every value goes through element, so names and descriptions are escaped, and an empty
    // location gives <location/>.
    return "<album>" + element("aid", std::to_string(a.aid)) +
           element("cover_pid", std::to_string(a.coverPid)) +
           element("owner", std::to_string(a.owner)) + element("created", std::to_string(a.created)) +
           element("name", a.name) + element("modified", std::to_string(a.modified)) +
           element("location", a.location) + element("description", a.description) +
           element("link", base + "/album.php?aid=" + std::to_string(a.aid)) +
           element("size", std::to_string(a.size)) + element("visible", a.visible) + "</album>";
}

bool validVisibility(const std::string& v) {
    // Only these five strings are accepted when an album is made. maySee shows networks and custom
    // albums to the owner alone.
    return v == "friends" || v == "friends-of-friends" || v == "networks" || v == "everyone" ||
           v == "custom";
}

// HTML text uses the XML escaping, which also serves in attribute values because both quote
// characters are escaped.
std::string htmlEscape(const std::string& text) { return xmlEscape(text); }

std::string page(const std::string& title, const std::string& body) {
    // Only the title is escaped here. body goes in as given, so each caller escapes the values it
    // places in it.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
           "</title></head><body>" + body + "</body></html>";
}

// The web pages' texts in the game's languages; the page follows the dialog's "locale" (English
// unless it is "de").
struct PageTexts {
    const char* logIn;
    const char* userName;
    const char* password;
    const char* cancel;
    const char* tooManyAttempts;
    const char* wrongLogin;
    const char* error;
    const char* unknownApplication;
    const char* sessionEnded;
    const char* close;
    const char* permissionTitle;
    const char* allowPrefix;  // before the permission in words
    const char* allowSuffix;
    const char* statusUpdate;  // the permissions in words
    const char* offlineAccess;
    const char* photoUpload;
    const char* allow;
    const char* dontAllow;
    const char* publishTitle;
    const char* publish;
    const char* skip;
    const char* mayNotPublish;
    const char* serverError;  // the store failed: not the player's fault
    const char* tooLong;      // a parameter past what a page carries
};

constexpr PageTexts kEnglishPages = {
    "Log in", "User name", "Password", "Cancel", "Too many failed attempts. Try again later.",
    "Incorrect user name or password.", "Error", "Unknown application.", "Your session has ended.",
    "Close", "Permission", "Allow the game to ", "?", "post status updates",
    "use your account while you are away", "upload photos", "Allow", "Don't allow", "Publish story",
    "Publish", "Skip", "The game may not publish this story.",
    "The service cannot do this right now. Please try again later.", "The request is too long."};

constexpr PageTexts kGermanPages = {
    "Anmelden", "Benutzername", "Passwort", "Abbrechen",
    "Zu viele Fehlversuche. Bitte versuche es später noch einmal.",
    "Benutzername oder Passwort ist falsch.", "Fehler", "Unbekannte Anwendung.",
    "Deine Sitzung ist abgelaufen.", "Schließen", "Berechtigung", "Darf das Spiel ", "?",
    "Statusmeldungen veröffentlichen", "dein Konto nutzen, während du nicht da bist",
    "Fotos hochladen", "Erlauben", "Nicht erlauben", "Beitrag veröffentlichen", "Veröffentlichen",
    "Überspringen", "Das Spiel darf diesen Beitrag nicht veröffentlichen.",
    "Der Dienst kann das gerade nicht tun. Bitte versuche es später noch einmal.",
    "Die Anfrage ist zu lang."};

const PageTexts& pageTexts(const std::string& locale) {
    // Any locale other than exactly "de", empty or "de-DE" included, gets English.
    return locale == "de" ? kGermanPages : kEnglishPages;
}

std::string hidden(const std::string& name, const std::string& value) {
    // Name and value are escaped, so a value holding a quote cannot end the attribute.
    return "<input type=\"hidden\" name=\"" + htmlEscape(name) + "\" value=\"" + htmlEscape(value) +
           "\">";
}

// A form's field carrying the page's language on (none for the default).
std::string localeField(const std::string& locale) {
    // Compares the tables' addresses, so only a locale that selects German is carried on. An
    // English page's form sends no locale, and the next page falls back to English as well.
    return &pageTexts(locale) == &kEnglishPages ? std::string() : hidden("locale", locale);
}

// The address to end on: a "snconnect:" address with the state (and more) added to its query.
std::string callback(const std::string& next, const std::string& query) {
    // Joins with "?" or "&" depending on whether next already has a query. "snconnect:done" plus
    // "state=1" gives "snconnect:done?state=1". "snconnect:done?a=b" gives
    // "snconnect:done?a=b&state=1".
    return next + (next.find('?') == std::string::npos ? "?" : "&") + query;
}

std::string escapeQuery(const std::string& text) {
    return snPercentEscape(text);
}

// A dialog redirects to next only after this check, so it always ends on a "snconnect:" address.
bool isCallback(const std::string& url) { return url.rfind("snconnect:", 0) == 0; }

// Whether a page may carry these values on into its text and addresses.
bool carriable(std::initializer_list<std::string> values) {
    // Byte lengths against kMaxPageParamBytes; each value must fit on its own, and an empty list
    // passes.
    return std::all_of(values.begin(), values.end(),
                       [](const std::string& v) { return v.size() <= kMaxPageParamBytes; });
}

void refuseTooLong(httplib::Response& res, const PageTexts& t) {
    // A 400 with the error page in the request's language; the values themselves are never shown.
    res.status = 400;
    res.set_content(page(t.error, "<p>" + std::string(t.tooLong) + "</p>"),
                    "text/html; charset=utf-8");
}

// The permissions the pages may grant.
bool knownPermission(const std::string& name) {
    return name == "status_update" || name == "offline_access" || name == "photo_upload";
}

// A known permission as the player reads it.
std::string permissionWords(const PageTexts& t, const std::string& name) {
    // Any name other than the first two reads as photo upload, so callers check knownPermission
    // before asking.
    return name == "status_update" ? t.statusUpdate
           : name == "offline_access" ? t.offlineAccess
                                      : t.photoUpload;
}

// Every field is UTF-8 text of characters XML allows: replies that quote it stay well-formed.
bool allXmlText(const MultipartBody& body) {
    // Checks field values only. Field names and file parts are not looked at.
    return std::all_of(body.fields.begin(), body.fields.end(),
                       [](const auto& field) { return servercommon::isXmlText(field.second); });
}

// Width and height from a JPEG's frame header, read before anything is decoded; nothing when
// the bytes reach a scan or their end first.
std::optional<std::pair<std::uint32_t, std::uint32_t>> jpegSize(const std::string& data) {
    // Walks the marker segments after the start-of-image marker FF D8. Each must begin with FF,
    // and each segment's big-endian length counts its own two bytes but not the marker.
    const auto* d = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t n = data.size();
    if (n < 4 || d[0] != 0xff || d[1] != 0xd8) {
        return std::nullopt;
    }
    std::size_t i = 2;
    // Keeps the marker and its two length bytes inside the data before they are read.
    while (i + 4 <= n) {
        if (d[i] != 0xff) {
            return std::nullopt;
        }
        const unsigned char marker = d[i + 1];
        // A run of FF bytes before a marker is fill. Stepping one byte leaves the last FF as the
        // marker's start.
        if (marker == 0xff) {  // fill byte
            ++i;
            continue;
        }
        // TEM, the restart markers and start-of-image stand alone, two bytes each, with no length.
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) {  // no length
            i += 2;
            continue;
        }
        // End of image or start of scan before any frame header means the size cannot be read
        // without decoding.
        if (marker == 0xd9 || marker == 0xda) {
            return std::nullopt;
        }
        const std::size_t length = std::size_t(d[i + 2]) << 8 | d[i + 3];
        // The segment must fit in the remaining bytes. n - i - 2 cannot wrap, because the loop
        // already needs i + 4 <= n.
        if (length < 2 || length > n - i - 2) {
            return std::nullopt;
        }
        // SOF0 to SOF15, leaving out C4 (Huffman tables), C8 and CC (arithmetic conditioning),
        // which share the range but are not frame headers.
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
                           marker != 0xcc;
        if (frame) {
            // Reading the size needs bytes i+5 to i+8: precision at i+4, then height, then width.
            // A length of at least 7 keeps them inside the segment.
            if (length < 7) {
                return std::nullopt;
            }
            const std::uint32_t height = std::uint32_t(d[i + 5]) << 8 | d[i + 6];
            const std::uint32_t width = std::uint32_t(d[i + 7]) << 8 | d[i + 8];
            return std::make_pair(width, height);
        }
        // Skips the marker and its segment: a length of 16 at i = 2 moves on to i = 20.
        i += 2 + length;
    }
    return std::nullopt;
}

// The content type of a picture file by its first bytes; empty when it is neither PNG nor JPEG.
std::string pictureType(const std::string& bytes) {
    // The eight-byte PNG signature, then FF D8 FF for JPEG. Shorter input compares unequal and
    // gives empty.
    if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0) return "image/png";
    if (bytes.compare(0, 3, "\xff\xd8\xff", 3) == 0) return "image/jpeg";
    return {};
}

// The picture of a user who stored none: a 5 x 5 mirrored pattern of 10-pixel cells in one
// colour on light grey, both taken from a digest of the id (the same user, the same picture).
std::string drawnPicture(std::uint64_t uid) {
    // The digest is hexadecimal text, two digits per byte. byteAt(i) reads the i-th byte from
    // those digits.
    const std::string digest = servercommon::sha256Hex("picture " + std::to_string(uid));
    auto byteAt = [&](std::size_t i) {
        return static_cast<unsigned>(std::stoul(digest.substr(i * 2, 2), nullptr, 16));
    };
    // Each channel maps a byte of 0 to 255 into 48 to 207. Byte 0 gives 48, and byte 255 gives 48
    // + 159 = 207, so the colour always stands apart from the 240 grey.
    const std::uint8_t colour[3] = {std::uint8_t(48 + byteAt(0) * 160 / 256),
                                    std::uint8_t(48 + byteAt(1) * 160 / 256),
                                    std::uint8_t(48 + byteAt(2) * 160 / 256)};
    constexpr int kCell = 10, kCells = 5;
    platform::Image image(kCell * kCells, kCell * kCells);
    image.fill(240, 240, 240, 255);
    for (int row = 0; row < kCells; ++row) {
        for (int col = 0; col < kCells; ++col) {
            // Columns 0 and 4 share a bit, as do 1 and 3, so each row uses three bits and the 15
            // bits come from digest bytes 3 and 4. Row 2, column 3 uses bit 2*3 + 1 = 7, the top
            // bit of byte 3.
            const int bit = row * 3 + std::min(col, kCells - 1 - col);  // mirrored columns
            // A clear bit leaves the cell in the grey background.
            if (!((byteAt(3 + std::size_t(bit / 8)) >> (bit % 8)) & 1u)) continue;
            for (int y = row * kCell; y < (row + 1) * kCell; ++y) {
                for (int x = col * kCell; x < (col + 1) * kCell; ++x) {
                    std::uint8_t* p = image.at(x, y);
                    p[0] = colour[0];
                    p[1] = colour[1];
                    p[2] = colour[2];
                }
            }
        }
    }
    // Drawn again on every call; nothing is kept.
    const std::vector<std::uint8_t> png = platform::encodePng(image);
    return std::string(png.begin(), png.end());
}

using servercommon::kMultipartHeader;

std::string boundaryOf(const httplib::Request& request) {
    // Example: 'multipart/form-data; boundary="ab"; x=1' gives ab. The quoted value is taken up to
    // its closing quote and then cut at any ';'. An unquoted 'boundary=xyz; a' gives xyz.
    const std::string type = request.get_header_value(kMultipartHeader);
    const std::size_t at = type.find("boundary=");
    // No boundary gives empty, which parseMultipart refuses.
    if (at == std::string::npos) return {};
    std::string b = type.substr(at + 9);
    if (!b.empty() && b.front() == '"') {
        b = b.substr(1, b.find('"', 1) == std::string::npos ? std::string::npos : b.find('"', 1) - 1);
    }
    return b.substr(0, b.find(';'));
}

}  // namespace

bool parseMultipart(const std::string& body, const std::string& boundary, MultipartBody& out) {
    if (boundary.empty()) {
        return false;
    }
    // Parts are separated by "--" plus the boundary. Anything before the first delimiter is
    // skipped.
    const std::string delimiter = "--" + boundary;
    std::size_t pos = body.find(delimiter);
    bool any = false;
    while (pos != std::string::npos) {
        std::size_t start = pos + delimiter.size();
        // A delimiter followed by "--" is the closing one and ends the parse.
        if (body.compare(start, 2, "--") == 0) {
            break;
        }
        if (body.compare(start, 2, "\r\n") == 0) {
            start += 2;
        }
        // A part's headers end at the first blank line. A part without one ends the parse, keeping
        // the parts already read.
        const std::size_t headerEnd = body.find("\r\n\r\n", start);
        if (headerEnd == std::string::npos) {
            break;
        }
        const std::string headers = body.substr(start, headerEnd - start);
        const std::size_t dataStart = headerEnd + 4;
        // A part's data runs to the CRLF before the next delimiter, so that CRLF belongs to the
        // delimiter, not the data. With no later delimiter, the data runs to the body's end.
        const std::size_t next = body.find("\r\n" + delimiter, dataStart);
        const std::size_t dataEnd = next == std::string::npos ? body.size() : next;
        const std::string data = body.substr(dataStart, dataEnd - dataStart);
        auto quoted = [&](const std::string& key) -> std::optional<std::string> {
            const std::size_t at = headers.find(key + "=\"");
            // A match preceded by a letter is refused, so looking for name=" does not match inside
            // filename=".
            if (at == std::string::npos || (at > 0 && std::isalpha(static_cast<unsigned char>(headers[at - 1])))) {
                return std::nullopt;
            }
            const std::size_t begin = at + key.size() + 2;
            const std::size_t end = headers.find('"', begin);
            if (end == std::string::npos) return std::nullopt;
            return headers.substr(begin, end - begin);
        };
        // A part with a filename is kept as a file, in order, and its field name is dropped. Other
        // parts become fields, and a later part with the same name replaces an earlier one.
        if (quoted("filename")) {
            out.files.push_back(data);
            any = true;
        } else if (auto name = quoted("name")) {
            out.fields[*name] = data;
            any = true;
        }
        if (next == std::string::npos) {
            break;
        }
        // Skips the CRLF so that pos points at the next delimiter.
        pos = next + 2;
    }
    // True when at least one part was read. A body holding only a closing delimiter gives false.
    return any;
}

// Builds the login limiters, the free-space floor and the photos-folder state from the config. It
// then brings the stored data in line with the files: sizes for photos that lack one, expired rows
// removed, unnamed photo files swept.
SocialService::SocialService(SocialStore& store, ServiceConfig config)
    : m_store(store),
      m_config(std::move(config)),
      m_loginsByNameFromAddress(m_config.loginFailuresPerNameFromAddress,
                                m_config.loginWindowSeconds),
      m_loginsByAddress(m_config.loginFailuresPerAddress, m_config.loginWindowSeconds),
      m_disk([this] { return m_config.freeBytes(m_config.dataDir); }, m_config.minFreeBytes,
             [this](std::uint64_t free) {
                 // Once while it lasts: the operator learns why writes are refused.
                 std::fprintf(stderr,
                              "%s: the data folder %s has %llu bytes free, below the %llu it "
                              "keeps: writes are refused\n",
                              program_invocation_short_name, m_config.dataDir.c_str(),
                              static_cast<unsigned long long>(free),
                              static_cast<unsigned long long>(m_config.minFreeBytes));
             }),
      m_photosFull(m_config.dataDir + "/photos") {
    // Set after the members are built. m_disk's lambda reads m_config.freeBytes only when a
    // reservation is asked for, so it uses this default.
    if (!m_config.freeBytes) {
        m_config.freeBytes = statvfsFreeBytes;
    }
    // Photos stored by an older version are counted by their files from now on.
    for (const PhotoRow& photo : m_store.photosOfUnknownSize()) {
        struct stat st {};
        // A photo whose file is missing or empty is left as it is.
        if (::stat((m_config.dataDir + "/photos/" + photo.file).c_str(), &st) == 0 &&
            st.st_size > 0) {
            m_store.setPhotoBytes(photo.pid, std::int64_t(st.st_size));
        }
    }
    // Uses now(), so a test clock in m_config.now also decides what counts as expired at start.
    m_store.removeExpired(now());
    sweepPhotoFiles();
}

void SocialService::sweepPhotoFiles() {
    const std::string dir = m_config.dataDir + "/photos";
    DIR* folder = ::opendir(dir.c_str());
    if (!folder) {
        return;
    }
    // Only names of the photo form are looked at, so no other file in the folder is ever removed.
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (!isPhotoFileName(name)) {
            continue;
        }
        // Locked while it is looked at: an upload that holds it is under way, and one that
        // has let it go has stored its row or removed the file.
        const std::string path = dir + "/" + name;
        // O_NONBLOCK keeps the open from waiting on a FIFO. O_NOFOLLOW makes a symlink with a
        // photo name fail to open, so it is skipped.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        if (fd < 0) {
            continue;
        }
        // Unlinked only when it is a regular file, no upload holds its lock, and namesFile answers
        // false. The lock is dropped by the close that follows.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            m_store.namesFile(name) == false) {
            ::unlink(path.c_str());
        }
        ::close(fd);
    }
    ::closedir(folder);
}

std::string SocialService::permissionToken(const std::string& sessionKey,
                                           const std::string& permission,
                                           const std::string& state,
                                           const std::string& next) const {
    // Keyed with the API secret over all four values, so a form posted back can be checked without
    // storing anything. A session key "ab" adds "\n2:ab" to the message.
    std::string message = "permission";
    for (const std::string* part : {&sessionKey, &permission, &state, &next}) {
        // Lengths: no ambiguity.
        message += '\n';
        message += std::to_string(part->size());
        message += ':';
        message += *part;
    }
    return servercommon::hmacSha256Hex(m_config.apiSecret, message);
}

std::int64_t SocialService::now() const {
    // m_config.now lets a test fix the clock. Otherwise the result is whole seconds since the Unix
    // epoch.
    if (m_config.now) {
        return m_config.now();
    }
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string SocialService::error(int code, const std::string& message,
                                 const MultipartBody& body) const {
    // The request quoted in part: a few fields, each cut short (the list marked when fields
    // were left out).
    std::string args;
    // Counts quoted fields. sig and session_key are never quoted, so neither is sent back.
    std::size_t echoed = 0;
    bool more = false;
    for (const auto& [name, value] : body.fields) {
        if (name == "sig" || name == "session_key") continue;
        // Checked before counting, so the list is marked cut only when a field exists beyond the
        // limit.
        if (echoed == kMaxEchoedFields) {
            more = true;
            break;
        }
        ++echoed;
        args += "<arg>" + quoted("key", name, kMaxEchoedNameBytes) +
                quoted("value", value, kMaxEchoedValueBytes) + "</arg>";
    }
    // Each value goes through element or quoted, so the message and every quoted field are
    // escaped.
    return document("<error_response>" + element("error_code", std::to_string(code)) +
                    element("error_msg", message) + "<request_args list=\"true\"" +
                    (more ? " cut=\"true\">" : ">") + args + "</request_args></error_response>");
}

std::string SocialService::refused(StoreError why, const MultipartBody& body) const {
    // Maps the store's reason to an API error. OverQuota gives kQuotaExceeded. Full gives
    // kInvalidPhoto with the same message as upload's count check. Anything else, None included,
    // gives a server error the client may retry.
    switch (why) {
        case StoreError::OverQuota:
            return error(kQuotaExceeded, "Storage quota used up", body);
        case StoreError::Full:
            return error(kInvalidPhoto, "No room for more photos", body);
        default:
            return error(kServerError, "The service cannot store this now; try again later", body);
    }
}

std::string SocialService::rest(const MultipartBody& body) {
    const std::string method = field(body, "method");
    const std::string key = field(body, "api_key");
    // The API key is checked first, with sameSecret rather than ==.
    if (!servercommon::sameSecret(key, m_config.apiKey)) {
        return error(kInvalidApiKey, "Invalid API key", body);
    }
    // Every field must pass, including fields the method ignores.
    if (!allXmlText(body)) {
        return error(kInvalidParameter, "Parameters must be UTF-8 text of characters XML allows", body);
    }
    // Methods that SNRequest counts as special need no session and are signed with the API secret.
    // Of them, only getSession is answered below.
    const bool special = SNRequest::isSpecialMethod(method);
    std::string secret = m_config.apiSecret;
    std::optional<SessionRow> session;
    if (!special) {
        StoreError why = StoreError::None;
        // Failed means the store could not be read, which is told apart from a key that is unknown
        // or no longer valid.
        session = m_store.session(field(body, "session_key"), now(), &why);
        if (!session && why == StoreError::Failed) {
            // The session may be fine: the client must not log out over it.
            return error(kServerError, "The service cannot read its data now; try again later",
                         body);
        }
        if (!session) {
            return error(kSessionInvalid, "Session key invalid or no longer valid", body);
        }
        // Every client of this service signs a session's calls with the session's secret.
        if (field(body, "ss") != "1") {
            return error(kIncorrectSignature, "Calls of a session are signed with its secret",
                         body);
        }
        // From here the signature is checked against the session's own secret.
        secret = session->secret;
    }
    SNParams params;
    for (const auto& [name, value] : body.fields) {
        params[name] = value;
    }
    // Computed over every field as received, method and api_key included.
    if (!servercommon::sameSecret(field(body, "sig"), SNRequest::generateSig(params, secret))) {
        return error(kIncorrectSignature, "Incorrect signature", body);
    }
    const std::string root = responseName(method);
    // Wraps a result in the response element. For social.friends.get it gives
    // <friends_get_response list="true">…</friends_get_response>.
    auto reply = [&](const std::string& inner, bool list = false) {
        return document("<" + root + (list ? " list=\"true\">" : ">") + inner + "</" + root + ">");
    };

    // Checked after the signature, so an unsigned call to another special method is refused as a
    // bad signature, not as an unknown method.
    if (special && method != "social.auth.getSession") {
        return error(kUnknownMethod, "Unknown method", body);
    }
    for (const FieldLimit& limit : kFieldLimits) {
        if (method == limit.method && field(body, limit.field).size() > limit.bytes) {
            return error(kInvalidParameter,
                         std::string("Parameter ") + limit.field + " is longer than " +
                             std::to_string(limit.bytes) + " bytes",
                         body);
        }
    }
    if (method == "social.auth.getSession") {
        // Besides the constructor, this is the only place in the service that removes expired
        // rows.
        m_store.removeExpired(now());
        StoreError why = StoreError::None;
        // A store failure is told apart from an unknown token, so the client may retry rather than
        // log in again.
        const auto uid = m_store.consumeAuthToken(field(body, "auth_token"), now(), &why);
        if (!uid && why == StoreError::Failed) {
            return error(kServerError, "Cannot start a session now; try again later", body);
        }
        if (!uid) {
            return error(kInvalidParameter, "Invalid auth token", body);
        }
        // The session ends sessionSeconds from now. maxSessionsPerUser is passed on to the store.
        const auto s = m_store.createSession(*uid, now() + m_config.sessionSeconds,
                                             m_config.maxSessionsPerUser);
        if (!s) {
            return error(kServerError, "Cannot start a session now; try again later", body);
        }
        return reply(element("session_key", s->key) + element("uid", std::to_string(s->uid)) +
                     element("expires", std::to_string(s->expires)) + element("secret", s->secret));
    }
    // Reached only by methods that are not special, where session has been set.
    const std::uint64_t uid = session->uid;
    if (method == "social.users.hasAppPermission") {
        // Answered as a bare element holding 1 or 0, not through reply.
        return document(element(root, m_store.hasPermission(uid, field(body, "ext_perm")) ? "1" : "0"));
    }
    if (method == "social.auth.revokeExtendedPermission") {
        // 1 or 0 depending on what setPermission returns.
        return document(element(root, m_store.setPermission(uid, field(body, "perm"), false) ? "1" : "0"));
    }
    if (method == "social.feed.publishUserAction") {
        if (!m_store.hasPermission(uid, "status_update")) {
            return error(kPermissionDenied, "Permissions error", body);
        }
        char* end = nullptr;
        const std::string idText = field(body, "template_bundle_id");
        // Accepted only when strtoll used every character: "12" passes, "12a" and "" fail. A
        // leading space or sign is still taken by strtoll.
        const long long id = std::strtoll(idText.c_str(), &end, 10);
        if (idText.empty() || *end != '\0') {
            return error(kInvalidParameter, "Invalid template bundle id", body);
        }
        const std::string data = field(body, "template_data");
        // The reservation lives until the function returns, so writes checked during addStory
        // count these bytes.
        const auto room = m_disk.reserve(data.size());
        if (!room) {
            return error(kServiceUnavailable, "The service is short of storage; try again later",
                         body);
        }
        StoreError why = StoreError::None;
        // The store checks the quota. Its reason picks the error through refused.
        if (!m_store.addStory(uid, id, data, now(), m_config.userQuotaBytes, &why)) {
            return refused(why, body);
        }
        return reply(element("feed_publishUserAction_response_elt", "1"), true);
    }
    if (method == "social.friends.get") {
        std::string inner;
        // Each friend becomes a <uid> element. No friends gives an empty list.
        for (std::uint64_t f : m_store.friends(uid)) {
            inner += element("uid", std::to_string(f));
        }
        return reply(inner, true);
    }
    if (method == "social.profiles.query") {
        // Only this exact select text is understood, followed by uid conditions joined by " OR ".
        const std::string prefix =
            "select uid,first_name,last_name,name,profile_url,pic_square,proxied_email from user where ";
        const std::string query = field(body, "query");
        if (query.rfind(prefix, 0) != 0) {
            return error(kQueryError, "Parser error: unsupported query", body);
        }
        // Read in place and each user looked up in a hash set: the work grows with the query's
        // length, however many conditions it repeats.
        std::vector<std::uint64_t> uids;
        // A query with nothing after the prefix reads no condition and answers an empty list.
        const std::string_view conditions = std::string_view(query).substr(prefix.size());
        std::unordered_set<std::uint64_t> asked;  // each user once, however often named
        std::size_t at = 0;
        while (at < conditions.size()) {
            // Each condition must be exactly "uid == N". "uid == 5 OR uid == 7" gives 5 and 7,
            // while "uid==5" is refused.
            if (conditions.compare(at, 7, "uid == ") != 0) {
                return error(kQueryError, "Parser error: unsupported condition", body);
            }
            at += 7;
            const std::size_t orAt = conditions.find(" OR ", at);
            const std::size_t end = orAt == std::string_view::npos ? conditions.size() : orAt;
            const auto id = parseUid(std::string(conditions.substr(at, end - at)));
            if (!id) {
                return error(kQueryError, "Parser error: bad user id", body);
            }
            // Keeps the ids in the order they are first named.
            if (asked.insert(*id).second) uids.push_back(*id);
            at = orAt == std::string_view::npos ? conditions.size() : orAt + 4;
        }
        // Only the caller and the caller's friends are answered for.
        const auto friendList = m_store.friends(uid);
        const std::unordered_set<std::uint64_t> friends(friendList.begin(), friendList.end());
        // Ids that are neither the caller nor a friend are dropped, not refused, so the reply
        // simply leaves them out.
        uids.erase(
            std::remove_if(uids.begin(), uids.end(),
                           [&](std::uint64_t id) { return id != uid && !friends.count(id); }),
            uids.end());
        std::string inner;
        for (const UserRow& u : m_store.users(uids)) {
            const std::string id = std::to_string(u.uid);
            // The name is first and last name joined by one space. The profile and picture
            // addresses are built under publicBase.
            inner += "<user>" + element("uid", id) + element("name", u.firstName + " " + u.lastName) +
                     element("first_name", u.firstName) + element("last_name", u.lastName) +
                     element("profile_url", m_config.publicBase + "/profile.php?id=" + id) +
                     element("pic_square", m_config.publicBase + "/pic.php?id=" + id) +
                     element("proxied_email", u.email) + "</user>";
        }
        return reply(inner, true);
    }
    if (method == "social.notifications.send") {
        // Only the caller's friends are listed as sent. Other ids and malformed ones are skipped,
        // not refused.
        const auto friendList = m_store.friends(uid);
        const std::unordered_set<std::uint64_t> friends(friendList.begin(), friendList.end());
        std::string sent;
        std::string ids = field(body, "to_ids");
        std::size_t start = 0;
        // An empty to_ids lists no one. "3,x,4" from a caller with friends 3 and 4 gives "3,4",
        // and a repeated id is listed each time.
        while (start <= ids.size() && !ids.empty()) {
            const std::size_t comma = ids.find(',', start);
            const auto id = parseUid(ids.substr(start, comma - start));
            if (id && friends.count(*id)) {
                sent += (sent.empty() ? "" : ",") + std::to_string(*id);
            }
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        // Nothing is stored; the reply only names the ids that qualify.
        return document(element(root, sent));
    }
    if (method == "social.users.setStatus") {
        if (!m_store.hasPermission(uid, "status_update")) {
            return error(kPermissionDenied, "Permissions error", body);
        }
        const std::string status = field(body, "status");
        // Reserves only the status's bytes. The store checks the quota against userQuotaBytes.
        const auto room = m_disk.reserve(status.size());
        if (!room) {
            return error(kServiceUnavailable, "The service is short of storage; try again later",
                         body);
        }
        StoreError why = StoreError::None;
        if (!m_store.setStatus(uid, status, m_config.userQuotaBytes, &why)) {
            return refused(why, body);
        }
        return document(element(root, "1"));
    }
    if (method == "social.photos.getAlbums") {
        // The newest albums, oldest first: the last listed is the newest.
        std::string inner;
        for (const AlbumRow& a : m_store.albums(uid, kMaxAlbumsPerCall)) {
            inner += albumXml(a, m_config.publicBase);
        }
        return reply(inner, true);
    }
    if (method == "social.photos.createAlbum") {
        const std::string name = field(body, "name");
        // An empty visible means everyone. Any other value must be one of the five that
        // validVisibility takes.
        const std::string visible = field(body, "visible").empty() ? "everyone" : field(body, "visible");
        const std::string description = field(body, "description");
        // A name is required; the description may be empty.
        if (name.empty() || !validVisibility(visible)) {
            return error(kInvalidParameter, "Invalid album name or visibility", body);
        }
        // One reservation covers the name and description together.
        const auto room = m_disk.reserve(name.size() + description.size());
        if (!room) {
            return error(kServiceUnavailable, "The service is short of storage; try again later",
                         body);
        }
        StoreError why = StoreError::None;
        const auto album = m_store.createAlbum(uid, name, description, visible, now(),
                                               m_config.userQuotaBytes, &why);
        if (!album) {
            return refused(why, body);
        }
        // Answered as a bare <album> document, not wrapped in a response element.
        return document(albumXml(*album, m_config.publicBase));
    }
    if (method == "social.photos.upload") {
        char* end = nullptr;
        const std::string aidText = field(body, "aid");
        // The album must exist and belong to the caller. An unknown album and someone else's give
        // the same error.
        const long long aid = std::strtoll(aidText.c_str(), &end, 10);
        const auto album = aidText.empty() || *end ? std::nullopt : m_store.album(aid);
        if (!album || album->owner != uid) {
            return error(kInvalidAlbum, "Invalid album id", body);
        }
        // Exactly one file part is taken, whatever its field name, and its size is checked before
        // any parsing.
        if (body.files.size() != 1 || body.files[0].size() > m_config.maxPhotoBytes) {
            return error(kInvalidPhoto, "Missing, extra or oversized image file", body);
        }
        const std::string& jpeg = body.files[0];
        // The size comes from the headers, before decoding. A small file that declares 10000 by
        // 10000 is refused as 10^8 pixels, and the product is taken in 64 bits.
        const auto size = jpegSize(jpeg);
        // A file whose size cannot be read is not refused here. It is refused after the
        // reservation, together with one that fails to decode.
        if (size && (size->first == 0 || size->second == 0 ||
                     std::uint64_t(size->first) * size->second > m_config.maxPhotoPixels)) {
            return error(kInvalidPhoto, "The image has too many pixels", body);
        }
        // The counts are checked here to answer early; addPhoto is given the same limits.
        if (album->size >= m_config.maxPhotosPerAlbum ||
            m_store.photoCount(uid) >= m_config.maxPhotosPerUser) {
            return error(kInvalidPhoto, "No room for more photos", body);
        }
        // Quota and free space before the file is written (the store checks the quota again).
        const std::string caption = field(body, "caption");
        // A negative usage means the store could not count it.
        const std::int64_t used = m_store.usage(uid);
        // kRowBytes is added to the file and caption bytes. Example: 1000 of a 2000 quota used, a
        // 900-byte file and a 50-byte caption. The upload passes only while 950 + kRowBytes is at
        // most 1000.
        const std::int64_t cost = std::int64_t(jpeg.size() + caption.size()) + kRowBytes;
        if (used < 0) {
            return refused(StoreError::Failed, body);
        }
        // used above the quota refuses first, so quota minus used is never negative in the second
        // test and used + cost is never formed.
        if (used > m_config.userQuotaBytes || cost > m_config.userQuotaBytes - used) {
            return refused(StoreError::OverQuota, body);
        }
        // The file's bytes stay reserved until the photo is stored or has failed.
        const auto room = m_disk.reserve(jpeg.size());
        if (!room) {
            return error(kServiceUnavailable, "The service is short of storage; try again later",
                         body);
        }
        // Decoded in full before any file is made, while the reservation is held.
        if (!size || !platform::decodeJpeg(reinterpret_cast<const std::uint8_t*>(jpeg.data()),
                                           jpeg.size(), "upload")) {
            return error(kInvalidPhoto, "The image file is not a JPEG picture", body);
        }
        // Neither mkdir's result is looked at. An existing folder is fine, and a folder that
        // cannot be made shows up as a file that cannot be made.
        const std::string dir = m_config.dataDir + "/photos";
        ::mkdir(m_config.dataDir.c_str(), 0750);
        ::mkdir(dir.c_str(), 0750);
        // The sweep and the /photos route only see a name of 32 lowercase hex digits and ".jpg".
        const std::string name = randomHex(16) + ".jpg";
        // With no uploadGoesOn every step goes on. A test can stop the upload after each step and
        // look at what is left.
        const auto goesOn = [this](UploadStep step) {
            return !m_config.uploadGoesOn || m_config.uploadGoesOn(step);
        };
        const auto stopped = [&] { return error(kServerError, "The upload was stopped", body); };
        // Locked until its row is stored: a start sweeps the photo files no row names, but never
        // a locked one (an upload under way).
        LockedFile file(dir + "/" + name);
        // A file that could not be made skips the hook and fails in write below.
        if (file.made() && !goesOn(UploadStep::FileMade)) {
            // Stopping here leaves the new, empty file with no row. The lock goes with file, so
            // the next start's sweep removes it.
            return stopped();
        }
        if (!file.write(jpeg)) {
            // Saved before remove, whose unlink could change errno.
            const int failure = errno;
            file.remove();
            // Only running out of space or quota is reported to m_photosFull; a later successful
            // write calls stored.
            if (failure == ENOSPC || failure == EDQUOT) {
                m_photosFull.fullAt(dir);
            }
            return error(kServerError, "Cannot store the image now; try again later", body);
        }
        m_photosFull.stored();
        if (!goesOn(UploadStep::FileWritten)) {
            return stopped();
        }
        StoreError why = StoreError::None;
        // The store checks the counts and the quota again, as other uploads may have stored photos
        // since the checks above.
        const auto photo = m_store.addPhoto(aid, uid, name, caption, now(),
                                            m_config.maxPhotosPerAlbum, m_config.maxPhotosPerUser,
                                            std::int64_t(jpeg.size()), m_config.userQuotaBytes,
                                            &why);
        if (!photo) {
            // With no row, the file is unlinked while still locked, so a sweep never finds it half
            // stored.
            file.remove();
            return refused(why, body);
        }
        // Stopping after the row leaves a complete photo; only the reply is lost.
        if (!goesOn(UploadStep::RowStored)) {
            return stopped();
        }
        // src, src_big and src_small all name the one stored file.
        const std::string src = m_config.publicBase + "/photos/" + name;
        const std::string pid = std::to_string(photo->pid);
        return reply(element("pid", pid) + element("aid", std::to_string(aid)) +
                     element("owner", std::to_string(uid)) + element("src", src) +
                     element("src_big", src) + element("src_small", src) +
                     element("link", m_config.publicBase + "/photo.php?pid=" + pid) +
                     element("caption", photo->caption) +
                     element("created", std::to_string(photo->created)) +
                     element("story_snid", std::to_string(uid) + "_" + pid));
    }
    // Any other name, an empty one included.
    return error(kUnknownMethod, "Unknown method", body);
}

bool SocialService::isPicture(const ServiceConfig& config, const std::string& bytes) {
    // Judged by the bytes: the type by signature, then the size, then a full decode bounded by
    // maxPictureSide.
    const std::string type = pictureType(bytes);
    if (type.empty() || bytes.size() > config.maxPictureBytes) {
        return false;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const int side = config.maxPictureSide;
    return type == "image/png"
               ? platform::decodePng(data, bytes.size(), "profile picture", side).has_value()
               : platform::decodeJpeg(data, bytes.size(), "profile picture", side).has_value();
}

bool SocialService::setPicture(std::uint64_t uid, const std::string& bytes) {
    // The store is asked only once the bytes pass isPicture.
    return isPicture(m_config, bytes) && m_store.setPicture(uid, bytes);
}

std::uint64_t SocialService::viewerOf(const httplib::Request& request) {
    // A missing or refused session key gives 0, the anonymous viewer.
    const std::string key = request.get_param_value("session_key");
    const auto session = key.empty() ? std::nullopt : m_store.session(key, now());
    return session ? session->uid : 0;
}

bool SocialService::isFriend(std::uint64_t a, std::uint64_t b) {
    const auto friends = m_store.friends(a);
    // Looks only in a's list of friends.
    return std::find(friends.begin(), friends.end(), b) != friends.end();
}

bool SocialService::maySee(std::uint64_t viewer, std::uint64_t owner, const std::string& visible) {
    // viewer 0 is anonymous and is never taken for the owner.
    if (visible == "everyone" || (viewer != 0 && viewer == owner)) {
        return true;
    }
    if (viewer == 0) {
        return false;
    }
    if (visible == "friends") {
        return isFriend(owner, viewer);
    }
    if (visible == "friends-of-friends") {
        // The viewer must be the owner's friend or a friend of one of the owner's friends. Each
        // friend's list is read from the store in turn.
        const auto friends = m_store.friends(owner);
        return std::any_of(friends.begin(), friends.end(), [&](std::uint64_t f) {
            return f == viewer || isFriend(f, viewer);
        });
    }
    // networks and custom albums are shown only to their owner, who was already let through above.
    return false;  // networks and custom lists are not kept: the owner only
}

void SocialService::mountViews(httplib::Server& server) {
    auto notFound = [](httplib::Response& res) {
        res.status = 404;
        res.set_content("Not found\n", "text/plain");
    };
    // Links within the pages carry the viewer's session key.
    auto carried = [](const httplib::Request& req, const std::string& address) {
        const std::string key = req.get_param_value("session_key");
        if (key.empty()) return address;
        // The key is percent-escaped and joined with "?" or "&". "/album.php?aid=3" becomes
        // "/album.php?aid=3&session_key=…".
        return address + (address.find('?') == std::string::npos ? "?" : "&") +
               "session_key=" + escapeQuery(key);
    };
    auto htmlPage = [](httplib::Response& res, const std::string& title, const std::string& body) {
        // nosniff keeps a browser from reading the reply as another type.
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_content(page(title, body), "text/html; charset=utf-8");
    };

    // Only names of 32 lowercase hex digits and ".jpg" reach the handler, so the path built below
    // stays inside the photos folder.
    server.Get(R"(/photos/([0-9a-f]{32}\.jpg))", [this, notFound](const httplib::Request& req,
                                                                  httplib::Response& res) {
        const std::string name = req.matches[1];
        const auto photo = m_store.photoByFile(name);
        const auto album = photo ? m_store.album(photo->aid) : std::nullopt;
        // A photo the viewer may not see answers 404, just like one that does not exist.
        if (!album || !maySee(viewerOf(req), album->owner, album->visible)) {
            notFound(res);
            return;
        }
        // Sent from its file as the client takes it: a large photo is never held whole.
        using servercommon::BoundedServer;
        // replyWithFile inspects the file itself, and each of its three outcomes has a case.
        switch (BoundedServer::replyWithFile(req, res, m_config.dataDir + "/photos/" + name,
                                             "image/jpeg")) {
        case BoundedServer::FileReply::Ready:
            res.set_header("X-Content-Type-Options", "nosniff");
            return;
        case BoundedServer::FileReply::Missing:
            notFound(res);
            return;
        case BoundedServer::FileReply::Busy:
            // 503 tells the client it may try again.
            res.status = 503;
            res.set_content("Busy\n", "text/plain");
            return;
        }
    });

    server.Get("/photo.php", [this, notFound, carried, htmlPage](const httplib::Request& req,
                                                                 httplib::Response& res) {
        const auto pid = parseUid(req.get_param_value("pid"));
        const auto photo = pid ? m_store.photo(std::int64_t(*pid)) : std::nullopt;
        const auto album = photo ? m_store.album(photo->aid) : std::nullopt;
        if (!album || !maySee(viewerOf(req), album->owner, album->visible)) {
            notFound(res);
            return;
        }
        const std::string albumLink = carried(req, "/album.php?aid=" + std::to_string(album->aid));
        // The title falls back to the album's name when the caption is empty.
        htmlPage(res, photo->caption.empty() ? album->name : photo->caption,
                 "<img id=\"photo\" src=\"" + htmlEscape(carried(req, "/photos/" + photo->file)) +
                     "\" alt=\"\"><p id=\"caption\">" + htmlEscape(photo->caption) +
                     "</p><a id=\"album\" href=\"" + htmlEscape(albumLink) + "\">" +
                     htmlEscape(album->name) + "</a>");
    });

    server.Get("/album.php", [this, notFound, carried, htmlPage](const httplib::Request& req,
                                                                 httplib::Response& res) {
        const auto aid = parseUid(req.get_param_value("aid"));
        const auto album = aid ? m_store.album(std::int64_t(*aid)) : std::nullopt;
        if (!album || !maySee(viewerOf(req), album->owner, album->visible)) {
            notFound(res);
            return;
        }
        std::string photos;
        // At most kMaxPhotosPerPage photos are listed.
        for (const PhotoRow& p : m_store.photos(album->aid, kMaxPhotosPerPage)) {
            photos += "<li><a href=\"" +
                      htmlEscape(carried(req, "/photo.php?pid=" + std::to_string(p.pid))) +
                      "\"><img src=\"" + htmlEscape(carried(req, "/photos/" + p.file)) +
                      "\" alt=\"" + htmlEscape(p.caption) + "\"></a></li>";
        }
        htmlPage(res, album->name,
                 "<h1>" + htmlEscape(album->name) + "</h1><p id=\"description\">" +
                     htmlEscape(album->description) + "</p><ul id=\"photos\">" + photos + "</ul>");
    });

    server.Get("/profile.php", [this, notFound, carried, htmlPage](const httplib::Request& req,
                                                                   httplib::Response& res) {
        const auto uid = parseUid(req.get_param_value("id"));
        const std::uint64_t viewer = viewerOf(req);
        const auto users = uid ? m_store.users({*uid}) : std::vector<UserRow>();
        // A profile needs a signed-in viewer who is the user or the user's friend. Anything else,
        // unknown ids included, answers 404.
        if (users.empty() || viewer == 0 || (viewer != *uid && !isFriend(*uid, viewer))) {
            notFound(res);
            return;
        }
        const UserRow& user = users.front();
        std::string albums;
        for (const AlbumRow& a : m_store.albums(user.uid, kMaxAlbumsPerCall)) {
            // Each album is checked against its own visibility, so a friend still misses albums
            // kept to the owner.
            if (!maySee(viewer, a.owner, a.visible)) continue;
            albums += "<li><a href=\"" +
                      htmlEscape(carried(req, "/album.php?aid=" + std::to_string(a.aid))) + "\">" +
                      htmlEscape(a.name) + "</a></li>";
        }
        const std::string name = user.firstName + " " + user.lastName;
        // The picture link carries no session key, since /pic.php looks at none.
        htmlPage(res, name,
                 "<h1>" + htmlEscape(name) + "</h1><img id=\"picture\" src=\"/pic.php?id=" +
                     std::to_string(user.uid) + "\" alt=\"\"><ul id=\"albums\">" + albums + "</ul>");
    });
}

// The POST limit is the largest photo plus 64 KiB for the other fields. Routes added through
// routes.post read through it; the server.Get routes take no body.
void SocialService::mount(httplib::Server& server) {
    // The largest photo and room for the other fields; every POST route reads through the limit.
    servercommon::BoundedRoutes routes(server, m_config.maxPhotoBytes + 64 * 1024);

    routes.post("/restserver.php", [this](const httplib::Request& req, httplib::Response& res) {
        MultipartBody body;
        // A body with no part answers an error that quotes nothing, with the default HTTP status.
        if (!parseMultipart(req.body, boundaryOf(req), body)) {
            res.set_content(error(kInvalidParameter, "The request holds no parameters", body),
                            "text/xml; charset=utf-8");
            return;
        }
        // rest's errors are XML as well, so every reply here has the same content type.
        res.set_content(rest(body), "text/xml; charset=utf-8");
    });

    mountViews(server);

    // Profile pictures, looked up by user id only: the stored file when it is still a PNG or
    // JPEG within the size limit, else the drawn one.
    server.Get("/pic.php", [this](const httplib::Request& req, httplib::Response& res) {
        const auto uid = parseUid(req.get_param_value("id"));
        if (!uid) {
            res.status = 400;
            res.set_content("Bad user id\n", "text/plain");
            return;
        }
        // Nothing from the store answers 404. Stored bytes that are too large, or neither PNG nor
        // JPEG, are replaced by the drawn picture.
        const auto stored = m_store.picture(*uid);
        if (!stored) {
            res.status = 404;
            res.set_content("No such user\n", "text/plain");
            return;
        }
        const std::string type = stored->size() <= m_config.maxPictureBytes ? pictureType(*stored)
                                                                           : std::string();
        res.set_header("X-Content-Type-Options", "nosniff");
        if (type.empty()) {
            res.set_content(drawnPicture(*uid), "image/png");
        } else {
            res.set_content(*stored, type);
        }
    });

    auto loginForm = [this](const std::string& next, const std::string& state,
                            const std::string& message, const std::string& locale) {
        // next and state travel in hidden fields, so the POST can redirect with them.
        const PageTexts& t = pageTexts(locale);
        return page(t.logIn,
                    "<h1>" + std::string(t.logIn) + "</h1>" + (message.empty() ? "" : "<p class=\"error\">" + htmlEscape(message) + "</p>") +
                        "<form method=\"post\" action=\"/login.php\">" + hidden("api_key", m_config.apiKey) +
                        hidden("next", next) + hidden("state", state) +
                        localeField(locale) +
                        "<label for=\"email\">" + t.userName + "</label>"
                        "<input id=\"email\" name=\"email\" type=\"text\">"
                        "<label for=\"pass\">" + t.password + "</label>"
                        "<input id=\"pass\" name=\"pass\" type=\"password\">"
                        "<input id=\"login\" type=\"submit\" value=\"" + t.logIn + "\"></form>"
                        "<a id=\"cancel\" href=\"snconnect:cancel\">" + t.cancel + "</a>");
    };
    server.Get("/login.php", [this, loginForm](const httplib::Request& req, httplib::Response& res) {
        const std::string next = req.get_param_value("next");
        // The lengths are checked before the key, so an over-long value never reaches a page.
        if (!carriable({next, req.get_param_value("state")})) {
            refuseTooLong(res, pageTexts(req.get_param_value("locale")));
            return;
        }
        // A form is shown only for this service's API key and a "snconnect:" next.
        if (req.get_param_value("api_key") != m_config.apiKey || !isCallback(next)) {
            const PageTexts& t = pageTexts(req.get_param_value("locale"));
            res.status = 400;
            res.set_content(page(t.error, "<p>" + std::string(t.unknownApplication) + "</p>"),
                            "text/html; charset=utf-8");
            return;
        }
        res.set_content(
            loginForm(next, req.get_param_value("state"), "", req.get_param_value("locale")),
            "text/html; charset=utf-8");
    });
    routes.post("/login.php", [this, loginForm](const httplib::Request& req, httplib::Response& res) {
        const std::string next = req.get_param_value("next");
        const std::string state = req.get_param_value("state");
        const std::string locale = req.get_param_value("locale");
        const PageTexts& t = pageTexts(locale);
        if (!carriable({next, state})) {
            refuseTooLong(res, t);
            return;
        }
        if (req.get_param_value("api_key") != m_config.apiKey || !isCallback(next)) {
            res.status = 400;
            res.set_content(page(t.error, "<p>" + std::string(t.unknownApplication) + "</p>"),
                            "text/html; charset=utf-8");
            return;
        }
        // Failures are counted per address and per name from that address; a held pair or
        // address is not checked. Other addresses still log the name in.
        const std::string name = req.get_param_value("email");
        const std::string nameKey =  // the name's digest: a short key for any name
            req.remote_addr + "\n" + servercommon::sha256Hex(name);
        const std::int64_t at = now();
        // Both limits are checked before the password. A held pair or address gets the same page
        // whether or not the password is right.
        if (!m_loginsByNameFromAddress.allowed(nameKey, at) ||
            !m_loginsByAddress.allowed(req.remote_addr, at)) {
            res.set_content(loginForm(next, state, t.tooManyAttempts, locale),
                            "text/html; charset=utf-8");
            return;
        }
        StoreError why = StoreError::None;
        const auto uid = m_store.checkPassword(name, req.get_param_value("pass"), &why);
        // The auth token lasts 600 seconds from the login.
        const auto token = uid ? m_store.createAuthToken(*uid, at, 600) : std::nullopt;
        // Only NotFound counts as a failed attempt. A store failure is not recorded against the
        // name or the address.
        if (!uid && why == StoreError::NotFound) {
            m_loginsByNameFromAddress.record(nameKey, at);
            m_loginsByAddress.record(req.remote_addr, at);
            res.set_content(loginForm(next, state, t.wrongLogin, locale),
                            "text/html; charset=utf-8");
            return;
        }
        // Reached when the check could not read the store or no token was made. Answered with 503
        // and the login form again.
        if (!token) {
            // The store could not be read or the token not written (a full disk, say): the
            // password may well be right.
            res.status = 503;
            res.set_content(loginForm(next, state, t.serverError, locale),
                            "text/html; charset=utf-8");
            return;
        }
        // Success clears only the name's count from this address; the address's own count stays.
        m_loginsByNameFromAddress.clear(nameKey);
        // Redirects to next with the token as the store made it and the state escaped.
        res.set_redirect(callback(next, "auth_token=" + *token + "&state=" + escapeQuery(state)));
    });

    server.Get("/connect/prompt_permission.php", [this](const httplib::Request& req,
                                                         httplib::Response& res) {
        const std::string next = req.get_param_value("next");
        const std::string cancel = req.get_param_value("cancel");
        const std::string state = req.get_param_value("state");
        // Falls back to snconnect:cancel when cancel is not a callback, and carries the state
        // either way.
        const std::string cancelUrl = callback(isCallback(cancel) ? cancel : "snconnect:cancel",
                                               "state=" + escapeQuery(state));
        const std::string sessionKey = req.get_param_value("session_key");
        const std::string permission = req.get_param_value("ext_perm");
        const std::string locale = req.get_param_value("locale");
        const PageTexts& t = pageTexts(locale);
        if (!carriable({next, cancel, state, sessionKey})) {
            refuseTooLong(res, t);
            return;
        }
        // Any failure shows the session-ended page with a link back through cancelUrl, at status
        // 200.
        if (req.get_param_value("api_key") != m_config.apiKey || !isCallback(next) ||
            !knownPermission(permission) || !m_store.session(sessionKey, now())) {
            res.set_content(page(t.error, "<p>" + std::string(t.sessionEnded) + "</p><a id=\"cancel\" href=\"" +
                                              htmlEscape(cancelUrl) + "\">" + t.close + "</a>"),
                            "text/html; charset=utf-8");
            return;
        }
        // The form carries a token binding it to this page's session, permission, state and
        // return address.
        res.set_content(
            page(t.permissionTitle,
                 "<p>" + std::string(t.allowPrefix) + permissionWords(t, permission) + t.allowSuffix + "</p>"
                 "<form method=\"post\" action=\"/connect/prompt_permission.php\">" +
                     hidden("api_key", m_config.apiKey) + hidden("session_key", sessionKey) +
                     hidden("ext_perm", permission) + hidden("next", next) +
                     hidden("state", state) + localeField(locale) +
                     hidden("form_token", permissionToken(sessionKey, permission, state, next)) +
                     "<input id=\"allow\" type=\"submit\" value=\"" + t.allow + "\"></form><a id=\"cancel\" href=\"" +
                     htmlEscape(cancelUrl) + "\">" + t.dontAllow + "</a>"),
            "text/html; charset=utf-8");
    });
    routes.post("/connect/prompt_permission.php", [this](const httplib::Request& req,
                                                          httplib::Response& res) {
        const std::string next = req.get_param_value("next");
        const std::string sessionKey = req.get_param_value("session_key");
        const std::string permission = req.get_param_value("ext_perm");
        const std::string state = req.get_param_value("state");
        const auto session = m_store.session(sessionKey, now());
        // form_token must equal what permissionToken gives for the posted values. Changing the
        // session, permission, state or next in the form therefore fails. An empty state is
        // refused too.
        if (!session || !isCallback(next) || !knownPermission(permission) || state.empty() ||
            !carriable({next, state}) ||
            !servercommon::sameSecret(req.get_param_value("api_key"), m_config.apiKey) ||
            !servercommon::sameSecret(req.get_param_value("form_token"),
                                      permissionToken(sessionKey, permission, state, next))) {
            const PageTexts& t = pageTexts(req.get_param_value("locale"));
            res.status = 400;
            res.set_content(page(t.error, "<p>" + std::string(t.sessionEnded) + "</p>"),
                            "text/html; charset=utf-8");
            return;
        }
        // Granted to the user of the posted session.
        m_store.setPermission(session->uid, permission, true);
        res.set_redirect(callback(next, "state=" + escapeQuery(state)));
    });

    routes.post("/connect/prompt_feed.php", [this](const httplib::Request& req,
                                                    httplib::Response& res) {
        // Fields come from the multipart body when that header is present, and from the request's
        // parameters otherwise.
        MultipartBody body;
        if (!req.get_header_value(kMultipartHeader).empty()) {
            parseMultipart(req.body, boundaryOf(req), body);
        } else {
            for (const auto& [name, value] : req.params) body.fields[name] = value;
        }
        // A state among the request's parameters wins over the multipart field of that name.
        const std::string state = req.get_param_value("state").empty() ? field(body, "state")
                                                                         : req.get_param_value("state");
        const std::string next = field(body, "callback");
        const std::string cancel = field(body, "cancel");
        const std::string cancelUrl = callback(isCallback(cancel) ? cancel : "snconnect:cancel",
                                               "state=" + escapeQuery(state));
        const std::string locale = req.get_param_value("locale");
        const PageTexts& t = pageTexts(locale);
        const std::string story = field(body, "feed_info");
        // The story is held to kMaxStoryBytes, the same limit as template_data in
        // publishUserAction.
        if (!carriable({state, next, cancel, field(body, "session_key")}) ||
            story.size() > kMaxStoryBytes) {
            refuseTooLong(res, t);
            return;
        }
        const auto session = m_store.session(field(body, "session_key"), now());
        if (!session || !isCallback(next)) {
            res.set_content(page(t.error, "<p>" + std::string(t.sessionEnded) + "</p><a id=\"cancel\" href=\"" +
                                              htmlEscape(cancelUrl) + "\">" + t.close + "</a>"),
                            "text/html; charset=utf-8");
            return;
        }
        // Without action=publish the page only shows the story, in a form that posts it back with
        // action=publish.
        if (field(body, "action") == "publish") {
            // The same conditions as the REST call's: the permission and UTF-8 text.
            if (!m_store.hasPermission(session->uid, "status_update") || !allXmlText(body)) {
                res.set_content(page(t.error, "<p>" + std::string(t.mayNotPublish) + "</p>"
                                              "<a id=\"cancel\" href=\"" +
                                                  htmlEscape(cancelUrl) + "\">" + t.close + "</a>"),
                                "text/html; charset=utf-8");
                return;
            }
            StoreError why = StoreError::None;
            // The reservation is asked for before addStory. A refused reservation leaves why at
            // None, so the reply is 503.
            const auto room = m_disk.reserve(story.size());
            if (!room ||
                !m_store.addStory(session->uid, 0, story, now(), m_config.userQuotaBytes, &why)) {
                // Only OverQuota gives 403 and the may-not-publish text. A full disk or a store
                // failure gives 503 and the server-error text.
                res.status = why == StoreError::OverQuota ? 403 : 503;
                res.set_content(
                    page(t.error, "<p>" +
                                      std::string(why == StoreError::OverQuota ? t.mayNotPublish
                                                                               : t.serverError) +
                                      "</p><a id=\"cancel\" href=\"" + htmlEscape(cancelUrl) +
                                      "\">" + t.close + "</a>"),
                    "text/html; charset=utf-8");
                return;
            }
            res.set_redirect(callback(next, "state=" + escapeQuery(state)));
            return;
        }
        // The story is escaped inside <pre> and carried back in a hidden field, so the publishing
        // post stores the text the player saw.
        res.set_content(
            page(t.publishTitle,
                 "<pre id=\"story\">" + htmlEscape(story) + "</pre>"
                 "<form method=\"post\" action=\"/connect/prompt_feed.php\">" +
                     hidden("action", "publish") + hidden("session_key", field(body, "session_key")) +
                     hidden("feed_info", story) + hidden("callback", next) +
                     hidden("cancel", cancel) + hidden("state", state) +
                     localeField(locale) +
                     "<input id=\"publish\" type=\"submit\" value=\"" + t.publish + "\"></form><a id=\"cancel\" href=\"" +
                     htmlEscape(cancelUrl) + "\">" + t.skip + "</a>"),
            "text/html; charset=utf-8");
    });
}

}  // namespace socialservice
