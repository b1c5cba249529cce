// vrel-doc's argument parsing: a command word, its file names, and a few options.

#include "cli.h"

#include "blob_commands.h"
#include "commands.h"
#include "sync_command.h"

#include <optional>
#include <ostream>
#include <vector>

namespace vrel_doc {

namespace {

// Collected by parse in the order given: every non-option word lands in files, and each valued
// option is nullopt until given once. Nothing here knows which command is running; run checks each
// field against the command's CommandShape afterwards.
struct Arguments {
    std::vector<std::string> files;
    std::optional<std::string> output; // -o
    std::optional<std::string> value; // --value
    std::optional<std::string> user; // --user
    std::optional<std::string> join; // --join
    // Set by --yes and handed to run_action as RunRequest::confirmed, which lets a destructive
    // action go ahead.
    bool yes {};
    bool typed {};
    bool conflicts {};
    bool help {};
};

// Prints the problem and then the whole usage text, and returns exit_usage so run can return it
// directly. parse discards that value because it reports failure with nullopt instead.
int usage_error(std::ostream& err, std::string_view problem)
{
    err << "vrel-doc: " << problem << "\n" << usage_text();
    return exit_usage;
}

// Options may come anywhere after the command; "--" ends them, for file names starting with '-'.
std::optional<Arguments> parse(std::span<std::string const> args, std::ostream& err)
{
    Arguments parsed;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string const& arg = args[i];
        // A lone "-" is always a file name. After "--", every word is one, so ["dump", "--", "-x"]
        // gives files {"-x"}.
        if (options_done || arg == "-" || !arg.starts_with("-")) {
            parsed.files.push_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "--help" || arg == "-h") {
            parsed.help = true;
        } else if (arg == "--typed") {
            parsed.typed = true;
        } else if (arg == "--conflicts") {
            parsed.conflicts = true;
        } else if (arg == "-o" || arg == "--output") {
            // The value is simply the next word, so "-o --typed" takes "--typed" as the output
            // name. The size test comes before ++i so the index stays inside the span. A second -o
            // is refused, not overwritten.
            if (i + 1 == args.size() || parsed.output) {
                (void)usage_error(err, parsed.output ? "-o given twice" : "-o needs a file name");
                return std::nullopt;
            }
            parsed.output = args[++i];
        } else if (arg == "--value" || arg == "--user" || arg == "--join") {
            // slot is a reference to one of the three optionals, so a single check and a single
            // assignment serve all three options. The error message uses the option's own
            // spelling, as in "--user given twice".
            auto& slot = arg == "--value" ? parsed.value : arg == "--user" ? parsed.user : parsed.join;
            if (i + 1 == args.size() || slot) {
                (void)usage_error(err, arg + (slot ? " given twice" : " needs a text"));
                return std::nullopt;
            }
            slot = args[++i];
        } else if (arg == "--yes") {
            parsed.yes = true;
        } else {
            (void)usage_error(err, "unknown option " + arg);
            return std::nullopt;
        }
    }
    // Options that are valid but belong to another command pass through here; run rejects them
    // once it knows the command's shape.
    return parsed;
}

// What each command accepts beyond its file names.
struct CommandShape {
    std::string_view name;
    // An exact count: run refuses both fewer and more. For blob, the word "get" counts as one of
    // its two.
    std::size_t files; // arguments that are not options
    // Whether --typed and --conflicts are accepted.
    bool dump_options;
    // Compared for equality with whether -o was given, so true means -o is required and false
    // means it is refused.
    bool output;
    std::string_view operands {}; // how the usage error names them, when not "N file(s)"
    // Admits --value, --yes and --user. run then narrows resources and attach to --user alone.
    bool run_options {}; // --value, --yes (run) and --user (run, resources)
};

// Looked up by name in run, and each name appears once. A command added here also needs its own
// dispatch branch in run, or it falls through to compact.
constexpr CommandShape commands[] = {
    { "dump", 1, true, false },
    { "heads", 1, false, false },
    { "check", 1, false, false },
    { "merge", 2, false, true },
    { "compact", 1, false, false },
    { "apply", 2, false, false, "FILE and ACTION_JSON" },
    { "messages", 2, false, false, "FILE and CHANNEL" },
    { "channels", 1, false, false },
    { "resources", 1, false, false, {}, true },
    { "seed", 1, false, false },
    { "search", 2, false, false, "FILE and QUERY" },
    { "run", 3, false, false, "FILE, ADDRESS and ACTION", true },
    { "blob", 2, false, false, "get and REF" },
    { "attach", 3, false, false, "FILE, CHANNEL and PATH", true },
    { "sync", 2, false, false, "FILE and URL" },
};

} // namespace

