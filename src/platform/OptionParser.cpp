/*
 * Each declaring method appends an Option whose closure writes into the caller's variable, which
 * must outlive parse. parse walks argv once, matches each argument against option names exactly,
 * and hands the following argument to the option's check. It stops at the first problem with
 * status 2, so values read before that problem stay written. usage builds its text from the same
 * list in declaration order.
 */
#include "platform/OptionParser.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace platform {

namespace {

// Empty text fails here, so "", ".", ".5" and "5." are all rejected by the number readers.
bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Default stream formatting, so 0.5 prints as "0.5" and 100 as "100" in the refusal text.
std::string shortest(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

constexpr std::size_t kUsageWidth = 100;

}  // namespace

std::optional<std::uint64_t> OptionParser::wholeNumber(std::string_view text,
                                                       std::uint64_t least, std::uint64_t most) {
    std::uint64_t n = 0;
    // Only bare digits reach from_chars, so "+5", "-5" and " 5" fail here. A value above the
    // 64-bit range, such as "18446744073709551616", fails at from_chars as out of range.
    if (!allDigits(text))
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size() || n < least || n > most)
        return std::nullopt;
    return n;
}

std::optional<double> OptionParser::decimalNumber(std::string_view text, double least,
                                                  double most) {
    // With no point, substr(0, npos) is the whole text: "2" passes, "0.5" checks "0" and "5", and
    // "1e3" fails.
    const std::size_t point = text.find('.');
    if (!allDigits(text.substr(0, point)) ||
        (point != std::string_view::npos && !allDigits(text.substr(point + 1))))
        return std::nullopt;
    double n = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), n, std::chars_format::fixed);
    // The bounds are inclusive. The target variable is written only on success, so a refusal
    // leaves it as it was.
    if (error != std::errc() || end != text.data() + text.size() || !(n >= least && n <= most))
        return std::nullopt;
    return n;
}

OptionParser& OptionParser::add(Option option) {
    m_options.push_back(std::move(option));
    return *this;
}

OptionParser& OptionParser::flag(const std::string& name, bool& on) {
    // takesValue is false, so parse calls read with "" and never consumes a following argument;
    // the flag is only ever set, never cleared.
    return add({name, "", false, true, "",
                [&on](const std::string&) {
                    on = true;
                    return true;
                },
                {}});
}

OptionParser& OptionParser::decimal(const std::string& name, const std::string& meta,
                                    double least, double most, double& value) {
    return add({name, meta, true, true,
                "a number from " + shortest(least) + " to " + shortest(most),
                [&value, least, most](const std::string& text) {
                    const std::optional<double> n = decimalNumber(text, least, most);
                    if (n)
                        value = *n;
                    return n.has_value();
                },
                {}});
}

OptionParser& OptionParser::path(const std::string& name, const std::string& meta,
                                 std::string& value) {
    return add({name, meta, true, true, "a path",
                [&value](const std::string& text) {
                    value = text;
                    return true;
                },
                {}});
}

OptionParser& OptionParser::text(const std::string& name, const std::string& meta,
                                 std::string& value) {
    return add({name, meta, true, true, meta,
                [&value](const std::string& text) {
                    value = text;
                    return true;
                },
                {}});
}

OptionParser& OptionParser::value(const std::string& name, const std::string& meta, Reader read,
                                  Times times) {
    // `read` stays empty and parse uses the reader instead; Times::Repeated clears `once`.
    return add({name, meta, true, times == Times::Once, meta, {}, std::move(read)});
}

OptionParser& OptionParser::repeated(const std::string& name, const std::string& meta,
                                     std::function<bool(const std::string&)> read) {
    return add({name, meta, true, false, meta, std::move(read), {}});
}

OptionParser& OptionParser::note(const std::string& line) {
    m_notes.push_back(line);
    return *this;
}

std::optional<int> OptionParser::parse(int argc, const char* const* argv, std::ostream& out,
                                       std::ostream& errors) {
    // Indexed by position in m_options and consulted only for options given once.
    std::vector<bool> given(m_options.size(), false);
    const auto refuse = [&](const std::string& why) {
        errors << m_program << ": " << why << "\n" << usage();
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Help is checked at each position as it is reached, so an earlier bad argument is refused
        // first, and "--help" taken as another option's value is not treated as help.
        if (arg == "--help" || arg == "-h") {
            out << usage();
            return 0;
        }
        // Matching is exact, so "--out=FILE" is refused as an unknown option rather than split.
        const auto option = std::find_if(m_options.begin(), m_options.end(),
                                         [&](const Option& o) { return o.name == arg; });
        if (option == m_options.end())
            return refuse("unknown option '" + arg + "'");
        const std::size_t index = std::size_t(option - m_options.begin());
        if (option->once && given[index])
            return refuse(arg + " is given twice");
        given[index] = true;
        if (!option->takesValue) {
            option->read("");
            continue;
        }
        if (i + 1 >= argc)
            return refuse(arg + " needs a value");
        // The next argument is taken as the value whatever it looks like: "--out --help" gives
        // --out the value "--help".
        const std::string value = argv[++i];
        if (option->reader) {
            if (value.empty())
                return refuse(arg + " takes " + option->form + ", not ''");
            if (const std::optional<std::string> why = option->reader(value))
                return refuse(arg + ": " + *why);
        } else if (value.empty() || !option->read(value)) {
            return refuse(arg + " takes " + option->form + ", not '" + value + "'");
        }
    }
    // Nothing is returned only when every argument was consumed.
    return std::nullopt;
}

std::string OptionParser::usage() const {
    const std::string start = "usage: " + m_program;
    std::vector<std::string> items;
    for (const Option& o : m_options)
        items.push_back("[" + o.name + (o.takesValue ? " " + o.meta : "") + "]" +
                        (o.once ? "" : "..."));
    items.push_back("[--help]");
    std::string text = start, line = start;
    for (const std::string& item : items) {
        // A break happens only once the line holds an item, so an item wider than 100 still goes
        // on a line of its own. Continuation lines are indented by the width of "usage: PROGRAM".
        if (line.size() > start.size() && line.size() + 1 + item.size() > kUsageWidth) {
            text += "\n" + std::string(start.size(), ' ');
            line = std::string(start.size(), ' ');
        }
        text += " " + item;
        line += " " + item;
    }
    text += "\n";
    // Notes follow as given, without wrapping.
    for (const std::string& note : m_notes)
        text += note + "\n";
    return text;
}

}  // namespace platform
