// The limits of the shared content store the chat uses, in one place for the app and its tools:
// a file of up to 32 MiB, 256 MiB and 8,192 blobs in all, pictures up to 16,384 pixels a side.
#pragma once

#include <vrel_doc/blob_store.h>

#include <filesystem>
#include <utility>

namespace chat {

[[nodiscard]] inline vrel_doc::BlobStoreConfig blob_store_config(std::filesystem::path root)
{
    vrel_doc::BlobStoreConfig config;
    config.root = std::move(root);
    config.max_blob_bytes = 33'554'432;
    config.max_total_bytes = 268'435'456;
    config.max_blobs = 8'192;
    config.max_image_side = 16'384;
    return config;
}

} // namespace chat
