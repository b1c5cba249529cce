#include "doc/ids.h"

#include <uuid/uuid.h>

namespace chat {

std::string new_id(std::string_view prefix)
{
    uuid_t uuid;
    uuid_generate_random(uuid);
    static constexpr char digits[] = "0123456789abcdef";
    std::string id(prefix);
    id.reserve(prefix.size() + 32);
    for (unsigned char byte : uuid) {
        id += digits[byte >> 4];
        id += digits[byte & 0xF];
    }
    return id;
}

} // namespace chat
