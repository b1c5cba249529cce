// A document chunk's changes in the form History keeps them, without their ops as objects.
#pragma once

#include "history.h"

#include <automerge/chunk.h>
#include <automerge/codec_error.h>
#include <base/result.h>

#include <vector>

namespace automerge {

// Every change of the document with its chunk, hash and metadata, in an order where each change
// follows its deps, after checking the hashes against the heads the chunk lists. Authors are
// indices into document.actors: a caller whose actor table differs maps them before History::add.
[[nodiscard]] base::Result<std::vector<ChangeRecord>, CodecError> document_history(
    DocumentData const& document);

} // namespace automerge
