// The shared content store: attachments' bytes kept under their SHA-256, one file each.
//
// The program uses one store, installed at start-up with set_store and reached from any thread
// with store(); this is the one piece of process-wide state the application keeps, because the
// image loader runs on the toolkit's threads and has no other way to reach it. Tests install
// their own.
#pragma once

#include <vrel_doc/blob_ref.h>
#include <vrel_doc/image_sniff.h>

#include <base/result.h>
#include <vrel_paths/paths.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrel_doc {

// What a placeholder says about a blob whose picture is not drawn yet.
enum class BlobState : unsigned char {
    Present, // the verified bytes are here
    Fetching, // on their way from a peer (a store that fetches; the file store never does)
    Unavailable, // not here, damaged, or the reference is not one
};

enum class PutError : unsigned char {
    TooLarge, // the blob is over the largest size a blob may have
    StoreFull, // the store holds as many bytes or blobs as it may
    NoSpace, // the disk or the quota is full
    Io, // anything else the file system refused, or the store has no directory
};

[[nodiscard]] char const* describe(PutError error) noexcept;

class BlobStore {
public:
    virtual ~BlobStore() = default;

    // Stores the bytes and gives their reference. Storing the same bytes again gives the same
    // reference. Safe from any thread.
    [[nodiscard]] virtual base::Result<BlobRef, PutError> put(std::span<std::uint8_t const> bytes) = 0;
    // The bytes stored under the reference (64 hex digits, either case), checked against it;
    // none when missing, damaged or not a reference.
    [[nodiscard]] virtual std::optional<std::vector<std::uint8_t>> get(std::string_view ref) = 0;
    // The pixel size of the bytes when they are an image this store accepts as one.
    [[nodiscard]] virtual std::optional<ImageInfo> sniff(std::span<std::uint8_t const> bytes) const = 0;
    // For display only: whether get(ref) would give bytes.
    [[nodiscard]] virtual BlobState state(std::string_view ref) = 0;
};

// The store's limits, in this order; a zero limit means no limit.
struct BlobStoreConfig {
    std::filesystem::path root;
    std::uint64_t max_blob_bytes {}; // the largest blob put accepts
    std::uint64_t max_total_bytes {}; // put refuses a new blob that would take the store past this
    std::uint64_t max_blobs {}; // put refuses a new blob beyond this many
    std::uint64_t max_image_side {}; // sniff calls a larger picture no image (the message rules' bound)
};

// Blobs as files root/ab/abcdef… (the first two digits fan the files out over 256 folders).
//
// A blob becomes visible under its name only whole: it is written to a temporary file beside
// it, flushed, renamed into place and the folder flushed. When the limits are reached, put
// refuses rather than evicts, since a message may still name any blob. The limits are counted
// from the disk on every put, so other processes' blobs count too; two processes putting at the
// same moment can each pass the check, which makes the limits a little soft.
class FsBlobStore final : public BlobStore {
public:
    explicit FsBlobStore(BlobStoreConfig config);
    ~FsBlobStore() override;

    // The XDG data directory / "vrel/blobs", else home / ".local/share/vrel/blobs"; an empty path
    // when neither is known (a store with no root keeps nothing and refuses every put).
    [[nodiscard]] static std::filesystem::path default_root();
    [[nodiscard]] static std::filesystem::path default_root(
        vrel_paths::Env const& env, vrel_paths::AccountHome const& account_home = {});

    [[nodiscard]] base::Result<BlobRef, PutError> put(std::span<std::uint8_t const> bytes) override;
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> get(std::string_view ref) override;
    [[nodiscard]] std::optional<ImageInfo> sniff(std::span<std::uint8_t const> bytes) const override;
    [[nodiscard]] BlobState state(std::string_view ref) override;

    [[nodiscard]] BlobStoreConfig const& config() const noexcept { return m_config; }
    // Where the blob with this reference lives (whether or not it is there).
    [[nodiscard]] std::filesystem::path path_of(BlobRef const& ref) const;

private:
    class Verified;

    // The blob's bytes when they match its reference (kept only when `keep` is given).
    [[nodiscard]] bool read_verified(BlobRef const& ref, std::vector<std::uint8_t>* keep);
    [[nodiscard]] base::Result<void, PutError> check_room(std::uint64_t size) const;
    [[nodiscard]] base::Result<void, PutError> write_blob(
        BlobRef const& ref, std::span<std::uint8_t const> bytes);

    BlobStoreConfig m_config;
    // One put at a time, so the limits are checked against a store no put of ours is changing.
    std::mutex m_put_mutex;
    std::unique_ptr<Verified> m_verified;
};

// Installs the store every blob operation of the program goes to.
void set_store(std::shared_ptr<BlobStore> store);
// The installed store; before any is installed, an empty one that refuses every put.
[[nodiscard]] std::shared_ptr<BlobStore> store();

} // namespace vrel_doc
