// vrel-doc's access to the shared content store, the folder where the app keeps the bytes of
// shared files under their SHA-256.
#pragma once

#include <vrel_doc/blob_store.h>

#include <ostream>
#include <string_view>

namespace vrel_doc {

// The bytes stored under `ref` (64 hex digits), written to `out` as they are. A reference that is
// not one is a usage error; one the store does not hold, or holds damaged, fails with one line.
[[nodiscard]] int blob_get(BlobStore& store, std::string_view ref, std::ostream& out, std::ostream& err);

// The store the app uses: its default folder, with the app's limits.
[[nodiscard]] FsBlobStore app_blob_store();

} // namespace vrel_doc
