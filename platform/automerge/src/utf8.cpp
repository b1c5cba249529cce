/*
 * Splits text into one view per UTF-8 scalar, each pointing into the input, and returns nullopt as
 * soon as any sequence does not decode as valid.
 */
#include "utf8.h"

#include <base/utf8.h>

namespace automerge {

std::optional<std::vector<std::string_view>> split_scalars(std::string_view text)
{
    std::vector<std::string_view> scalars;
    scalars.reserve(text.size());
    while (!text.empty()) {
        base::utf8::Decoded const scalar = base::utf8::decode(text);
        if (scalar.status != base::utf8::Status::Valid)
            return std::nullopt;
        scalars.push_back(text.substr(0, scalar.length));
        text.remove_prefix(scalar.length);
    }
    return scalars;
}

} // namespace automerge
