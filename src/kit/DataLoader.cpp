#include "kit/DataLoader.h"

#include <libxml/parser.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string_view>

#include "kit/XmlLibrary.h"
#include "kit/XmlMessages.h"
#include "platform/Application.h"
#include "platform/Files.h"

namespace {

// A quit is looked for once per so many elements: a small file is read whole.
constexpr unsigned kElementsBetweenQuitLooks = 4096;

// Line ends: LF, VT, FF, CR, U+0085, U+2028, U+2029.
std::size_t lineEndAt(std::string_view s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x0A && c <= 0x0D) {
        return 1;
    }
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) {
        return 2;
    }
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
        return 3;
    }
    return 0;
}

std::size_t lineEndBefore(std::string_view s, std::size_t end) {
    unsigned char c = static_cast<unsigned char>(s[end - 1]);
    if (c >= 0x0A && c <= 0x0D) {
        return 1;
    }
    if (end >= 2 && c == 0x85 && static_cast<unsigned char>(s[end - 2]) == 0xC2) {
        return 2;
    }
    if (end >= 3 && (c == 0xA8 || c == 0xA9) && static_cast<unsigned char>(s[end - 2]) == 0x80 &&
        static_cast<unsigned char>(s[end - 3]) == 0xE2) {
        return 3;
    }
    return 0;
}

std::string_view trimLineEnds(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t n = lineEndAt(s, begin);
        if (n == 0) {
            break;
        }
        begin += n;
    }
    std::size_t end = s.size();
    while (end > begin) {
        std::size_t n = lineEndBefore(s, end);
        if (n == 0 || end - n < begin) {
            break;
        }
        end -= n;
    }
    return s.substr(begin, end - begin);
}

// UTF-8 to UTF-16; a broken sequence becomes U+FFFD.
std::u16string toUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else {
            std::size_t need = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            if (need != 0 && c < 0xF5 && i + need <= s.size()) {
                char32_t v = c & (0xFF >> (need + 1));
                bool ok = true;
                for (std::size_t k = 1; k < need; ++k) {
                    unsigned char d = static_cast<unsigned char>(s[i + k]);
                    if ((d & 0xC0) != 0x80) {
                        ok = false;
                        break;
                    }
                    v = (v << 6) | (d & 0x3F);
                }
                static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
                if (ok && v >= minimum[need] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
                    cp = v;
                    len = need;
                }
            }
        }
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string toUtf8(const std::u16string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        appendUtf8(out, cp);
    }
    return out;
}

// Blanks and line ends, as a text trims them.
bool isWhitespaceUnit(char16_t u) {
    return u == 0x20 || u == 0x09 || (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0xA0 ||
           u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 ||
           u == 0x202F || u == 0x205F || u == 0x3000;
}

}  // namespace

DataLoader::DataLoader(const std::string& path, const platform::ReadBound& bound) {
    parseFile(path, bound);
}

DataLoader::DataLoader(const std::string& path, const platform::ReadBound& bound,
                       const std::vector<std::string>* mutiLang,
                       const std::vector<std::string>* replace) {
    setMutiLangReplace(mutiLang, replace);
    parseFile(path, bound);
}

void DataLoader::setMutiLangReplace(const std::vector<std::string>* mutiLang,
                                    const std::vector<std::string>* replace) {
    if (!mutiLang || !replace || mutiLang->size() != replace->size()) {
        return;
    }
    m_mutiLangAscii = *mutiLang;
    m_replaceStr = *replace;
    m_isSupportMutiLang = true;
}

std::string DataLoader::repleaceStrToMutiLang(const std::string& text) const {
    return replaceSpecialCharacters(text, m_mutiLangAscii, m_replaceStr);
}

