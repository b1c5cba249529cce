#include <app/launch.h>

#include <actions/registry.h>
#include <app/chat_app.h>
#include <blob_limits.h>
#include <data_dir.h>
#include <sharing.h>

#include <vrel_doc/blob_store.h>
#include <vrel_ui/shot_frame.h>

#include <cstdio>

namespace chat {

namespace fs = std::filesystem;

namespace {

// Decided while the workspace file opens, taken up by the window that follows.
std::optional<SharePlan> g_share_plan;

// Sharing starts before the file opens: joining replaces the local file, which must not be held
// by another window while it is moved aside.
base::Result<std::unique_ptr<vrel_ui::PersistedDocument>, vrel_ui::PersistError> open_workspace(
    vrel_ui::PersistOptions const& options)
{
    auto const dir = resolve_data_dir();
    if (!dir)
        return vrel_ui::persist::open(options);
    fs::path const file = workspace_file(*dir);
    auto settings = share_settings(vrel_paths::process_env);
    if (!settings)
        return base::unexpected(
            vrel_ui::PersistError { vrel_ui::PersistError::Kind::OpenFailed, settings.error() });
    if (*settings) {
        if (auto const record = read_share_record(share_record_file(*dir));
            (*settings)->join && (!record || record->document != *(*settings)->join) && fs::exists(file)) {
            // Holding the file for a moment proves no other window has it.
            TRY(vrel_ui::persist::open_migrating(options, file));
        }
        auto plan = prepare_share(std::move(**settings), file, *dir);
        if (!plan)
            return base::unexpected(
                vrel_ui::PersistError { vrel_ui::PersistError::Kind::OpenFailed, plan.error() });
        if (plan->set_aside)
            std::fprintf(stderr, "vrel-chat: joining a shared workspace; the local one was kept as %s\n",
                plan->set_aside->c_str());
        g_share_plan = std::move(plan).value();
    }
    return vrel_ui::persist::open_migrating(options, file);
}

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
    config.build_root_widget = []() -> std::unique_ptr<vrel_ui::Widget> {
        auto app = ChatApp::create_live();
        if (g_share_plan) {
            app->start_sharing(std::move(*g_share_plan));
            g_share_plan.reset();
        }
        return app;
    };
    config.render_screenshot = render_screenshot;
    config.dump_accessibility = dump_accessibility;
    config.register_actions = [](vrel_ui::App& app) { register_chat_actions(app.action_registry_mut()); };
    config.initial_window_size = [] { return vrel_ui::Size { 1280, 800 }; };
    config.may_close = [] { return true; };
    config.open_persisted_state = open_workspace;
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
