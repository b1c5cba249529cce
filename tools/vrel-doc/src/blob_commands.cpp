/*
 * Checks a reference's form before asking the store, then writes the stored bytes out and flushes,
 * so a failed write is reported instead of passing silently.
 */
#include "blob_commands.h"

#include "cli.h"

#include <blob_limits.h>

namespace vrel_doc {

int blob_get(BlobStore& store, std::string_view ref, std::ostream& out, std::ostream& err)
{
    if (!BlobRef::parse(ref)) {
        err << "vrel-doc: blob get: " << ref << " is not a blob reference (64 hex digits)\n";
        return exit_usage;
    }
    auto const bytes = store.get(ref);
    if (!bytes) {
        err << "vrel-doc: blob " << ref << ": not in the store, or damaged\n";
        return exit_failed;
    }
    out.write(reinterpret_cast<char const*>(bytes->data()), std::streamsize(bytes->size()));
    out.flush();
    if (!out) {
        err << "vrel-doc: blob " << ref << ": could not write the bytes out\n";
        return exit_failed;
    }
    return exit_ok;
}

// The store over the app's default folder, configured by the chat layer's blob settings.
FsBlobStore app_blob_store() { return FsBlobStore(chat::blob_store_config(FsBlobStore::default_root())); }

} // namespace vrel_doc
