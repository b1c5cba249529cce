#include <app/launch.h>

#include <actions/registry.h>
#include <app/chat_app.h>
#include <data_dir.h>

#include <vrel_doc/blob_store.h>
#include <vrel_ui/shot_frame.h>

#include <cstdio>

namespace chat {

void install_blob_store()
{
    vrel_doc::BlobStoreConfig config;
    config.root = vrel_doc::FsBlobStore::default_root();
    config.max_blob_bytes = 33'554'432;
    config.max_total_bytes = 268'435'456;
    config.max_blobs = 8'192;
    config.max_image_side = 16'384;
    vrel_doc::set_store(std::make_shared<vrel_doc::FsBlobStore>(config));
}

vrel_ui::LaunchConfig launch_config()
{
    vrel_ui::LaunchConfig config;
    config.application_id = std::string(application_id);
    config.title = "Vrel Chat";
    for (auto name : scenario_names)
        config.screenshot_scenarios.emplace_back(name);
    config.build_root_widget = []() -> std::unique_ptr<vrel_ui::Widget> { return ChatApp::create_live(); };
    config.render_screenshot = render_screenshot;
    config.register_actions = [](vrel_ui::App& app) { register_chat_actions(app.action_registry_mut()); };
    config.initial_window_size = [] { return vrel_ui::Size { 1280, 800 }; };
    config.may_close = [] { return true; };
    config.open_persisted_state = [](vrel_ui::PersistOptions const& options) {
        if (auto const dir = resolve_data_dir())
            return vrel_ui::persist::open_migrating(options, workspace_file(*dir));
        return vrel_ui::persist::open(options);
    };
    return config;
}

base::Result<void, std::string> render_screenshot(vrel_ui::ScreenshotRequest const& request)
{
    if (!request.output)
        return base::unexpected(std::string("missing screenshot output"));
    ChatApp app;
    std::string const scenario = request.scenario.value_or("");
    app.apply_scenario(scenario);
    vrel_ui::Size const size = request.size
        ? vrel_ui::Size { float(request.size->width), float(request.size->height) }
        : vrel_ui::Size { 1280, 800 };
    vrel_ui::Theme const theme = vrel_ui::launch::shot_theme(request);
    vrel_ui::ShotFrame frame(size, theme);
    register_chat_actions(frame.action_registry_mut());
    frame.sync(app, 0);
    app.request_shown_images();
    app.images().block_until_idle();
    if (auto laid_out = frame.layout(app); !laid_out)
        return base::unexpected(laid_out.error());
    app.apply_scenario_after_layout(scenario);
    frame.draw(app);
    frame.draw_floating_surfaces(app);
    TRY(frame.write_png(*request.output));
    std::printf("chat: wrote shot to %s\n", request.output->c_str());
    return {};
}

} // namespace chat
