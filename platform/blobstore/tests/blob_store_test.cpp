/*
 * Tests the process-wide store slot: store() hands out a placeholder that refuses put with Io and
 * reports blobs Unavailable until set_store installs one, and set_store(nullptr) brings the
 * placeholder back.
 */
#include <vrel_doc/blob_store.h>

#include <gtest/gtest.h>

namespace {

using vrel_doc::BlobState;

// An in-memory store, as a test of something that reads blobs would install.
class MemoryStore final : public vrel_doc::BlobStore {
public:
    // Keyed by the lower-case hex, so get finds a blob whatever case the reference is written in,
    // since parse folds it first.
    base::Result<vrel_doc::BlobRef, vrel_doc::PutError> put(std::span<std::uint8_t const> bytes) override
    {
        auto ref = vrel_doc::blob_ref_of(bytes);
        m_blobs[ref.hex()] = std::vector(bytes.begin(), bytes.end());
        return ref;
    }
    std::optional<std::vector<std::uint8_t>> get(std::string_view ref) override
    {
        auto const parsed = vrel_doc::BlobRef::parse(ref);
        if (!parsed || !m_blobs.contains(parsed->hex()))
            return std::nullopt;
        return m_blobs.at(parsed->hex());
    }
    std::optional<vrel_doc::ImageInfo> sniff(std::span<std::uint8_t const>) const override
    {
        return std::nullopt;
    }
    BlobState state(std::string_view ref) override
    {
        // Anything not held counts as still on its way, unlike the placeholder, which answers
        // Unavailable.
        return get(ref) ? BlobState::Present : BlobState::Fetching;
    }

private:
    std::map<std::string, std::vector<std::uint8_t>> m_blobs;
};

TEST(ProcessStore, IsEmptyUntilOneIsInstalled)
{
    auto const empty = vrel_doc::store();
    ASSERT_NE(empty, nullptr);
    std::vector<std::uint8_t> const bytes { 1, 2, 3 };
    auto const put = empty->put(bytes);
    ASSERT_FALSE(put);
    EXPECT_EQ(put.error(), vrel_doc::PutError::Io);
    // The reference is valid, so Unavailable here comes from the empty store itself, not from a
    // refused text.
    EXPECT_EQ(empty->state(vrel_doc::blob_ref_of(bytes).hex()), BlobState::Unavailable);

    auto const memory = std::make_shared<MemoryStore>();
    vrel_doc::set_store(memory);
    EXPECT_EQ(vrel_doc::store(), memory);
    auto const ref = vrel_doc::store()->put(bytes);
    ASSERT_TRUE(ref);
    EXPECT_EQ(vrel_doc::store()->get(ref->hex()), bytes);

    // Removing the store goes back to an empty one, never to none.
    vrel_doc::set_store(nullptr);
    ASSERT_NE(vrel_doc::store(), nullptr);
    // The memory store's blob went with it: the placeholder holds nothing.
    EXPECT_EQ(vrel_doc::store()->get(ref->hex()), std::nullopt);
}

} // namespace
