// vrel-chat: the team chat's window, or with --screenshot a PNG of a named scenario.
#include <app/launch.h>

int main()
{
    chat::install_blob_store();
    vrel_ui::launch::run_or_exit(chat::launch_config());
}
