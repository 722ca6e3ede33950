#pragma once
// Timed input for headless runs, one line per action, by game frame number, in landscape
// window points:
//   12 down 240 160 [id]    14 move 250 160 [id]    15 up 250 160 [id]
//   30 tilt 0.1 -0.2 -0.9   40 suspend   41 resume   42 resign   43 activate   50 quit
//   60 type Ann_9 (printable ASCII without blanks, into the text field)   61 key return|backspace
//   70 web close   71 web set email ann   72 web click login (the open web dialog; see below)
//   80 hold /tmp/go (the run waits after that frame until the file exists: a test's hold on
//   a known frame while the game's workers go on; a path without blanks)
//   90 close (the window system's close of the window, as when the player closes it)
// Blank lines and text after '#' are ignored.

#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"

namespace platform {

struct ScriptAction {
    enum class Kind {
        Down, Move, Up, Tilt, Suspend, Resume, Resign, Activate, Quit, Type, Key, Web, Hold,
        Close
    };
    long frame = 0;
    Kind kind = Kind::Down;
    Point point;          // Down, Move, Up
    int touchId = 0;      // Down, Move, Up: which finger
    float tilt[3] = {0};  // Tilt: x, y, z in g
    int line = 0;         // source line number
    std::string text;     // Type: the characters; Key: "return" or "backspace"; Web: the verb;
                          // Hold: the file awaited
    // Web "set": the element's id and its new value; "click": the element's id.
    std::string element, value;
};

// Parses a whole script; on the first bad line, nothing and "line N: reason" in `error`.
std::optional<std::vector<ScriptAction>> parseScript(const std::string& text, std::string& error);

}  // namespace platform
