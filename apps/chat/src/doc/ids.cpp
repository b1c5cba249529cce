#include "doc/ids.h"

#include <base/hex.h>

#include <uuid/uuid.h>

namespace chat {

std::string new_id(std::string_view prefix)
{
    uuid_t uuid;
    uuid_generate_random(uuid);
    return std::string(prefix) + base::to_hex(uuid);
}

} // namespace chat
