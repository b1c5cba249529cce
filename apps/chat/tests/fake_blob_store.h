// An in-memory blob store installed for one test, with each blob's state set by the test.
#pragma once

#include <vrel_doc/blob_store.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace chat::testing {

// Keys blobs by reference text. put derives that key as blob_ref_of(bytes).hex(), so a blob stored
// by put and one added by hand under the same hex text share one entry.
class FakeBlobStore final : public vrel_doc::BlobStore {
public:
    // A blob added without a state is Present. Tests give Fetching or another state so that get
    // refuses the blob while state still reports it.
    struct Blob {
        std::vector<std::uint8_t> bytes;
        vrel_doc::BlobState state { vrel_doc::BlobState::Present };
    };

    // Replaces any earlier entry under the same reference. The test picks the reference, so it
    // need not match the bytes.
    void add(std::string ref, Blob blob) { m_blobs[std::move(ref)] = std::move(blob); }

    base::Result<vrel_doc::BlobRef, vrel_doc::PutError> put(std::span<std::uint8_t const> bytes) override
    {
        vrel_doc::BlobRef ref = vrel_doc::blob_ref_of(bytes);
        m_blobs[ref.hex()] = { { bytes.begin(), bytes.end() }, vrel_doc::BlobState::Present };
        return ref;
    }
    // Returns bytes only for a Present entry. An unknown reference or any other state gives
    // nullopt, while a Present entry with no bytes gives an empty vector.
    std::optional<std::vector<std::uint8_t>> get(std::string_view ref) override
    {
        auto const it = m_blobs.find(std::string(ref));
        if (it == m_blobs.end() || it->second.state != vrel_doc::BlobState::Present)
            return std::nullopt;
        return it->second.bytes;
    }
    std::optional<vrel_doc::ImageInfo> sniff(std::span<std::uint8_t const> bytes) const override
    {
        return vrel_doc::sniff_image(bytes, 0);
    }
    vrel_doc::BlobState state(std::string_view ref) override
    {
        auto const it = m_blobs.find(std::string(ref));
        // An unknown reference reports Unavailable rather than failing.
        return it == m_blobs.end() ? vrel_doc::BlobState::Unavailable : it->second.state;
    }

private:
    std::map<std::string, Blob, std::less<>> m_blobs;
};

// Installs a fresh fake store for the scope and puts the empty store back after it.
class ScopedFakeBlobStore {
public:
    // Installs the new store through vrel_doc::set_store. Tests then reach the store through -> or
    // * to add blobs.
    ScopedFakeBlobStore()
        : m_store(std::make_shared<FakeBlobStore>())
    {
        vrel_doc::set_store(m_store);
    }
    // Resets the installed store to nullptr rather than to whatever was installed before this
    // scope began.
    ~ScopedFakeBlobStore() { vrel_doc::set_store(nullptr); }
    // Copying is deleted, so only one object resets the global store when it goes.
    ScopedFakeBlobStore(ScopedFakeBlobStore const&) = delete;
    ScopedFakeBlobStore& operator=(ScopedFakeBlobStore const&) = delete;

    [[nodiscard]] FakeBlobStore& operator*() const noexcept { return *m_store; }
    [[nodiscard]] FakeBlobStore* operator->() const noexcept { return m_store.get(); }

private:
    std::shared_ptr<FakeBlobStore> m_store;
};

} // namespace chat::testing
