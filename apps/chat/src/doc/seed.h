// The first content of a workspace document: the starter workspace for a real user, or the
// demonstration workspaces the screenshots are taken of. Each writes only into a document whose
// "seeded" marker is not true, sets the marker first, and writes as one change.
#pragma once

#include <doc/ids.h>
#include <doc/model.h>
#include <doc/schema.h>

#include <optional>

namespace chat {

[[nodiscard]] bool is_seeded(Document const& doc);

// "My Workspace" with a text channel "general" and a voice channel "Lounge"; the local person's
// row when one is given. Returns whether it wrote.
bool seed_starter(Document& doc, std::optional<Person> const& local);

// Three workspaces, six people, a call in "Design Huddle" and a conversation with a thread in
// "design-crit". The thread's replies and the welcome message get ids from `ids`.
bool seed_demo(Document& doc, IdSource const& ids = new_id);

} // namespace chat
