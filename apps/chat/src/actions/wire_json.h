// The JSON text under wire.cpp: a strict parser into a document tree, and the string writer.
#pragma once

#include <base/result.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace chat::wire {

using Json = nlohmann::json;

// Containers nested deeper than this are refused, so no input can exhaust the stack of whoever
// walks or frees the tree. The deepest record the wire format carries needs six levels.
inline constexpr std::size_t max_json_depth = 64;

// One JSON value and nothing after it but white space. Refuses malformed text, a key that
// occurs twice in one object and nesting beyond max_json_depth, with a message saying which.
[[nodiscard]] base::Result<Json> parse_json(std::string_view text);

// Appends `text` as a quoted JSON string: quote, backslash and control characters escaped,
// everything else as is, and each maximal ill-formed UTF-8 sequence replaced by U+FFFD.
void append_json_string(std::string& out, std::string_view text);

// `text` with its ill-formed UTF-8 sequences replaced by U+FFFD.
[[nodiscard]] std::string valid_utf8(std::string_view text);

} // namespace chat::wire
