#pragma once
// Reads a small XML data file once into a flat dictionary of dotted keys: every element adds
// "." and its name to its parent's key, and "[" + its "index" attribute + "]" when it has one;
// the value is the element's own text, each piece the parser delivers trimmed of line ends
// (".Menu.Title[0].Titletext" -> "Artwork").

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/xmlPathStack.h"
#include "platform/ReadBounds.h"

class DataLoader {
  public:
    using Dictionary = std::map<std::string, std::string>;

    // initWithFileName: parses the whole file at once. A missing or unreadable file, or one
    // larger than the bound, gives an empty dictionary; a malformed one keeps the keys read up to
    // the error.
    DataLoader(const std::string& path, const platform::ReadBound& bound);
    // initWithFileName:Muti:Replace:
    DataLoader(const std::string& path, const platform::ReadBound& bound,
               const std::vector<std::string>* mutiLang, const std::vector<std::string>* replace);

    // Ignored when either is missing or their counts differ; otherwise values are mapped after
    // parsing.
    void setMutiLangReplace(const std::vector<std::string>* mutiLang,
                            const std::vector<std::string>* replace);
    // Trims blanks and line ends at both ends, then replaces each UTF-16 unit above 127 that
    // equals the first character of mutiLangAscii[j] (first match) by replaceStr[j].
    std::string repleaceStrToMutiLang(const std::string& text) const;
    // The same with the given lists; characters past the shorter list are not mapped.
    static std::string replaceSpecialCharacters(const std::string& text,
                                                const std::vector<std::string>& mutiLang,
                                                const std::vector<std::string>& replace);
    // n one-character strings, element i being the character with code (128 + i) within one
    // byte; nothing for n < 1.
    static std::optional<std::vector<std::string>> generateReplaceStr(int n);
    // A copy of the data.
    Dictionary createDictionaryWithResults() const { return m_data; }

    // True when the file was read and parsed to its end without an error.
    bool parsedToEnd() const { return m_parsedToEnd; }
    // True when a quit stopped the reading (the file is not parsed to its end, and no fault of
    // the file's).
    bool stoppedByQuit() const { return m_stoppedByQuit; }

  private:
    void parseFile(const std::string& path, const platform::ReadBound& bound);

    // Parser callbacks.
    static void onStartElement(void* ctx, const unsigned char* localname,
                               const unsigned char* prefix, const unsigned char* uri,
                               int nbNamespaces, const unsigned char** namespaces, int nbAttributes,
                               int nbDefaulted, const unsigned char** attributes);
    static void onEndElement(void* ctx, const unsigned char* localname, const unsigned char* prefix,
                             const unsigned char* uri);
    static void onCharacters(void* ctx, const unsigned char* text, int length);

    xmlPathStack m_pathstack;
    Dictionary m_data;
    std::vector<std::string> m_mutiLangAscii;
    std::vector<std::string> m_replaceStr;
    bool m_isSupportMutiLang = false;
    bool m_parsedToEnd = false;
    bool m_stoppedByQuit = false;
    unsigned m_elements = 0;
};
