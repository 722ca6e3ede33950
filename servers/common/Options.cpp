/*
 * Parses a program's command line against options registered beforehand. Each registering method
 * binds a name to a reader that checks the text and stores it in a caller's variable; the variable
 * is held by reference, so it must outlive parse. parse walks the arguments in order, matches each
 * to an option by its exact name, and takes the next argument as its value when the option needs
 * one. It stops at the first refusal and prints the reason with the usage line. Options never
 * given leave their variables as they were.
 */
#include "common/Options.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace servercommon {

namespace {

// Empty text counts as no number, and signs, spaces and non-ASCII digits are refused before
// from_chars sees them.
bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Prints with the stream's default precision and no trailing zeros, so 0.5 gives "0.5" and 10
// gives "10".
std::string shortest(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

// A value too large for 64 bits makes from_chars fail and yields nullopt, as does one outside
// least..most, both ends included; "007" reads as 7.
std::optional<std::uint64_t> Options::wholeNumber(std::string_view text, std::uint64_t least,
                                                  std::uint64_t most) {
    std::uint64_t n = 0;
    if (!allDigits(text))
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size() || n < least || n > most)
        return std::nullopt;
    return n;
}

std::optional<double> Options::decimalNumber(std::string_view text, double least, double most) {
    // Accepts digits with at most one point, with digits on both sides of it: "2.5" and "3" pass.
    // ".5" and "5." are refused, and so is "1.2.3", because its part after the first point holds a
    // point.
    const std::size_t point = text.find('.');
    if (!allDigits(text.substr(0, point)) ||
        (point != std::string_view::npos && !allDigits(text.substr(point + 1))))
        return std::nullopt;
    double n = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), n, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !(n >= least && n <= most))
        return std::nullopt;
    return n;
}

Options& Options::add(Option option) {
    m_options.push_back(std::move(option));
    return *this;
}

Options& Options::flag(const std::string& name, bool& on) {
    // A flag takes no value and may appear once; its reader only sets the bound bool, so a flag
    // never given leaves it as the caller set it.
    return add({name, "", false, true, "", [&on](const std::string&) {
                    on = true;
                    return true;
                }});
}

Options& Options::decimal(const std::string& name, const std::string& meta, double least,
                          double most, double& value) {
    return add({name, meta, true, true,
                "a number from " + shortest(least) + " to " + shortest(most),
                [&value, least, most](const std::string& text) {
                    const std::optional<double> n = decimalNumber(text, least, most);
                    // On a refused text the variable keeps its old value.
                    if (n)
                        value = *n;
                    return n.has_value();
                }});
}

Options& Options::path(const std::string& name, const std::string& meta, std::string& value) {
    return add({name, meta, true, true, "a path", [&value](const std::string& text) {
                    // The text is stored before the check, so an empty value overwrites the
                    // variable even though parse then refuses it.
                    value = text;
                    return !text.empty();
                }});
}

Options& Options::text(const std::string& name, const std::string& meta, std::string& value) {
    return add({name, meta, true, true, meta, [&value](const std::string& text) {
                    value = text;
                    return !text.empty();
                }});
}

Options& Options::repeated(const std::string& name, const std::string& meta,
                           std::function<bool(const std::string&)> read) {
    // Unlike the others, a repeated option may appear any number of times, each value going to the
    // caller's reader in turn.
    return add({name, meta, true, false, meta, std::move(read)});
}

bool Options::parse(int argc, const char* const* argv, std::ostream& errors) {
    // Marks which options appeared, index for index with m_options, so a second use of a once-only
    // option is refused.
    std::vector<bool> given(m_options.size(), false);
    const auto refuse = [&](const std::string& why) {
        errors << m_program << ": " << why << "\n" << usage() << "\n";
        return false;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto option = std::find_if(m_options.begin(), m_options.end(),
                                         [&](const Option& o) { return o.name == arg; });
        if (option == m_options.end())
            return refuse("unknown option '" + arg + "'");
        const std::size_t index = std::size_t(option - m_options.begin());
        if (option->once && given[index])
            return refuse(arg + " is given twice");
        given[index] = true;
        // The next argument is taken as the value even when it names an option: "-a -b" gives "-b"
        // as the value of "-a".
        if (option->takesValue && i + 1 >= argc)
            return refuse(arg + " needs a value");
        const std::string value = option->takesValue ? argv[++i] : "";
        // Values read before a refusal stay stored in their variables.
        if (!option->read(value))
            return refuse(arg + " takes " + option->form + ", not '" + value + "'");
    }
    return true;
}

std::string Options::usage() const {
    // Lists options in the order they were added, e.g. "usage: prog [--out FILE] [--quiet]".
    std::string line = "usage: " + m_program;
    for (const Option& o : m_options)
        line += " [" + o.name + (o.takesValue ? " " + o.meta : "") + "]";
    return line;
}

}  // namespace servercommon
