/*
 * Implements the schema helpers. The typed readers turn an optional value into a string, integer,
 * bool, text or container view, and yield nothing on a missing value or a mismatched kind. The
 * ensure, put and append helpers write through the Document, creating containers on demand and
 * aborting through refused() when the document will not make one. Multi-step writers wrap their
 * edits in OneChange so that an auto-commit document records them as one change. The draft mover
 * and the attachment repair read everything they need from views before writing anything.
 */
#include "doc/schema.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace chat {

using automerge::ObjType;
using automerge::ValueKind;

// m_owns is true only when the document auto-commits and no transaction is open. A nested
// OneChange, or a caller's own transaction, is left alone, and the outermost owner commits.
OneChange::OneChange(Document& doc)
    : m_doc(doc)
    , m_owns(doc.commit_mode() == automerge::CommitMode::Auto && !doc.in_transaction())
{
    if (m_owns)
        m_doc.begin_transaction();
}

OneChange::~OneChange()
{
    if (m_owns)
        m_doc.commit();
}

std::optional<std::string_view> as_string(std::optional<ValueView> const& value)
{
    return value ? value->string() : std::nullopt;
}

std::optional<std::int64_t> as_int(std::optional<ValueView> const& value)
{
    if (!value)
        return std::nullopt;
    switch (value->kind()) {
    case ValueKind::Int:
    case ValueKind::Counter:
    case ValueKind::Timestamp:
        return value->int_value();
    case ValueKind::Uint:
        return static_cast<std::int64_t>(value->uint_value());
    case ValueKind::F64: {
        double const f = value->f64_value();
        if (std::isnan(f))
            return 0;
        // 2^63 is exactly representable; everything at or past it saturates.
        if (f >= 9223372036854775808.0)
            return std::numeric_limits<std::int64_t>::max();
        if (f <= -9223372036854775808.0)
            return std::numeric_limits<std::int64_t>::min();
        // Reached only for -2^63 < f < 2^63, where the cast to int64 is defined; -2.7 becomes -2.
        return static_cast<std::int64_t>(f);
    }
    // Strings, bools, objects and the remaining kinds yield nothing; a numeric string is not
    // parsed.
    default:
        return std::nullopt;
    }
}

std::optional<bool> as_bool(std::optional<ValueView> const& value)
{
    return value ? value->boolean() : std::nullopt;
}

std::optional<std::string_view> as_text(std::optional<ValueView> const& value)
{
    if (!value || value->kind() != ValueKind::Object)
        return std::nullopt;
    ObjectView const obj = value->object();
    if (obj.type() != ObjType::Text)
        return std::nullopt;
    return obj.text();
}

namespace {

ObjectView as_object(std::optional<ValueView> const& value, ObjType type)
{
    if (!value || value->kind() != ValueKind::Object)
        return {};
    ObjectView obj = value->object();
    return obj.type() == type ? obj : ObjectView {};
}

} // namespace

ObjectView as_map(std::optional<ValueView> const& value)
{
    // A table behaves as a map in every read.
    if (!value || value->kind() != ValueKind::Object)
        return {};
    ObjectView obj = value->object();
    return obj.type() == ObjType::Map || obj.type() == ObjType::Table ? obj : ObjectView {};
}

ObjectView as_list(std::optional<ValueView> const& value) { return as_object(value, ObjType::List); }

ObjectView row(Document const& doc, std::string_view table, std::string_view id)
{
    return map_at(map_at(doc.view(), table), id);
}

