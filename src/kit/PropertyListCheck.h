#pragma once
// A look at a property list before the property-list library reads it. The library reads and
// frees nested containers recursively and copies an object for every reference to it, so a deep
// or widely shared list would overflow the stack or grow without end; it also stops the program
// on a text holding a NUL character. A list outside these bounds is to be treated as damaged.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace plistcheck {

// Far above any list the game writes: the record store holds a few KB nested three levels.
constexpr std::size_t kMaxBytes = std::size_t{8} << 20;
// Values inside one another, the innermost counted (a dictionary holding a number is 2). XML
// gets one more level for its plist element.
constexpr int kMaxDepth = 64;
// Objects of the tree the library builds, dictionary keys included.
constexpr std::uint64_t kMaxNodes = std::uint64_t{1} << 20;

// Why the library must not read the list (XML or binary); none when it may.
std::optional<std::string> refusal(const std::uint8_t* data, std::size_t size);

}  // namespace plistcheck