std::string DataLoader::replaceSpecialCharacters(const std::string& text,
                                                 const std::vector<std::string>& mutiLang,
                                                 const std::vector<std::string>& replace) {
    std::u16string units = toUtf16(text);
    std::size_t begin = 0;
    std::size_t end = units.size();
    while (begin < end && isWhitespaceUnit(units[begin])) {
        ++begin;
    }
    while (end > begin && isWhitespaceUnit(units[end - 1])) {
        --end;
    }
    std::vector<char16_t> firsts;
    firsts.reserve(mutiLang.size());
    for (const auto& s : mutiLang) {
        std::u16string u = toUtf16(s);
        firsts.push_back(u.empty() ? 0 : u[0]);
    }
    if (firsts.size() > replace.size()) {
        firsts.resize(replace.size());
    }
    std::string out;
    std::u16string run;
    for (std::size_t i = begin; i < end; ++i) {
        char16_t u = units[i];
        std::size_t match = firsts.size();  // none
        if (u > 127) {
            for (std::size_t j = 0; j < firsts.size(); ++j) {
                if (firsts[j] == u) {
                    match = j;
                    break;
                }
            }
        }
        if (match < firsts.size()) {
            out += toUtf8(run);
            run.clear();
            out += replace[match];
        } else {
            run.push_back(u);
        }
    }
    out += toUtf8(run);
    return out;
}

std::optional<std::vector<std::string>> DataLoader::generateReplaceStr(int n) {
    if (n < 1) {
        return std::nullopt;
    }
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::string s;
        appendUtf8(s, static_cast<char32_t>((128 + i) & 0xFF));
        out.push_back(std::move(s));
    }
    return out;
}

void DataLoader::parseFile(const std::string& path, const platform::ReadBound& bound) {
    m_pathstack.push("");
    auto bytes = platform::readFile(path, bound);
    if (!bytes || bytes->empty() || bytes->size() > static_cast<std::size_t>(INT_MAX)) {
        return;
    }
    initXmlLibrary();
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = &DataLoader::onStartElement;
    handler.endElementNs = &DataLoader::onEndElement;
    handler.characters = &DataLoader::onCharacters;
    handler.cdataBlock = &DataLoader::onCharacters;
    handler.ignorableWhitespace = &DataLoader::onCharacters;
    // Parser messages go to the log with the file's name.
    XmlMessages messages(path);
    // No entity declarations are kept and none is loaded from outside: only the predefined
    // entities and character references are replaced. Nesting past 256 levels stops the parse.
    int rc = xmlSAXUserParseMemory(&handler, this, reinterpret_cast<const char*>(bytes->data()),
                                   static_cast<int>(bytes->size()));
    m_parsedToEnd = rc == 0 && !m_stoppedByQuit;

    if (m_isSupportMutiLang) {
        for (auto& entry : m_data) {
            entry.second = repleaceStrToMutiLang(entry.second);
        }
    }
}

void DataLoader::onStartElement(void* ctx, const unsigned char* localname,
                                const unsigned char* prefix, const unsigned char*, int,
                                const unsigned char**, int nbAttributes, int,
                                const unsigned char** attributes) {
    auto* self = static_cast<DataLoader*>(ctx);
    // A quit stops the reading: the rest of the file is passed over.
    if (self->m_stoppedByQuit ||
        (++self->m_elements % kElementsBetweenQuitLooks == 0 && platform::quitRequested())) {
        self->m_stoppedByQuit = true;
        return;
    }
    std::string key = self->m_pathstack.top();
    key += '.';
    if (prefix) {
        key += reinterpret_cast<const char*>(prefix);
        key += ':';
    }
    key += reinterpret_cast<const char*>(localname);
    // Attributes come as (localname, prefix, URI, value begin, value end) five at a time.
    for (int i = 0; i < nbAttributes; ++i) {
        const unsigned char** a = attributes + 5 * i;
        if (a[1] == nullptr && std::strcmp(reinterpret_cast<const char*>(a[0]), "index") == 0) {
            key += '[';
            key.append(reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(a[4] - a[3]));
            key += ']';
            break;
        }
    }
    self->m_pathstack.push(std::move(key));
}

void DataLoader::onEndElement(void* ctx, const unsigned char*, const unsigned char*,
                              const unsigned char*) {
    auto* self = static_cast<DataLoader*>(ctx);
    // The bottom "" stays.
    if (!self->m_stoppedByQuit && self->m_pathstack.size() > 1) {
        self->m_pathstack.pop();
    }
}

void DataLoader::onCharacters(void* ctx, const unsigned char* text, int length) {
    auto* self = static_cast<DataLoader*>(ctx);
    if (self->m_stoppedByQuit || length <= 0 || self->m_pathstack.size() <= 1) {
        return;
    }
    std::string_view piece =
        trimLineEnds(std::string_view(reinterpret_cast<const char*>(text), length));
    if (piece.empty()) {
        return;
    }
    self->m_data[self->m_pathstack.top()] += piece;
}
