/*
 * Reads CBOR one item at a time over a byte span, using libcbor's streaming decoder. The callbacks
 * fill a Sink with the kind and value of the single item decoded, and `Reader::next` turns that
 * into an `Item` and moves past it. Strings come back as spans into the reader's own bytes rather
 * than copies. `Reader::skip` calls `next` repeatedly and keeps a stack of open containers, so it
 * can pass over a whole value of any shape down to a depth bound.
 */
#include "cbor_reader.h"

#include <cbor.h>

#include <vector>

namespace repo_sync::cbor {
namespace {

// Where libcbor's callbacks leave the item they saw.
struct Sink {
    Item item;
    bool seen { false };
    // Set only by the start of an indefinite-length string, which `next` refuses.
    bool unsupported { false };
    // `base` and `buffer` begin at the same byte, so a pointer libcbor gives minus `base` is an
    // offset into `buffer`.
    cbor_data base { nullptr };
    std::span<std::uint8_t const> buffer;
};

Sink& sink_of(void* context) { return *static_cast<Sink*>(context); }

void put(void* context, Kind kind, std::uint64_t number = 0)
{
    auto& sink = sink_of(context);
    // Replaces the whole item, so fields left over from an earlier kind are cleared; `number`
    // carries the integer, the container count or the tag.
    sink.item = Item { .kind = kind, .number = number };
    sink.seen = true;
}

template <class T> void on_unsigned(void* context, T value) { put(context, Kind::Unsigned, value); }
// The raw argument libcbor passes is stored as it comes, without converting it to a signed value.
template <class T> void on_negative(void* context, T value) { put(context, Kind::Negative, value); }

void on_string(void* context, cbor_data data, std::size_t length, Kind kind)
{
    auto& sink = sink_of(context);
    // Called first, because `put` replaces the item and would wipe `bytes`.
    put(context, kind);
    // libcbor hands out a pointer into the buffer it was given, which is ours from the reader's
    // position onwards.
    sink.item.bytes = sink.buffer.subspan(static_cast<std::size_t>(data - sink.base), length);
}

void on_unsupported(void* context)
{
    auto& sink = sink_of(context);
    sink.seen = true;
    sink.unsupported = true;
}

void on_float(void* context, double value)
{
    put(context, Kind::Float);
    sink_of(context).item.real = value;
}

cbor_callbacks make_callbacks()
{
    // Any callback left at its empty default leaves `seen` false, and `next` then reports
    // malformed CBOR.
    cbor_callbacks callbacks = cbor_empty_callbacks;
    callbacks.uint8 = on_unsigned<std::uint8_t>;
    callbacks.uint16 = on_unsigned<std::uint16_t>;
    callbacks.uint32 = on_unsigned<std::uint32_t>;
    callbacks.uint64 = on_unsigned<std::uint64_t>;
    callbacks.negint8 = on_negative<std::uint8_t>;
    callbacks.negint16 = on_negative<std::uint16_t>;
    callbacks.negint32 = on_negative<std::uint32_t>;
    callbacks.negint64 = on_negative<std::uint64_t>;
    callbacks.byte_string = [](void* c, cbor_data d, std::size_t n) { on_string(c, d, n, Kind::Bytes); };
    callbacks.string = [](void* c, cbor_data d, std::size_t n) { on_string(c, d, n, Kind::Text); };
    callbacks.byte_string_start = on_unsupported;
    callbacks.string_start = on_unsupported;
    callbacks.array_start = [](void* c, std::size_t n) { put(c, Kind::Array, n); };
    callbacks.indef_array_start = [](void* c) {
        put(c, Kind::Array);
        sink_of(c).item.indefinite = true;
    };
    callbacks.map_start = [](void* c, std::size_t n) { put(c, Kind::Map, n); };
    callbacks.indef_map_start = [](void* c) {
        put(c, Kind::Map);
        sink_of(c).item.indefinite = true;
    };
    callbacks.tag = [](void* c, std::uint64_t tag) { put(c, Kind::Tag, tag); };
    // Half and single floats are widened to double, so every float reaches `Item::real` the same
    // way.
    callbacks.float2 = [](void* c, float value) { on_float(c, value); };
    callbacks.float4 = [](void* c, float value) { on_float(c, value); };
    callbacks.float8 = [](void* c, double value) { on_float(c, value); };
    callbacks.undefined = [](void* c) { put(c, Kind::Undefined); };
    callbacks.null = [](void* c) { put(c, Kind::Null); };
    callbacks.boolean = [](void* c, bool value) {
        put(c, Kind::Bool);
        sink_of(c).item.flag = value;
    };
    callbacks.indef_break = [](void* c) { put(c, Kind::Break); };
    return callbacks;
}

cbor_callbacks const kCallbacks = make_callbacks();

std::string at(std::size_t position) { return " at byte " + std::to_string(position); }

} // namespace

std::string_view kind_name(Kind kind)
{
    switch (kind) {
    case Kind::Unsigned:
        return "an unsigned integer";
    case Kind::Negative:
        return "a negative integer";
    case Kind::Bytes:
        return "a byte string";
    case Kind::Text:
        return "a text string";
    case Kind::Array:
        return "an array";
    case Kind::Map:
        return "a map";
    case Kind::Tag:
        return "a tag";
    case Kind::Float:
        return "a floating-point number";
    case Kind::Bool:
        return "a boolean";
    case Kind::Null:
        return "null";
    case Kind::Undefined:
        return "undefined";
    case Kind::Break:
        return "a break";
    }
    return "an unknown item";
}

base::Result<Item> Reader::next()
{
    // At the end of the bytes the error comes before libcbor is called; it carries the same
    // message as a truncated item.
    if (at_end())
        return base::error("the CBOR ends early" + at(m_position));
    auto const rest = m_bytes.subspan(m_position);
    Sink sink { .base = rest.data(), .buffer = rest };
    // For arrays, maps and tags, only the head is decoded. `result.read` covers just that head,
    // and later calls read the contents. For example, a map of 2 pairs yields Kind::Map with
    // number 2 and consumes one byte.
    auto const result = cbor_stream_decode(rest.data(), rest.size(), &kCallbacks, &sink);
    switch (result.status) {
    case CBOR_DECODER_FINISHED:
        break;
    case CBOR_DECODER_NEDATA:
        return base::error("the CBOR ends early" + at(m_position));
    case CBOR_DECODER_ERROR:
        return base::error("malformed CBOR" + at(m_position));
    }
    // Also catches a finished decode that consumed nothing or claimed more bytes than exist.
    if (!sink.seen || result.read == 0 || result.read > rest.size())
        return base::error("malformed CBOR" + at(m_position));
    if (sink.unsupported)
        return base::error("indefinite-length strings are not accepted" + at(m_position));
    // The position moves only on success, so after an error the reader still points at the bad
    // item.
    m_position += result.read;
    return sink.item;
}

base::Result<void> Reader::skip(std::size_t max_depth)
{
    // Open containers, innermost last. Definite ones count down the items they still hold;
    // indefinite ones wait for their break (a map's after an even number of items).
    struct Level {
        std::uint64_t remaining {};
        std::uint64_t seen {};
        bool indefinite {};
        bool map {};
    };
    std::vector<Level> open;
    bool done = false;
    while (!done) {
        auto const start = m_position;
        auto const item = TRY(next());
        bool completed = true;
        switch (item.kind) {
        case Kind::Tag:
            completed = false; // the tagged item completes it
            break;
        case Kind::Array:
        case Kind::Map: {
            if (open.size() >= max_depth)
                return base::error("CBOR nested deeper than " + std::to_string(max_depth) + at(start));
            bool const map = item.kind == Kind::Map;
            if (item.indefinite) {
                open.push_back({ .indefinite = true, .map = map });
                completed = false;
                break;
            }
            // Every item takes at least a byte, so a count beyond the bytes left is a lie.
            if (item.number > remaining() || (map && item.number > remaining() / 2))
                return base::error("a CBOR container claims more items than there are bytes" + at(start));
            // A container with a count of zero is complete at once and counts as an item of its
            // parent.
            if (item.number != 0) {
                // A map's count is doubled because keys and values are each one item.
                open.push_back({ .remaining = map ? item.number * 2 : item.number, .map = map });
                completed = false;
            }
            break;
        }
        case Kind::Break:
            if (open.empty() || !open.back().indefinite)
                return base::error("a CBOR break outside an indefinite container" + at(start));
            if (open.back().map && open.back().seen % 2 != 0)
                return base::error("a CBOR map ends between a key and its value" + at(start));
            open.pop_back();
            break;
        default:
            break;
        }
        // A finished item counts towards its container, which may finish in turn.
        while (completed && !open.empty()) {
            auto& level = open.back();
            if (level.indefinite) {
                ++level.seen;
                completed = false;
            } else if (--level.remaining == 0) {
                open.pop_back();
            } else {
                completed = false;
            }
        }
        // The loop ends only when the top-level item is complete and no container remains open.
        done = completed && open.empty();
    }
    return {};
}

} // namespace repo_sync::cbor
