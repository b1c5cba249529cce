// Sharing a file: the attachment directory's listing, the import of one file into the blob store
// and the attachment a message carries for it.
//
// Both the listing and the import run on short-lived background threads, so everything here is
// free of application state: each function takes what it reads and gives back a value the UI
// thread can pick up. Failures are the texts the status line shows after its prefix.
#pragma once

#include <doc/model.h>

#include <base/result.h>
#include <vrel_doc/blob_store.h>
#include <vrel_paths/paths.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace chat {

// A shared file holds 1 to this many bytes (32 MiB).
inline constexpr std::uint64_t kMaxAttachmentBytes = 33'554'432;
// The picker shows at most this many files.
inline constexpr std::size_t kMaxPickerEntries = 60;
// A shared file's name holds at most this many bytes, as the document requires.
inline constexpr std::size_t kMaxAttachmentNameBytes = 255;
// A picture larger than this on either side is shared as a file: the document takes no larger.
inline constexpr std::uint32_t kMaxAttachmentImageSide = 16'384;

// "VREL_CHAT_ATTACH_DIR" when set (used unchanged, any bytes), else "/var/workspace".
[[nodiscard]] std::filesystem::path attach_dir(vrel_paths::Env const& env);
// attach_dir over this process's environment.
[[nodiscard]] std::filesystem::path attach_dir();

// By the text after the name's last ".", ASCII case ignored; a name without "." is neither.
[[nodiscard]] bool is_video_name(std::string_view name);
[[nodiscard]] bool is_image_name(std::string_view name);

struct PickerEntry {
    std::filesystem::path path;
    std::string name; // the last path component, ill-formed UTF-8 replaced
    std::uint64_t size {}; // 0 when the metadata cannot be read
    bool video {};
    friend bool operator==(PickerEntry const&, PickerEntry const&) = default;
};

// The files of `dir` and of its immediate subdirectories (deeper ones are not entered), sorted by
// lower-cased name and cut to kMaxPickerEntries; "workspace is unavailable" when `dir` cannot be
// read. Symbolic links are listed as files and never entered, so the walk cannot loop or leave
// the directory; a subdirectory that cannot be read adds nothing.
[[nodiscard]] base::Result<std::vector<PickerEntry>, std::string> list_attachment_dir(
    std::filesystem::path const& dir);

// The name a file is shared under, from the last component of its path, in a form the document
// takes: "file" for an empty name, "." or ".."; ill-formed UTF-8 and control characters (C0, DEL,
// C1) replaced by U+FFFD; a name still over kMaxAttachmentNameBytes cut at a character boundary,
// keeping an extension of up to 16 bytes ("….pdf") so the file stays recognisable.
[[nodiscard]] std::string shareable_name(std::string_view file_name);

// A file that was stored and read back intact.
struct ImportedFile {
    std::string name; // shareable_name of the path's last component
    std::string blob; // the store's reference, 64 hexadecimal digits
    std::uint64_t size {};
    std::uint32_t width {}; // both 0 when the bytes are not an image of kMaxAttachmentImageSide or less
    std::uint32_t height {};
    bool video {};
    friend bool operator==(ImportedFile const&, ImportedFile const&) = default;
};

// What the import thread sends back: the ticket of its request and the file or the reason.
struct ImportResult {
    std::uint64_t ticket {};
    base::Result<ImportedFile, std::string> outcome;
};

// Reads, checks, stores and verifies the file at `path` (symbolic links followed). Never reads
// more than kMaxAttachmentBytes + 1 bytes, so a file that grows while it is read is refused
// rather than truncated, and never blocks on a named pipe or device.
[[nodiscard]] base::Result<ImportedFile, std::string> import_file(
    std::filesystem::path const& path, vrel_doc::BlobStore& store);

// The attachment a message carries for an imported file: a video by its name (no size known),
// an image when the bytes have both sides, any other file with its byte size.
[[nodiscard]] Attachment attachment_for(ImportedFile const& file);

} // namespace chat
