// Ids of new messages, channels and categories: a prefix ("m_", "c_", "cat_") and a random
// version-4 UUID as 32 lower-case hexadecimal digits; and the time new writes carry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace chat {

[[nodiscard]] std::string new_id(std::string_view prefix);

// The time a new message or edit carries: the clock in whole seconds, or 1782477600 when the
// clock reads before 1970.
[[nodiscard]] std::int64_t now_seconds();

// Where seeding and tests take new ids from; new_id unless a test hands its own.
using IdSource = std::function<std::string(std::string_view prefix)>;

} // namespace chat
