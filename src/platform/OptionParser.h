#pragma once
// A program's command line. Each option is declared with its kind, and the kind holds its check:
//   flag      --NAME alone;
//   number    a whole number in a range, decimal digits only (no sign, fraction or exponent);
//   decimal   a number in a range, digits with at most one fraction ("2", "0.5");
//   path      any text but the empty one (a file or folder);
//   text      any text but the empty one (an address);
//   value     a value read by the reader given with it, which says why it takes none;
//   repeated  given any number of times, each value read by the reader given with it.
// No option takes an empty value, and all but a repeated one are given at most once. --help and
// -h ask for the usage. parse() reads the whole command line before the program does anything
// else, and refuses an unknown option, a missing value, a value out of its form or range, and an
// option given twice: it says why and prints the usage, and the program ends with status 2.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

class OptionParser {
  public:
    // Why a value is not taken (said after "NAME: "); nothing when it is.
    using Reader = std::function<std::optional<std::string>(const std::string& value)>;
    enum class Times { Once, Repeated };

    // `program` names the program in the usage and in each refusal.
    explicit OptionParser(std::string program) : m_program(std::move(program)) {}

    OptionParser& flag(const std::string& name, bool& on);
    // `least` and `most` are of the value's own type, so that every number read fits it.
    template <typename T>
    OptionParser& number(const std::string& name, const std::string& meta, T least, T most,
                         T& value) {
        static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
        const std::uint64_t low = std::cmp_less(least, 0) ? 0 : std::uint64_t(least);
        const std::uint64_t high = std::cmp_less(most, 0) ? 0 : std::uint64_t(most);
        return add({name, meta, true, true,
                    "a whole number from " + std::to_string(low) + " to " + std::to_string(high),
                    [&value, low, high](const std::string& text) {
                        const std::optional<std::uint64_t> n = wholeNumber(text, low, high);
                        if (n)
                            value = T(*n);
                        return n.has_value();
                    },
                    {}});
    }
    OptionParser& decimal(const std::string& name, const std::string& meta, double least,
                          double most, double& value);
    OptionParser& path(const std::string& name, const std::string& meta, std::string& value);
    OptionParser& text(const std::string& name, const std::string& meta, std::string& value);
    OptionParser& value(const std::string& name, const std::string& meta, Reader read,
                        Times times = Times::Once);
    // `read` takes one value: false when it is not of the form `meta` names.
    OptionParser& repeated(const std::string& name, const std::string& meta,
                           std::function<bool(const std::string&)> read);

    // A line the usage ends with, saying more of an option.
    OptionParser& note(const std::string& line);

    // Reads argv[1..argc) into the declared values. Nothing when every argument was taken and
    // the program goes on; else the status it ends with: 0 after the usage on `out` for --help
    // or -h, 2 after a line saying why and the usage on `errors`.
    std::optional<int> parse(int argc, const char* const* argv, std::ostream& out,
                             std::ostream& errors);
    // "usage: PROGRAM [--NAME META] ...", in the order declared, on lines of at most 100
    // characters, then the notes, each line ending with a newline.
    std::string usage() const;

    // The text as a whole decimal number in [least, most]; nothing for any other text.
    static std::optional<std::uint64_t> wholeNumber(std::string_view text, std::uint64_t least,
                                                    std::uint64_t most);
    // The text as digits with at most one fraction, in [least, most]; nothing for any other text.
    static std::optional<double> decimalNumber(std::string_view text, double least, double most);

  private:
    struct Option {
        std::string name, meta;
        bool takesValue = true;
        bool once = true;
        std::string form;  // what a value must be, for the refusal
        std::function<bool(const std::string&)> read;
        Reader reader;  // in place of `read`: says why a value is not taken
    };
    OptionParser& add(Option option);

    std::string m_program;
    std::vector<Option> m_options;
    std::vector<std::string> m_notes;
};

}  // namespace platform
