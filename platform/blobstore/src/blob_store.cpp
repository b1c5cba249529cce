// The process-wide store and what the store's errors say.
#include <vrel_doc/blob_store.h>

namespace vrel_doc {

namespace {

// Stands in until start-up installs the real store (and in screenshots and tests that never
// do): it holds nothing and keeps nothing.
class EmptyBlobStore final : public BlobStore {
public:
    base::Result<BlobRef, PutError> put(std::span<std::uint8_t const>) override
    {
        return base::unexpected(PutError::Io);
    }
    std::optional<std::vector<std::uint8_t>> get(std::string_view) override { return std::nullopt; }
    std::optional<ImageInfo> sniff(std::span<std::uint8_t const> bytes) const override
    {
        return sniff_image(bytes, 0);
    }
    BlobState state(std::string_view) override { return BlobState::Unavailable; }
};

// Process-wide by design (see the header): a function-local static, so it exists before the
// first use from any thread, guarded because the image loader reads it off the UI thread.
struct Installed {
    std::mutex mutex;
    std::shared_ptr<BlobStore> store { std::make_shared<EmptyBlobStore>() };
};

Installed& installed()
{
    static Installed the;
    return the;
}

} // namespace

char const* describe(PutError error) noexcept
{
    switch (error) {
    case PutError::TooLarge:
        return "the blob is larger than the store accepts";
    case PutError::StoreFull:
        return "the blob store is full";
    case PutError::NoSpace:
        return "no space left on the disk";
    case PutError::Io:
        return "the blob could not be written";
    }
    return "the blob could not be written";
}

void set_store(std::shared_ptr<BlobStore> store)
{
    Installed& the = installed();
    std::scoped_lock const lock(the.mutex);
    the.store = store ? std::move(store) : std::make_shared<EmptyBlobStore>();
}

std::shared_ptr<BlobStore> store()
{
    Installed& the = installed();
    std::scoped_lock const lock(the.mutex);
    return the.store;
}

} // namespace vrel_doc
