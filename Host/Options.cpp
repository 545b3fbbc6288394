/*
 * Turns dthost's argument list, without the program name, into an Options record and rejects a bad
 * command line with a usage error (exit status 2). parseOptions walks the arguments once: it
 * splits "--name=value" forms, dispatches each option and hands numeric pieces to parseSeconds,
 * parseSlices and parseSetting, each of which throws on bad text. A second phase, after the loop,
 * checks how the options combine: the editor modes against file output, and that something is left
 * to do. usageText holds the help text that describes the same options.
 */
#include "Host/Options.h"

#include "Host/HostError.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace dthost {

namespace {

// The largest slice a host hands a unit here (the Audio Unit stand-in's limit).
constexpr unsigned long kMaxSlice = 65536;
// The upper bound for the run count of --bench N; the lower bound is 1.
constexpr int kMaxBenchRuns = 1000;
// The longest --after and --quit-after: a day.
constexpr double kMaxEditorSeconds = 86400.0;

// Reads the time of --after and --quit-after. strtod must consume the whole text, so "1.5s" or a
// trailing blank fails. errno catches an out-of-range number, and isfinite rejects "inf" and
// "nan", which strtod would otherwise accept. The accepted range is 0 to kMaxEditorSeconds
// inclusive.
double parseSeconds(const std::string& option, const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(seconds) || seconds < 0.0 ||
        seconds > kMaxEditorSeconds)
        throw usageError(option + ": \"" + text + "\" is not a time in seconds from 0 to 86400");
    return seconds;
}

// Allows only digits and at most nine of them, so any accepted text is below one billion. That
// value fits both int and unsigned long, so the stoi and stoul calls made after this test cannot
// throw. Empty text, signs and blanks all fail.
bool isWhole(const std::string& text) {
    return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
}

// Splits a comma list into slice sizes, each from 1 to kMaxSlice. An empty piece, as in "64,,512"
// or a trailing comma in "512,", fails isWhole and throws. For example, "64,137" yields {64, 137}.
std::vector<unsigned> parseSlices(const std::string& text) {
    std::vector<unsigned> slices;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        // With no comma left, npos as the length takes the rest of the text as the last item.
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!isWhole(item) || std::stoul(item) == 0 || std::stoul(item) > kMaxSlice)
            throw usageError("--slices: \"" + item + "\" is not a slice size from 1 to " + std::to_string(kMaxSlice));
        slices.push_back(static_cast<unsigned>(std::stoul(item)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // The count limit is checked only after the whole list has been read, so a list of 1025 valid
    // sizes still throws here.
    if (slices.size() > 1024)
        throw usageError("--slices: at most 1024 sizes");
    return slices;
}

} // namespace

ParameterSetting parseSetting(const std::string& text) {
    ParameterSetting setting;
    const size_t equals = text.find('=');
    const size_t at = text.find('@');
    if (equals != std::string::npos && (at == std::string::npos || equals < at)) {
        setting.name = text.substr(0, equals);
        setting.text = text.substr(equals + 1);
    } else if (at != std::string::npos) {
        setting.name = text.substr(0, at);
        setting.text = text.substr(at + 1);
        setting.isAutomationValue = true;
        char* end = nullptr;
        // strtod must use the whole text after '@'. isfinite refuses "inf" and "nan", and the
        // value is narrowed to float afterwards.
        const double value = std::strtod(setting.text.c_str(), &end);
        if (setting.text.empty() || *end != '\0' || !std::isfinite(value))
            throw usageError("\"" + text + "\": an automation value after @ is a number");
        setting.automationValue = static_cast<float>(value);
    } else {
        throw usageError("\"" + text + "\": expected NAME=VALUE or NAME@AUTOMATIONVALUE");
    }
    // Catches forms such as "=5" or "@0.5", where the separator is the first character.
    if (setting.name.empty())
        throw usageError("\"" + text + "\": the parameter name is missing");
    // An automation setting can never reach here with empty text, because the number check above
    // already refused it, so this check only matters for the NAME=VALUE form.
    if (!setting.isAutomationValue && setting.text.empty())
        throw usageError("\"" + text + "\": the value is missing");
    return setting;
}

