/*
 * Builds ids from a prefix and a random UUID in hexadecimal, and reads the clock in seconds, using
 * a fixed value when the reading is negative.
 */
#include "doc/ids.h"

#include <base/hex.h>

#include <uuid/uuid.h>

#include <ctime>

namespace chat {

std::string new_id(std::string_view prefix)
{
    uuid_t uuid;
    uuid_generate_random(uuid);
    return std::string(prefix) + base::to_hex(uuid);
}

std::int64_t now_seconds()
{
    std::int64_t const now = std::int64_t(std::time(nullptr));
    return now < 0 ? 1782477600 : now;
}

} // namespace chat
