// Sharing files in the real window as a person does: the attach button, each file of the picker,
// a file dropped from a file manager and a screenshot pasted from the clipboard; the list must
// show each one (the picture decoded and on screen) and the workspace file must hold them.
#include "window_driver.h"

#include <algorithm>
#include <fstream>
#include <map>

namespace {

using namespace e2e;

void write(fs::path const& path, std::string_view bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A picture of one colour nothing else in the window has.
constexpr std::uint32_t picture_colour = 0xD01CB4;

std::string picture_png(int width, int height) { return solid_png(width, height, picture_colour); }

bool lists_message(Json const& dump, std::string_view name)
{
    for (Json const& item : message_items(dump))
        if (label_of(item).ends_with("Attachment " + std::string(name)))
            return true;
    return false;
}

TEST_F(WindowUse, FilesSharedFromThePickerByDropAndByPaste)
{
    fs::path const shared = m_home.root / "shared";
    std::string const picture = picture_png(320, 200);
    ASSERT_FALSE(picture.empty());
    write(shared / "screen.png", picture);
    write(shared / "clip.MOV", "not really a movie");
    write(shared / "notes.txt", "meeting notes\n");
    write(shared / "sub" / "inner.txt", "one level down");
    write(shared / "sub" / "deeper" / "hidden.txt", "two levels down");
    write(m_home.root / "from the file manager.txt", "dropped");
    m_home.env = { { "VREL_CHAT_ATTACH_DIR", shared.string() } };

    // By lower-cased name; the file two levels down is not listed.
    std::vector<fs::path> const listed
        = { shared / "clip.MOV", shared / "sub" / "inner.txt", shared / "notes.txt", shared / "screen.png" };
    auto const pick = [](fs::path const& p) { return "chat.attach-pick:" + p.string(); };
    {
        ChatWindow window(m_home, m_server);
        ASSERT_TRUE(window.wait_started());
        Json attach;
        ASSERT_TRUE(window.node("chat.attach", attach));
        ASSERT_TRUE(window.click(attach));
        ASSERT_TRUE(window.wait_for("the picker's four files", [&](Json const& d) {
            return std::all_of(listed.begin(), listed.end(), [&](fs::path const& p) {
                return find_id(d, pick(p));
            }) && !find_id(d, pick(shared / "sub" / "deeper" / "hidden.txt"));
        }));

        for (fs::path const& file : listed) {
            // A row is pressable again once the share before it is done.
            Json row;
            ASSERT_TRUE(window.wait_for("the row of " + file.filename().string(), [&](Json const& d) {
                if (Json const* n = find_id(d, pick(file))) {
                    row = *n;
                    return true;
                }
                return false;
            }));
            ASSERT_TRUE(window.click(row));
            ASSERT_TRUE(window.wait_for("the message of " + file.filename().string(),
                [&](Json const& d) { return lists_message(d, file.filename().string()); }));
        }

        // The picture is decoded and drawn in its message, with the colour of its pixels.
        ASSERT_TRUE(window.key({ "Escape" }));
        ASSERT_TRUE(window.wait_for(
            "the picker closed", [&](Json const& d) { return !find_id(d, pick(listed[0])); }));
        std::optional<Json> picture_item;
        for (Json const& i : message_items(window.dump()))
            if (label_of(i).ends_with("Attachment screen.png"))
                picture_item = i;
        ASSERT_TRUE(picture_item);
        std::optional<int> seen;
        ASSERT_TRUE(window.wait_for("the picture on screen",
            [&](Json const&) {
                seen = window.count_colour(rect_of(*picture_item), picture_colour);
                return seen && *seen > 20'000;
            }))
            << "pixels of the picture's colour: " << seen.value_or(-1);

        ASSERT_TRUE(window.drop(m_home.root / "from the file manager.txt"));
        ASSERT_TRUE(window.wait_for("the dropped file's message",
            [&](Json const& d) { return lists_message(d, "from the file manager.txt"); }));

        // A screenshot on the clipboard, pasted into the composer.
        ASSERT_TRUE(m_clipboard->offer_png(picture_png(64, 48)));
        Json composer;
        ASSERT_TRUE(window.node("chat.composer", composer));
        ASSERT_TRUE(window.click(composer));
        ASSERT_TRUE(window.key({ "ctrl+v" }));
        ASSERT_TRUE(window.wait_for("the pasted picture's message",
            [&](Json const& d) { return lists_message(d, "pasted-image.png"); }));
        ASSERT_TRUE(window.close());
    }

    ToolOutput const read = vrel_doc({ "messages", m_home.workspace_file().string(), "c_general" });
    ASSERT_EQ(read.status, 0) << read.err;
    Json const messages = Json::parse(read.out);
    std::map<std::string, Json> attachments;
    for (Json const& message : messages)
        if (message.contains("attachment") && !message["attachment"].is_null()) {
            Json const& a = message["attachment"];
            attachments[a.dump()] = a;
            EXPECT_EQ(message["text"], "");
        }
    ASSERT_EQ(attachments.size(), 6U) << read.out;
    auto const find = [&](std::string_view name) -> Json {
        for (auto const& [text, a] : attachments)
            if (text.find("\"" + std::string(name) + "\"") != std::string::npos)
                return a;
        ADD_FAILURE() << "no attachment " << name << " in " << read.out;
        return {};
    };
    std::string const image = find("screen.png").dump();
    EXPECT_NE(image.find("320"), std::string::npos) << image;
    EXPECT_NE(image.find("200"), std::string::npos) << image;
    EXPECT_NE(find("clip.MOV").dump().find("18"), std::string::npos) << "the video's byte size";
    EXPECT_NE(find("notes.txt").dump().find("14"), std::string::npos) << "the file's byte size";
    (void)find("inner.txt");
    (void)find("from the file manager.txt");
    std::string const pasted = find("pasted-image.png").dump();
    EXPECT_NE(pasted.find("64"), std::string::npos) << "an image of its own size: " << pasted;
}

} // namespace
