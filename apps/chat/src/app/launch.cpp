#include <app/launch.h>

#include <actions/registry.h>
#include <app/chat_app.h>
#include <blob_limits.h>
#include <data_dir.h>

#include <vrel_doc/blob_store.h>
#include <vrel_ui/shot_frame.h>

#include <cstdio>

namespace chat {

namespace {

vrel_ui::Size shot_size(vrel_ui::ScreenshotRequest const& request)
{
    if (!request.size)
        return { 1280, 800 };
    return { float(request.size->width), float(request.size->height) };
}

// The demonstration window as a screenshot or an accessibility dump sees it: the request's
// scenario at its size and theme, every picture it shows loaded (so no placeholder is drawn or
// described), one frame laid out and drawn.
struct DemonstrationFrame {
    explicit DemonstrationFrame(vrel_ui::ScreenshotRequest const& request)
        : scenario(request.scenario.value_or(""))
        , frame(shot_size(request), vrel_ui::launch::shot_theme(request))
    {
    }

    [[nodiscard]] base::Result<void, std::string> run()
    {
        app.apply_scenario(scenario);
        register_chat_actions(frame.action_registry_mut());
        frame.sync(app, 0);
        app.request_shown_images();
        app.images().block_until_idle();
        TRY(frame.layout(app));
        app.apply_scenario_after_layout(scenario);
        frame.draw(app);
        frame.draw_floating_surfaces(app);
        return {};
    }

    std::string scenario;
    ChatApp app;
    vrel_ui::ShotFrame frame;
};

} // namespace

void install_blob_store()
{
    vrel_doc::set_store(
        std::make_shared<vrel_doc::FsBlobStore>(blob_store_config(vrel_doc::FsBlobStore::default_root())));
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
    config.dump_accessibility = dump_accessibility;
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
    DemonstrationFrame shot(request);
    TRY(shot.run());
    TRY(shot.frame.write_png(*request.output));
    std::printf("chat: wrote shot to %s\n", request.output->c_str());
    return {};
}

base::Result<std::vector<vrel_ui::AccessNode>, std::string> dump_accessibility(
    vrel_ui::ScreenshotRequest const& request)
{
    DemonstrationFrame shot(request);
    TRY(shot.run());
    return shot.app.accessibility();
}

} // namespace chat
