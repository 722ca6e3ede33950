#pragma once
// Small text helpers shared by the record store and the XML readers and writers.

#include <string>
#include <string_view>

// The leading integer of a text: blanks skipped, optional sign, digits; 0 without digits;
// clamped to the int range.
int leadingInt(std::string_view text);

// Appends the text with &, < and > escaped, and " too inside an attribute value.
void appendXmlEscaped(std::string& out, std::string_view text, bool attribute);

// The text as printable ASCII for the screen: every other byte (control, UTF-8, DEL) becomes
// '?', and at most `limit` bytes are kept.
std::string printableAscii(std::string_view text, std::size_t limit = 64);
