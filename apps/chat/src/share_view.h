// What the window shows of a shared workspace: one status line and the link that invites others.
#pragma once

#include <string>

namespace chat {

enum class ShareTone : unsigned char { Good, Busy, Problem };

struct ShareView {
    std::string status; // "Synced", "Syncing…", "Offline: local changes are kept", …
    ShareTone tone { ShareTone::Busy };
    std::string url; // "automerge:…", what a person sends to invite others
    std::string detail; // why, when offline or in trouble; may be empty
    friend bool operator==(ShareView const&, ShareView const&) = default;
};

} // namespace chat