// Printed after every usage error and for --help. The longer per-command descriptions are printed
// only when help is the first word.
std::string_view usage_text()
{
    return "usage: vrel-doc dump FILE [--typed] [--conflicts]\n"
           "       vrel-doc heads FILE\n"
           "       vrel-doc check FILE\n"
           "       vrel-doc merge A B -o OUT\n"
           "       vrel-doc compact FILE\n"
           "       vrel-doc apply FILE ACTION_JSON\n"
           "       vrel-doc messages FILE CHANNEL\n"
           "       vrel-doc channels FILE\n"
           "       vrel-doc seed FILE\n"
           "       vrel-doc search FILE QUERY\n"
           "       vrel-doc resources FILE [--user ID]\n"
           "       vrel-doc run FILE ADDRESS ACTION [--value TEXT] [--yes] [--user ID]\n"
           "       vrel-doc attach FILE CHANNEL PATH [--user ID]\n"
           "       vrel-doc blob get REF\n"
           "       vrel-doc sync FILE URL [--join DOCURL]\n"
           "       vrel-doc --help\n";
}

int run(std::span<std::string const> args, std::ostream& out, std::ostream& err)
{
    if (args.empty())
        return usage_error(err, "no command");
    // Only the first word is tested here. After a command, --help is handled through parse and
    // prints the usage text alone.
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        out << usage_text()
            << "\n"
               "dump     the document as JSON; --typed prints the canonical typed form of\n"
               "         tools/automerge-ref/dump.mjs, --conflicts shows every concurrent value\n"
               "heads    the heads, lowercase hex, one per line\n"
               "check    checks every chunk and says what a load would recover; exit 1 if damaged\n"
               "merge    merges B into A and writes OUT atomically\n"
               "compact  rewrites FILE as one document chunk, atomically; refuses a damaged file\n"
               "apply    applies a chat action (its JSON) to a workspace file as the app does\n"
               "messages a channel's messages as the app reads them, as JSON\n"
               "channels every category and channel as the app reads them, as JSON\n"
               "seed     writes the demonstration workspaces into a workspace file never seeded\n"
               "search   what the app's search finds: one hit per line (section, title, subtitle,\n"
               "         action address, how it matched), best first\n"
               "resources the chat's resource tree with every action, as JSON\n"
               "run      runs an action of a resource (chat.channel:c_general post --value hi);\n"
               "         a destructive one needs --yes; --user names the local person (u_me)\n"
               "attach   shares a file in a channel as the app does (stored, then posted)\n"
               "blob get a shared file's bytes from the app's content store, to standard output\n"
               "sync     syncs a workspace file with an automerge-repo server (ws:// or wss://) and\n"
               "         prints the document's automerge: URL; without --join it publishes under a\n"
               "         fresh id, with --join DOCURL it merges the server's document into FILE and\n"
               "         sends back what the server lacks\n";
        return exit_ok;
    }
    // Stays null when no entry's name matches the first word.
    CommandShape const* shape = nullptr;
    for (CommandShape const& c : commands) {
        if (args[0] == c.name)
            shape = &c;
    }
    if (shape == nullptr)
        return usage_error(err, "unknown command " + args[0]);
    // The command word is dropped so that parse sees only options and operands.
    auto const parsed = parse(args.subspan(1), err);
    if (!parsed)
        return exit_usage;
    // Help after a command takes priority over every other check: "merge --help" prints the usage
    // and exits ok even with no files.
    if (parsed->help) {
        out << usage_text();
        return exit_ok;
    }
    // "merge a" gives "merge takes 2 files", and "apply f" gives "apply takes FILE and
    // ACTION_JSON".
    if (parsed->files.size() != shape->files) {
        std::string const operands = !shape->operands.empty()
            ? std::string(shape->operands)
            : std::to_string(shape->files) + (shape->files == 1 ? " file" : " files");
        return usage_error(err, std::string(shape->name) + " takes " + operands);
    }
    if (!shape->dump_options && (parsed->typed || parsed->conflicts))
        return usage_error(err, "--typed and --conflicts belong to dump");
    // merge without -o and -o on any other command both end here, each with its own message.
    if (shape->output != parsed->output.has_value())
        return usage_error(err, shape->output ? "merge needs -o OUT" : "-o belongs to merge");
    if (!shape->run_options && (parsed->value || parsed->yes || parsed->user))
        return usage_error(err, "--value, --yes and --user belong to run, resources and attach");
    // resources and attach pass the run_options test above only so that --user can reach them.
    if ((shape->name == "resources" || shape->name == "attach") && (parsed->value || parsed->yes))
        return usage_error(err, "--value and --yes belong to run");
    // --join has no field in CommandShape, so it is checked by the command's name.
    if (shape->name != "sync" && parsed->join)
        return usage_error(err, "--join belongs to sync");
    // "u_me" stands in when --user is absent; this user is passed to resources, attach and run.
    std::string const user = parsed->user.value_or("u_me");

    auto const& files = parsed->files;
    // Dispatch by name, in which each branch returns the command's own exit status.
    if (shape->name == "dump") {
        DumpOptions const options {
            .form = parsed->typed ? DumpForm::Typed : DumpForm::Readable,
            .conflicts = parsed->conflicts ? automerge::Conflicts::All : automerge::Conflicts::Winner,
        };
        return dump(files[0], options, out, err);
    }
    if (shape->name == "heads")
        return heads(files[0], out, err);
    if (shape->name == "check")
        return check(files[0], out, err);
    if (shape->name == "merge")
        return merge(files[0], files[1], *parsed->output, out, err);
    if (shape->name == "apply")
        return apply(files[0], files[1], out, err);
    if (shape->name == "messages")
        return messages(files[0], files[1], out, err);
    if (shape->name == "channels")
        return channels(files[0], out, err);
    if (shape->name == "search")
        return search_file(files[0], files[1], out, err);
    if (shape->name == "seed")
        return seed(files[0], out, err);
    if (shape->name == "resources")
        return resources(files[0], user, out, err);
    // attach and blob each open the app's blob store on their own call.
    if (shape->name == "attach") {
        auto store = app_blob_store();
        return attach(AttachRequest { files[0], files[1], files[2], user }, store, out, err);
    }
    if (shape->name == "blob") {
        // The count check has already passed, so a word other than "get", as in "blob put REF", is
        // refused here.
        if (files[0] != "get")
            return usage_error(err, "blob takes get and REF");
        auto store = app_blob_store();
        return blob_get(store, files[1], out, err);
    }
    if (shape->name == "sync")
        return sync_file(
            SyncRequest { .file = files[0], .server = files[1], .join = parsed->join }, out, err);
    if (shape->name == "run")
        return run_action(
            RunRequest { files[0], files[1], files[2], parsed->value, parsed->yes, user }, out, err);
    // Every other command in the table has a branch above, so only compact reaches this line.
    return compact(files[0], out, err);
}

} // namespace vrel_doc