// Options repeated on the command line overwrite earlier ones, so the last one given wins. There
// are exceptions: --set accumulates its settings in order, and a second -o or a second input file
// is refused. The flags hasAfter and hasQuitAfter record whether a time was given, because the
// default values 1.0 and 0.0 cannot show that.
Options parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    bool hasAfter = false;
    bool hasQuitAfter = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        std::string attached;
        bool hasAttached = false;
        // Only arguments that begin with "--" are split at their first '='. "--format=24" becomes
        // option "--format" with the attached value "24". Short options are never split, so "-o=x"
        // matches no option and is refused as unknown.
        if (argument.rfind("--", 0) == 0) {
            const size_t equals = argument.find('=');
            if (equals != std::string::npos) {
                attached = argument.substr(equals + 1);
                argument = argument.substr(0, equals);
                hasAttached = true;
            }
        }
        // Returns the attached value if there is one. Otherwise it consumes the next argument
        // whatever it looks like, so "--plugin --offline" takes "--offline" as the plug-in path.
        // Pre-incrementing i makes the outer loop skip the consumed argument.
        auto value = [&]() -> std::string {
            if (hasAttached)
                return attached;
            if (i + 1 >= arguments.size())
                throw usageError(argument + " needs a value");
            return arguments[++i];
        };
        // Options that take no value refuse the attached form, as in "--tail=1". A separate
        // argument after such an option is never consumed; it is read as the next argument.
        auto flag = [&]() {
            if (hasAttached)
                throw usageError(argument + " takes no value");
        };
        if (argument == "-o" || argument == "--output") {
            if (!options.output.empty())
                throw usageError(argument + ": one output only (\"" + options.output + "\" was given before)");
            options.output = value();
            if (options.output.empty())
                throw usageError(argument + ": the file name is empty");
        } else if (argument == "--plugin") {
            options.plugin = value();
        } else if (argument == "--out-channels") {
            const std::string text = value();
            // isWhole runs first, so the two stoi calls in this test cannot throw. The upper bound
            // is kMaxChannels.
            if (!isWhole(text) || std::stoi(text) < 1 || std::stoi(text) > kMaxChannels)
                throw usageError("--out-channels: \"" + text + "\" is not a channel count from 1 to " +
                                 std::to_string(kMaxChannels));
            options.outChannels = std::stoi(text);
        } else if (argument == "--slices") {
            options.slices = parseSlices(value());
        } else if (argument == "--format") {
            const std::string text = value();
            // Maps bit counts to sample formats: 16 and 24 select PCM, while 32 and 64 select
            // floating point.
            if (text == "16")
                options.format = SampleFormat::Pcm16;
            else if (text == "24")
                options.format = SampleFormat::Pcm24;
            else if (text == "32")
                options.format = SampleFormat::Float32;
            else if (text == "64")
                options.format = SampleFormat::Float64;
            else
                throw usageError("--format: \"" + text + "\" is not 16, 24, 32 or 64");
        } else if (argument == "--no-dither") {
            flag();
            options.dither = false;
        } else if (argument == "--replace-input") {
            flag();
            options.replaceInput = true;
        } else if (argument == "--routing") {
            options.routing = value();
            if (options.routing.empty())
                throw usageError("--routing: the name is empty");
        } else if (argument == "--list-routings") {
            flag();
            options.listRoutings = true;
        } else if (argument == "--strict") {
            flag();
            options.strict = true;
        } else if (argument == "--set") {
            options.settings.push_back(parseSetting(value()));
        } else if (argument == "--list-params") {
            flag();
            options.listParams = true;
        } else if (argument == "--list-presets") {
            flag();
            options.listPresets = true;
        } else if (argument == "--automation") {
            options.automation = value();
        } else if (argument == "--preset") {
            options.preset = value();
            if (options.preset.empty())
                throw usageError("--preset: the name is empty");
        } else if (argument == "--save-preset") {
            options.savePreset = value();
            // Refusing '/' and a leading '.' keeps the name a single path component that is
            // neither hidden nor "." or "..". The 100-character limit counts bytes of the string.
            if (options.savePreset.empty() || options.savePreset.find('/') != std::string::npos ||
                options.savePreset[0] == '.' || options.savePreset.size() > 100)
                throw usageError("--save-preset: \"" + options.savePreset +
                                 "\" is not a preset name (1 to 100 characters, no \"/\", not starting with \".\")");
        } else if (argument == "--load-state") {
            options.loadState = value();
        } else if (argument == "--save-state") {
            options.saveState = value();
            if (options.saveState.empty())
                throw usageError("--save-state: the file name is empty");
        } else if (argument == "--offline") {
            flag();
            options.offline = true;
        } else if (argument == "--latency") {
            flag();
            options.latency = true;
        } else if (argument == "--compensate") {
            flag();
            options.compensate = true;
        } else if (argument == "--tail") {
            flag();
            options.tail = true;
        } else if (argument == "-q" || argument == "--quiet") {
            flag();
            options.quiet = true;
        } else if (argument == "--bench") {
            // The count of --bench is optional and defaults to 5. A following argument is taken as
            // the count only if it is all digits: "--bench in.wav" leaves in.wav as the input,
            // while "--bench 3" sets three runs. An attached "--bench=x" must always be a valid
            // count.
            options.benchRuns = 5;
            std::string runs;
            if (hasAttached)
                runs = attached;
            else if (i + 1 < arguments.size() && isWhole(arguments[i + 1]))
                runs = arguments[++i];
            if (!runs.empty()) {
                // Re-checking with isWhole matters only for attached text, because a separate
                // argument was already tested before it was taken. Both stoi calls are safe once
                // isWhole has passed.
                if (!isWhole(runs) || std::stoi(runs) < 1 || std::stoi(runs) > kMaxBenchRuns)
                    throw usageError("--bench: \"" + runs + "\" is not a run count from 1 to " +
                                     std::to_string(kMaxBenchRuns));
                options.benchRuns = std::stoi(runs);
            }
        } else if (argument == "--editor") {
            flag();
            options.editor = true;
        } else if (argument == "--editor-snapshot") {
            options.editorSnapshot = value();
            if (options.editorSnapshot.empty())
                throw usageError("--editor-snapshot: the file name is empty");
        } else if (argument == "--after") {
            options.snapshotAfter = parseSeconds(argument, value());
            hasAfter = true;
        } else if (argument == "--quit-after") {
            options.quitAfter = parseSeconds(argument, value());
            // parseSeconds accepts 0, but Options uses 0 to mean "until the window closes", so a
            // given --quit-after must be above 0.
            if (options.quitAfter <= 0.0)
                throw usageError("--quit-after: give a time above 0 seconds");
            hasQuitAfter = true;
        } else if (argument == "-h" || argument == "--help") {
            options.help = true;
        } else if (argument == "--version") {
            flag();
            options.version = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            throw usageError("unknown option " + argument);
        } else {
            // Only one positional argument is allowed, and it becomes the input.
            if (!options.input.empty())
                throw usageError("more than one input file (\"" + options.input + "\", \"" + argument + "\")");
            options.input = argument;
        }
    }
    // Help and version skip every combination check below. Only the checks made on each argument
    // inside the loop apply to them.
    if (options.help || options.version)
        return options;
    const bool showsEditor = options.editor || !options.editorSnapshot.empty();
    // The two editor modes are mutually exclusive. The two time options each belong to one of
    // them: --after to the snapshot, --quit-after to the window.
    if (options.editor && !options.editorSnapshot.empty())
        throw usageError("--editor shows the editor, --editor-snapshot draws it without a display: give one");
    if (hasAfter && options.editorSnapshot.empty())
        throw usageError("--after goes with --editor-snapshot");
    if (hasQuitAfter && !options.editor)
        throw usageError("--quit-after goes with --editor");
    // The editor path returns before the nothing-to-do check, because showing or drawing the
    // editor is the work itself. The standard-input refusal is therefore repeated here.
    if (showsEditor) {
        if (!options.output.empty() || options.benchRuns > 0)
            throw usageError("the editor renders to no file: leave out -o and --bench");
        if (options.input == "-")
            throw usageError("dthost reads its input from a file, not from the standard input");
        return options;
    }
    // Without the editor, at least one of these actions must be asked for. --load-state, --preset
    // or --set alone produce nothing to see, so they do not count.
    const bool somethingToDo = !options.output.empty() || options.benchRuns > 0 || options.listParams ||
                               options.listPresets || options.listRoutings || !options.saveState.empty() ||
                               !options.savePreset.empty();
    if (!somethingToDo)
        throw usageError("nothing to do: give -o OUT.wav (or --editor, --bench, --list-params, --list-presets, "
                         "--list-routings, --save-state, --save-preset)");
    if (options.input == "-")
        throw usageError("dthost reads its input from a file, not from the standard input");
    // A benchmark only times the render calls, so giving an output file with it is an error rather
    // than being silently ignored.
    if (options.benchRuns > 0 && !options.output.empty())
        throw usageError("--bench writes nothing: leave out -o");
    return options;
}