void refused(std::string_view what)
{
    // The %.*s form prints the view by length, since a string_view need not end in a null byte.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

namespace {

ObjId ensure(Document& doc, ObjId const& parent, std::string_view key, ObjType type, std::string_view what)
{
    // An object of the right type is reused, so its children survive. A scalar, or an object of
    // another type, falls through and is overwritten by put_object.
    if (auto const existing = doc.get(parent, key)) {
        if (auto const* obj = automerge::as_object(*existing); obj && obj->type == type)
            return obj->id;
    }
    auto made = doc.put_object(parent, key, type);
    if (!made)
        refused(what);
    return std::move(made).value();
}

} // namespace

ObjId ensure_map(Document& doc, ObjId const& parent, std::string_view key)
{
    return ensure(doc, parent, key, ObjType::Map, "put map");
}

ObjId ensure_list(Document& doc, ObjId const& parent, std::string_view key)
{
    return ensure(doc, parent, key, ObjType::List, "put list");
}

ObjId ensure_text(Document& doc, ObjId const& parent, std::string_view key)
{
    return ensure(doc, parent, key, ObjType::Text, "put text");
}

void put(Document& doc, ObjId const& map, std::string_view key, automerge::ScalarValue value)
{
    (void)doc.put(map, key, std::move(value));
}

void put_bool_if_changed(Document& doc, ObjId const& map, std::string_view key, bool value, bool absent_as)
{
    // For example, with absent_as false, writing false to a missing key puts nothing, so no empty
    // change is recorded.
    bool const stored = as_bool(doc.view(map).get(key)).value_or(absent_as);
    if (stored != value)
        put(doc, map, key, value);
}

void put_int_if_changed(Document& doc, ObjId const& map, std::string_view key, std::int64_t value)
{
    // A missing value compares unequal to every integer, so writing 0 to a missing key still
    // stores it.
    if (as_int(doc.view(map).get(key)) != value)
        put(doc, map, key, value);
}

void put_string_if_changed(
    Document& doc, ObjId const& map, std::string_view key, std::string_view value, std::string_view absent_as)
{
    std::string_view const stored = as_string(doc.view(map).get(key)).value_or(absent_as);
    if (stored != value)
        put(doc, map, key, std::string(value));
}

ObjId append_map(Document& doc, ObjId const& list, std::string_view what)
{
    // Inserting at the current length appends; an empty list gets the map at index 0.
    auto made = doc.insert_object(list, doc.length(list), ObjType::Map);
    if (!made)
        refused(what);
    return std::move(made).value();
}

void set_text(Document& doc, ObjId const& map, std::string_view key, std::string_view content)
{
    ObjId const text = ensure_text(doc, map, key);
    (void)doc.splice_text_diffed(text, content);
}

std::string draft_key(std::string_view channel, std::string_view thread_root)
{
    // For example, channel "c1" and root "m9" give "c1::t::m9".
    std::string key(channel);
    key += "::t::";
    key += thread_root;
    return key;
}

std::string draft(Document const& doc, std::string_view key)
{
    // A missing "drafts" map, a missing key or a plain string under the key all read as the empty
    // string.
    return std::string(as_text(map_at(doc.view(), "drafts").get(key)).value_or(std::string_view {}));
}

void set_draft(Document& doc, std::string_view key, std::string_view text)
{
    // A missing draft reads as empty, so clearing one that was never written writes nothing.
    if (draft(doc, key) == text)
        return;
    // Groups the ensure of "drafts" and the text splice into one change.
    OneChange change(doc);
    ObjId const drafts = ensure_map(doc, automerge::root_obj, "drafts");
    set_text(doc, drafts, key, text);
}

void clear_draft(Document& doc, std::string_view key) { set_draft(doc, key, {}); }

std::size_t move_legacy_drafts(Document& workspace, Document& own)
{
    ObjectView const legacy = map_at(workspace.view(), "drafts");
    std::vector<std::pair<std::string, std::string>> found;
    // Keys and texts are copied into owned strings before either document is written.
    legacy.for_each_entry([&](std::string_view key, ValueView value) {
        found.emplace_back(key, as_text(value).value_or(std::string_view {}));
    });
    // With no legacy entries, neither document gets a change.
    if (found.empty())
        return 0;
    std::size_t copied {};
    {
        // A draft typed in this build wins over an older one of the same key; an empty one reads
        // as missing, like everywhere else, so a cleared draft does not hide an older text.
        OneChange change(own);
        for (auto const& [key, text] : found) {
            // The OneChange inside set_draft does not own a transaction here, because the outer
            // one is already open, so every copy lands in one change of `own`.
            if (!text.empty() && draft(own, key).empty()) {
                set_draft(own, key, text);
                ++copied;
            }
        }
    }
    // The map id is taken from the view before the workspace is written.
    ObjId const map = legacy.id();
    OneChange change(workspace);
    // Every gathered key is deleted, including empty texts and those `own` already had, so nothing
    // is left behind to be moved again.
    for (auto const& [key, text] : found)
        (void)workspace.delete_key(map, key);
    return copied;
}

std::size_t repair_attachments(Document& doc)
{
    constexpr std::size_t max_channels = 256;
    constexpr std::size_t max_messages = 256;
    constexpr std::size_t max_repairs = 32;
    constexpr std::size_t max_path = 256;
    constexpr std::string_view demo_prefix = "vrel-demo://";

    // Gather first: a write invalidates every view.
    std::vector<std::pair<ObjId, std::string>> repairs;
    std::size_t channels = 0;
    std::size_t messages = 0;
    // Both caps count across the whole walk. Once 256 channel lists or 256 messages in total have
    // been seen, the rest are skipped.
    map_at(doc.view(), "messages").for_each_entry([&](std::string_view, ValueView list_value) {
        if (channels == max_channels || messages == max_messages)
            return;
        ++channels;
        as_list(list_value).for_each_element([&](ValueView message_value) {
            if (messages == max_messages)
                return;
            ++messages;
            ObjectView const attachment = map_at(as_map(message_value), "attachment");
            // After 32 repairs are gathered, later messages still count toward the message cap but
            // are not examined.
            if (!attachment || repairs.size() == max_repairs)
                return;
            // An attachment that already has a non-empty blob is left as it is.
            if (!string_at(attachment, "blob").empty())
                return;
            auto const path = as_string(attachment.get("path"));
            // Only a string path that is at most 256 bytes long and starts with the demo prefix
            // qualifies.
            if (path && path->size() <= max_path && path->starts_with(demo_prefix))
                repairs.emplace_back(attachment.id(), std::string(*path));
        });
    });
    if (repairs.empty())
        return 0;
    OneChange change(doc);
    // Each repair moves the path string into "blob" and deletes "path", all within one change.
    for (auto& [attachment, path] : repairs) {
        put(doc, attachment, "blob", std::move(path));
        (void)doc.delete_key(attachment, "path");
    }
    return repairs.size();
}

} // namespace chat
