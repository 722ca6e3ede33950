/*
 * Turns script text into a list of timed actions, line by line, stopping at the first bad line.
 * Each line loses its '#' tail, is split on blanks, and must start with a whole non-negative frame
 * number. The second word then picks the rules: web, hold, type and key are checked on their own,
 * and every other word is looked up in kWords for how many numbers it takes. Actions keep the
 * order of their lines, and each records its source line.
 */
#include "platform/Script.h"

#include <cmath>
#include <sstream>

namespace platform {
namespace {

// One action word that takes only numbers: `numbers` must follow it, and up to `optional` more
// may. For down, 2 and 1 allow "down 240 160" and "down 240 160 3".
struct Word {
    const char* name;
    ScriptAction::Kind kind;
    int numbers;  // required numbers after the word
    int optional; // optional numbers after those
};

const Word kWords[] = {
    {"down", ScriptAction::Kind::Down, 2, 1},      {"move", ScriptAction::Kind::Move, 2, 1},
    {"up", ScriptAction::Kind::Up, 2, 1},          {"tilt", ScriptAction::Kind::Tilt, 3, 0},
    {"suspend", ScriptAction::Kind::Suspend, 0, 0}, {"resume", ScriptAction::Kind::Resume, 0, 0},
    {"resign", ScriptAction::Kind::Resign, 0, 0},   {"activate", ScriptAction::Kind::Activate, 0, 0},
    {"quit", ScriptAction::Kind::Quit, 0, 0},       {"close", ScriptAction::Kind::Close, 0, 0},
};

}  // namespace

std::optional<std::vector<ScriptAction>> parseScript(const std::string& text, std::string& error) {
    std::vector<ScriptAction> actions;
    std::istringstream lines(text);
    std::string line;
    // Counts every line read, blank and comment lines too, so messages and ScriptAction::line
    // match the source.
    int number = 0;
    // Sets `error` and gives nullopt, so each failing branch can return it as the function's
    // result.
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(lines, line)) {
        ++number;
        // The tail is cut before splitting, so a '#' can never be part of a word, not even of a
        // web value.
        if (auto hash = line.find('#'); hash != std::string::npos) {
            line.erase(hash);
        }
        std::istringstream words(line);
        std::vector<std::string> parts;
        for (std::string w; words >> w;) {
            parts.push_back(w);
        }
        if (parts.empty()) {
            continue;
        }
        ScriptAction action;
        action.line = number;
        std::size_t used = 0;
        // stol throws on a word without leading digits or beyond long's range; both end as used =
        // 0 and so as the frame error below. "12a" parses 12 with used 2 of 3 and is refused too,
        // as is "-5" by its sign.
        try {
            action.frame = std::stol(parts[0], &used);
        } catch (...) {
            used = 0;
        }
        if (used != parts[0].size() || action.frame < 0) {
            return fail("expected a frame number, got '" + parts[0] + "'");
        }
        if (parts.size() < 2) {
            return fail("missing action after the frame number");
        }
        // `want` below is the exact word count for each verb: "web set email ann" is 5 words, "web
        // click login" 4, "web close" 3; 0 means no known verb.
        if (parts[1] == "web") {
            // Ids and values are printable ASCII without blanks or quotes.
            const std::size_t want = parts.size() > 2 && parts[2] == "set"     ? 5
                                     : parts.size() > 2 && parts[2] == "click" ? 4
                                     : parts.size() > 2 && parts[2] == "close" ? 3
                                                                               : 0;
            if (!want) {
                return fail("'web' takes close, set ID VALUE or click ID");
            }
            if (parts.size() != want) {
                // want - 3 is the count after the verb, so 'web set' reports 2 words and 'web
                // close' 0.
                return fail("'web " + parts[2] + "' takes " + std::to_string(want - 3) + " words");
            }
            // Only the id and the value (words 3 and 4) are checked; the verb was matched above.
            for (std::size_t i = 3; i < want; ++i) {
                for (unsigned char c : parts[i]) {
                    if (c < 0x21 || c > 0x7e || c == '\'' || c == '"' || c == '\\') {
                        return fail("'web' takes printable ASCII without quotes or backslashes");
                    }
                }
            }
            action.kind = ScriptAction::Kind::Web;
            action.text = parts[2];
            action.element = want > 3 ? parts[3] : "";
            action.value = want > 4 ? parts[4] : "";
            actions.push_back(action);
            continue;
        }
        if (parts[1] == "hold") {
            if (parts.size() != 3) {
                return fail("'hold' takes one path");
            }
            action.kind = ScriptAction::Kind::Hold;
            action.text = parts[2];
            actions.push_back(action);
            continue;
        }
        if (parts[1] == "type" || parts[1] == "key") {
            if (parts.size() != 3) {
                return fail("'" + parts[1] + "' takes one word");
            }
            // key accepts only return and backspace; the character check below holds for both type
            // and key.
            if (parts[1] == "key" && parts[2] != "return" && parts[2] != "backspace") {
                return fail("unknown key '" + parts[2] + "'");
            }
            for (unsigned char c : parts[2]) {
                if (c < 0x21 || c > 0x7e) {
                    return fail("'type' takes printable ASCII only");
                }
            }
            action.kind = parts[1] == "type" ? ScriptAction::Kind::Type : ScriptAction::Kind::Key;
            action.text = parts[2];
            actions.push_back(action);
            continue;
        }
        const Word* word = nullptr;
        // The names are distinct, so at most one entry matches.
        for (const auto& w : kWords) {
            if (parts[1] == w.name) {
                word = &w;
            }
        }
        if (!word) {
            return fail("unknown action '" + parts[1] + "'");
        }
        // The numbers given are all words after the frame and the action word: "50 quit 1" gives 1
        // against 0 allowed and fails.
        int given = static_cast<int>(parts.size()) - 2;
        if (given < word->numbers || given > word->numbers + word->optional) {
            return fail("'" + parts[1] + "' takes " + std::to_string(word->numbers) +
                        (word->optional ? " or " + std::to_string(word->numbers + word->optional) : "") +
                        " numbers");
        }
        // Four slots cover the most any word takes (3); slots not given stay 0.
        float values[4] = {0, 0, 0, 0};
        for (int i = 0; i < given; ++i) {
            const std::string& p = parts[static_cast<std::size_t>(i) + 2];
            float v = 0;
            try {
                // As for the frame, a throw or a partial parse ("1.5x") fails; "inf" and "nan"
                // parse fully and are refused by isfinite.
                v = std::stof(p, &used);
            } catch (...) {
                used = 0;
            }
            if (used != p.size() || !std::isfinite(v)) {
                return fail("bad number '" + p + "'");
            }
            values[i] = v;
        }
        action.kind = word->kind;
        if (word->kind == ScriptAction::Kind::Tilt) {
            action.tilt[0] = values[0];
            action.tilt[1] = values[1];
            action.tilt[2] = values[2];
        } else if (word->numbers == 2) {
            action.point = {values[0], values[1]};
            // The third number is a finger id and must be a whole number 0 to 9: "down 240 160 2"
            // is finger 2, while "2.5" or "10" fails; without it the finger is 0.
            if (given == 3 && (values[2] < 0 || values[2] > 9 || values[2] != std::floor(values[2]))) {
                return fail("touch id must be 0 to 9");
            }
            action.touchId = given == 3 ? static_cast<int>(values[2]) : 0;
        }
        actions.push_back(action);
    }
    return actions;
}

}  // namespace platform