// Returns a raw string literal with static storage, so the pointer stays valid for the whole run.
// The text is written independently of parseOptions, so an option added there needs a line here as
// well.
const char* usageText() {
    return R"(Usage: dthost [options] [IN] -o OUT

Renders an audio file through the Deep Thump plug-in module, which it loads and
drives through its Audio Unit entry points as a host does. Without IN it renders a
built-in test signal (4 s of kick drum and bass line, 48 kHz stereo). The input is
read, rendered and written as it goes: memory stays flat whatever the length.

Output:
  -o, --output OUT       the file to write; its extension picks the container
                         (.wav, .flac, .aiff, .ogg, .opus, .caf, .w64, .rf64 and
                         whatever else libsndfile writes; no extension: WAV).
                         It is written beside its target and replaces it only
                         when complete; a link is followed and its target
                         replaced. "-", a pipe (FIFO) or a character device is
                         written straight through as WAV.
  --format 16|24|32|64   16- or 24-bit PCM, 32- or 64-bit float (default: as the
                         input, the test signal 32; what the container holds)
  --no-dither            no TPDF dither when writing 16 bits
  --replace-input        let OUT be the input file (refused otherwise)
  --out-channels N       output channels (1 to 8; default: as the input)
  --slices LIST          render call sizes: one ("512", the default) or a cycling
                         list ("64,137,512,4096")
  --tail                 render the plug-in's tail after the input
  --compensate           drop the first L output frames and render L more at the
                         end (L: the latency), so the output lines up with the input
  --offline              tell the plug-in that it renders offline
Channels:
  --routing NAME         a routing preset of the product (by name, any case, or
                         number): which input feeds which of its 8 channels and
                         which channel each output carries
  --list-routings        list the routing presets (built in, and the user's)
  --strict               a warning (as of channels the routing leaves out) ends
                         the run with exit status 1 before anything is written
Parameters and presets (NAME: the short name, the full name or the id that
--list-params shows; names in any case):
  --set NAME=VALUE       set a parameter as typed: a state's name or its start
                         ("On", "pump"), a number with or without the unit
                         ("-6", "-6 dB", "1.2 kHz", "50%"); a value that cannot be
                         placed is an error
  --set NAME@X           set the host's automation value X itself, in the
                         automation range that --list-params shows (0 to 1)
  --automation FILE      timed changes, lines "TIME NAME VALUE" (TIME in seconds, or
                         frames with the suffix f, as in 48000f; VALUE as for --set,
                         or @ and an automation value; # starts a comment)
  --preset NAME          a factory preset by name (any case) or number, else a
                         user preset, else a compressed preset file (.cpf)
  --save-preset NAME     save the settings as a user preset (in
                         $XDG_DATA_HOME/dthost/presets)
  --load-state FILE      restore a state file written by --save-state
  --save-state FILE      save the plug-in's state (after the settings above)
  --list-params          list the parameters: id, short and full name, unit,
                         default, automation range, range or states
  --list-presets         list the factory and user presets
Editor:
  --editor               show the plug-in's editor in a window (needs a display);
                         IN (or the test signal) plays in a loop at real-time
                         pace, to no audio device, so the meters move
  --quit-after SECONDS   close the editor after that time (default: when its
                         window is closed)
  --editor-snapshot FILE draw the editor without a display and write it as PNG
  --after SECONDS        the time the editor runs before the snapshot (default 1)
Information:
  --latency              print the latency, and each change the plug-in announces
  --bench [N]            time only the render calls over N runs (default 5); writes
                         nothing
  -q, --quiet            print nothing but warnings and errors (the plug-in's own
                         log lines included)
  --plugin PATH          the plug-in module (default: $DTHOST_PLUGIN, else
                         DeepThump.so beside dthost)
  --version              dthost's and libsndfile's versions
  -h, --help             this text

Examples:
  dthost -o thump.wav
  dthost mix.flac -o out.flac --preset "tight kick" --set LFGain=-6dB
  dthost mix.wav -o out.wav --set XOverFr="120 Hz" --set SatEnab=on --set SatMode=pump
  dthost surround.wav -o out.wav --routing 5.1 --strict
  dthost mix.wav -o - --format 16 | gzip > out.wav.gz
  dthost --list-params --list-presets --list-routings
  dthost mix.wav --editor --preset "tight kick"

Settings apply in this order: --load-state, --preset, --routing, --set.
Exit status: 0 success, 1 failure (a message names the file and line), 2 usage.
)";
}

} // namespace dthost
