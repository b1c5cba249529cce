// Test helpers for the workspace document: a seeded demonstration document with predictable
// reply ids, and the document's content without its heads.
#pragma once

#include <automerge/canonical_json.h>
#include <doc/seed.h>

#include <nlohmann/json.hpp>

#include <string>

namespace chat::testing {

// m_reply1, m_reply2, m_reply3 for the thread; m_welcome for the message in "general".
inline IdSource fixed_ids()
{
    return [n = 0](std::string_view) mutable {
        ++n;
        return n <= 3 ? "m_reply" + std::to_string(n) : std::string("m_welcome");
    };
}

inline automerge::Document demo_document()
{
    automerge::Document doc;
    seed_demo(doc, fixed_ids());
    return doc;
}

// The document's values as tagged JSON ({"_map":...}), heads left out.
inline nlohmann::json content(automerge::Document const& doc)
{
    return nlohmann::json::parse(automerge::canonical_json(doc))["doc"];
}

} // namespace chat::testing
