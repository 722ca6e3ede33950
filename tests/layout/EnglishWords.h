#pragma once
// Finds English of the game's own texts in a German text: the words of the English string
// table that the German table never uses, the English texts the game writes outside its tables,
// and the words of the cone course's old name. Words are runs of letters (UTF-8 letters
// included), compared without case.

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "platform/StringsTable.h"

namespace layout {

inline std::string lowerAscii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

inline std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> out;
    std::string w;
    for (unsigned char c : text + " ") {
        if (std::isalpha(c) || c >= 128) {
            w += char(c);
        } else if (!w.empty()) {
            out.push_back(lowerAscii(w));
            w.clear();
        }
    }
    return out;
}

struct EnglishWords {
    std::set<std::string> words;
    // Texts the game writes without its tables; whole words of the German text must not spell
    // any of them.
    std::vector<std::string> phrases = {
        "COLOUR YOUR WORLD", "rpm",          "Hütchen", "HÜTCHEN",  "System error",
        "Your name is too long", "Invalid Name", "Log in", "User name"};

    // Found English words and phrases of the text, each once.
    std::vector<std::string> in(const std::string& text) const {
        std::vector<std::string> found;
        const std::vector<std::string> textWords = wordsOf(text);
        for (const std::string& w : textWords) {
            if (words.count(w) && std::find(found.begin(), found.end(), w) == found.end()) {
                found.push_back(w);
            }
        }
        for (const std::string& phrase : phrases) {
            const std::vector<std::string> p = wordsOf(phrase);
            for (std::size_t i = 0; !p.empty() && i + p.size() <= textWords.size(); ++i) {
                if (std::equal(p.begin(), p.end(), textWords.begin() + long(i))) {
                    found.push_back(phrase);
                    break;
                }
            }
        }
        return found;
    }
};

// Words of at least three letters the English table's texts use and the German table's never.
inline EnglishWords englishWords(const platform::StringsTable& english,
                                 const platform::StringsTable& german) {
    std::set<std::string> germanWords;
    for (const auto& [key, value] : german.entries()) {
        for (const std::string& w : wordsOf(value)) {
            germanWords.insert(w);
        }
    }
    EnglishWords out;
    for (const auto& [key, value] : english.entries()) {
        for (const std::string& w : wordsOf(value)) {
            if (w.size() >= 3 && !germanWords.count(w)) {
                out.words.insert(w);
            }
        }
    }
    return out;
}

}  // namespace layout
