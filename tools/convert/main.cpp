// SPDX-License-Identifier: GPL-3.0-or-later
// lentaro-convert: the conversion engine on files.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "conversion/conversion_job.h"
#include "platform/files.h"
#include "platform/run_folder.h"
#include "tools/convert/input_audio.h"
#include "tools/convert/terminal_progress.h"
#include "tools/convert/wave_output.h"
#include "tools/convert/write_failure.h"

namespace {

// The step names in order, `separator` between them (`last` before the
// last); for the help, the default marked and a new line after it.
std::string StepNames(const char* separator, const char* last, bool forHelp = false) {
    // Built from the engine's own step list, so the usage, the help and the error text offer the
    // same names ParseStretch compares with. Steps A, B and C with ", " and " or " give "A, B or
    // C". StepFromIndex is dereferenced unchecked, so the loop must stay below kStretchSteps.
    std::string names;
    for (int i = 0; i < conversion::kStretchSteps; ++i) {
        const conversion::StretchStep step = *conversion::StepFromIndex(i);
        const bool afterDefault = forHelp && i > 0 && *conversion::StepFromIndex(i - 1) == conversion::kFirstRunStep;
        // The test for the last step comes first, so a default that is next to last gets `last`
        // after it and no line break. The spaces after the break line the names up with the help's
        // text column.
        if (i > 0) names += i + 1 == conversion::kStretchSteps ? last : afterDefault ? ",\n                  " : separator;
        names += conversion::StepName(step);
        if (forHelp && step == conversion::kFirstRunStep) names += " (default)";
    }
    return names;
}

std::string Usage() {
    return "usage: lentaro-convert [--engine studio|classic] [--stretch " + StepNames("|", "|") + "]\n"
           "                       [--fft 256|512|1024|2048] [--threads N] INPUT OUTPUT.wav\n";
}

// Only the step names are generated here. The engine names, block sizes and defaults are plain
// text and have to be changed together with Options, Parse and ParseFft.
std::string Help() {
    return "Makes a recording slower without changing its pitch, as Lentaro does after\n"
           "recording a passage, and writes the result as a WAVE file.\n"
           "\n"
           "  --engine NAME   studio (default): Rubber Band's finer engine, which keeps the\n"
           "                  pitch and the timing of every attack; classic: the original\n"
           "                  spectral engine, exact to its arithmetic\n"
           "  --stretch STEP  how much longer the result is: " + StepNames(", ", " or ", true) + "\n"
           "  --fft SIZE      block size of the classic engine's spectral stage: 256,\n"
           "                  512 (default), 1024, 2048\n"
           "  --threads N     threads either engine converts with, at most the\n"
           "                  processors this process may use (the default: all of them);\n"
           "                  the result is the same bytes whatever the number\n"
           "  -h, --help      show this text\n"
           "\n"
           "A mono 8-bit or 16-bit PCM WAVE at 8000, 11025, 22050 or 44100 Hz is converted\n"
           "as it is and the result has its format. Any other file libsndfile reads is\n"
           "first mixed to mono and brought to 16 bits at the nearest of those rates.\n"
           "The output is written under a temporary name beside OUTPUT and renamed when\n"
           "complete. Exit status: 0 done, 1 failed, 2 bad command line, 130 interrupted.\n";
}

// Hands the status back so that a caller can report and return in one statement. 130 is passed
// where a signal ended the work.
int Fail(const std::string& message, int status = 1) {
    std::fprintf(stderr, "lentaro-convert: %s\n", message.c_str());
    return status;
}

// The result must stay nonzero, because Parse returns it directly and main takes 0 as leave to go
// on.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "lentaro-convert: %s\n%s", message.c_str(), Usage().c_str());
    return 2;
}

// The initial values are what a command line without options gets. fftSizeIndex counts into the
// sizes of ParseFft, so 1 is 512. The 0 in threads cannot be typed, since ParseThreads refuses it.
struct Options {
    conversion::ConversionEngine engine = conversion::ConversionEngine::Studio;
    conversion::StretchStep step = conversion::kFirstRunStep;
    int16_t fftSizeIndex = 1;
    unsigned threads = 0;  // every processor
    std::string input;
    std::string output;
    bool help = false;
};

// A step's name, its "%" optional.
bool ParseStretch(std::string value, conversion::StretchStep& step) {
    // "200" and "200%" both become "200%" before the exact comparison. `value` is a copy, so the
    // caller's error message still quotes what was typed.
    if (value.empty() || value.back() != '%') value += '%';
    for (int i = 0; i < conversion::kStretchSteps; ++i) {
        const conversion::StretchStep candidate = *conversion::StepFromIndex(i);
        if (value == conversion::StepName(candidate)) {
            step = candidate;
            return true;
        }
    }
    return false;
}

// The position found is later handed to SelectConversionParameters beside the rows of
// FillFftSizes, so the order here has to match those rows. The text must match exactly: "0512" is
// refused, and `index` then keeps its value.
bool ParseFft(const std::string& value, int16_t& index) {
    const char* sizes[4] = {"256", "512", "1024", "2048"};
    for (int16_t i = 0; i < 4; ++i) {
        if (value == sizes[i]) {
            index = i;
            return true;
        }
    }
    return false;
}

// A count from 1; more than the processors are as many as there are.
bool ParseThreads(const std::string& value, unsigned& threads) {
    // Six digits at most keep the number to 999999, so std::stoul cannot throw for range and the
    // cast below loses nothing. Allowing digits alone also refuses "-1", which std::stoul would
    // wrap to a huge count. "000000" passes here and is stopped by the test for zero.
    if (value.empty() || value.size() > 6 || value.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long count = std::stoul(value);
    if (count == 0) return false;
    threads = static_cast<unsigned>(count);
    return true;
}

// Returns 0 when the options are good, else the exit status after the message.
int Parse(int argc, char** argv, Options& options) {
    std::vector<std::string> positional;
    bool onlyPositional = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "-" and an empty argument count as file names, not options. After "--" everything
        // does, which lets a name such as "-take.wav" be given.
        if (onlyPositional || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyPositional = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            // Help wins over whatever follows it, including missing file names, so input and
            // output may be empty here and main must look at `help` before it calls Run. A bad
            // option earlier on the line has already been reported.
            options.help = true;
            return 0;
        }
        std::string name = arg, value;
        // "--fft=1024" is split at the first "=", so a value may hold further ones. "--fft 1024"
        // takes the next argument instead, even one that begins with a dash, and steps `i` past
        // it. An empty value, as in "--fft=", is left to the option's own check to refuse.
        const size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        } else if (arg == "--stretch" || arg == "--fft" || arg == "--threads" || arg == "--engine") {
            if (i + 1 >= argc) return UsageError(arg + " needs a value");
            value = argv[++i];
        }
        if (name == "--engine") {
            if (value == "studio") options.engine = conversion::ConversionEngine::Studio;
            else if (value == "classic") options.engine = conversion::ConversionEngine::Classic;
            else return UsageError("--engine must be studio or classic (not '" + value + "')");
        } else if (name == "--stretch") {
            if (!ParseStretch(value, options.step))
                return UsageError("--stretch must be one of " + StepNames(", ", ", ") + " (not '" + value + "')");
        } else if (name == "--fft") {
            if (!ParseFft(value, options.fftSizeIndex))
                return UsageError("--fft must be one of 256, 512, 1024, 2048 (not '" + value + "')");
        } else if (name == "--threads") {
            if (!ParseThreads(value, options.threads))
                return UsageError("--threads must be a whole number from 1 (not '" + value + "')");
        } else {
            // Forms such as "--help=x" end here too, because help is recognised only as a whole
            // argument.
            return UsageError("unknown option '" + arg + "'");
        }
    }
    if (positional.size() != 2) return UsageError(positional.size() < 2 ? "INPUT and OUTPUT are needed" : "too many arguments");
    options.input = positional[0];
    options.output = positional[1];
    return 0;
}

// A headerless PCM file for the engine in this run's private folder,
// removed on the way out (and by a later run when this one is killed).
struct TempPcm {
    std::string path;
    ~TempPcm() {
        // An empty path means no file was created, as when the input is read in place.
        if (!path.empty()) platform::files::Delete(path);
    }
    bool Create(const std::string& dir, const char* prefix, std::string& error) {
        if (platform::files::CreateTempFile(dir, prefix, path)) return true;
        error = "cannot create a temporary file in '" + dir + "': " + std::strerror(errno);
        return false;
    }
};

// What needs tidying is a local of this function, so each return, early or not, runs its
// destructor before main removes the run folder.
int Run(const Options& options, conversion::ConversionEngines& engines) {
    // From here SIGINT, SIGTERM and SIGHUP set a flag instead of ending the process, so an
    // interrupted run still returns through the destructors.
    InstallInterruptAsCancel();
    // The helper threads start first: they are running by the time the
    // input has been looked at and the run begins.
    if (!engines.SetThreads(options.threads)) return Fail("not enough memory for the conversion");
    std::string error;
    // The output is checked first: a target that may not be replaced is
    // refused before the input is read.
    WaveOutput output;
    if (!output.Begin(options.output, options.input, error)) return Fail(error);
    const std::string tempDir = platform::files::RunFolder(&error);
    if (tempDir.empty()) return Fail(error);
    // Made only when the input's samples must be decoded or copied first.
    TempPcm recordingFile;
    const auto makeRecordingFile = [&](std::string& path, std::string& reason) {
        if (!recordingFile.Create(tempDir, "lnt", reason)) return false;
        path = recordingFile.path;
        return true;
    };

    PcmRecording recording;
    // On a signal the handler puts the null device in place of a registered input, so a blocked
    // read can meet its end. The failure that follows is then reported as 130, not 1.
    if (!ReadInput(options.input, makeRecordingFile, recording, error))
        return Fail(error, WasInterrupted() ? 130 : 1);
    if (!recording.changed.empty()) std::fprintf(stderr, "lentaro-convert: %s: %s\n", options.input.c_str(), recording.changed.c_str());

    conversion::StretchTable stretchTable{};
    conversion::FillStretchTable(stretchTable);
    conversion::FftSizeRow fftSizes[4]{};
    conversion::FillFftSizes(fftSizes);
    conversion::ConversionRequest request;
    // Run never assigns request.sampleRate itself, yet Commit takes the output's rate from it, so
    // this call must stay ahead of the conversion.
    conversion::SelectConversionParameters(request, stretchTable, fftSizes, recording.rateIndex, recording.bitsIndex,
                                           options.step, options.fftSizeIndex);
    const uint16_t bits =
        static_cast<uint16_t>(stretchTable.rates[recording.rateIndex].widths[recording.bitsIndex].bitsPerSample);
    request.engine = options.engine;
    // Both strings outlive the conversion: the options belong to main, and recordingFile is
    // destroyed only when Run returns.
    request.recordingPath = recording.inPlace ? options.input.c_str() : recordingFile.path.c_str();
    request.recordingInsideFile = recording.inPlace;
    request.recordingOffset = recording.offset;
    request.recordedBytes = recording.bytes;
    // The converted samples go straight into the output's data chunk.
    request.convertedFile = output.Data();
    request.convertedOffset = WaveOutput::kDataOffset;
    request.bytesPerSample = static_cast<uint16_t>(bits / 8);
    const std::string outputFolder = output.Folder();
    // Measured after ReadInput, so a recording file written to the same disk is already taken off.
    request.freeDiskBytes = platform::files::FreeBytes(outputFolder);

    TerminalProgress progress;
    const conversion::ConversionResult result = engines.Run(request, progress);
    // These two ends are looked at before `ran`, whose general message would otherwise hide the
    // more exact one.
    switch (result.end) {
        case conversion::ConversionEnd::OutOfMemory: return Fail("not enough memory for the conversion");
        case conversion::ConversionEnd::SetupFailed: return Fail("the conversion engine could not be set up for '" + options.input + "'");
        default: break;
    }
    if (!result.ran) return Fail("cannot read the recording or write the converted audio in '" + outputFolder + "'");
    switch (result.end) {
        // A signal gets here through SetProgressText, which turns the handler's flag into
        // progressCancelled, so it is noticed when the engine next reports progress.
        case conversion::ConversionEnd::Cancelled: return Fail("interrupted", 130);
        case conversion::ConversionEnd::OutOfSpace: return Fail("not enough free disk space in '" + outputFolder + "' for the converted audio");
        case conversion::ConversionEnd::WriteFailed:
            // The sum is the position in the output file where writing stopped. It is widened to
            // 64 bits before the addition so it cannot wrap.
            return Fail("cannot write the converted audio in '" + outputFolder + "': " +
                        WriteFailureReason(output.Data(), WaveOutput::kDataOffset + uint64_t{result.writtenBytes}));
        case conversion::ConversionEnd::ReadFailed: return Fail("cannot read '" + options.input + "' to its end");
        default: break;
    }
    // Reached only after a complete conversion; the failures above return without committing. A
    // signal that comes too late to make Commit fail leaves the status at 0.
    if (!output.Commit(result.writtenBytes, static_cast<uint32_t>(request.sampleRate), bits, error))
        return Fail(error, WasInterrupted() ? 130 : 1);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int status = Parse(argc, argv, options)) return status;
    if (options.help) {
        std::fputs(Usage().c_str(), stdout);
        std::fputs("\n", stdout);
        std::fputs(Help().c_str(), stdout);
        return 0;
    }
    // Ended with the process, below, not destroyed.
    conversion::ConversionEngines engines;
    const int status = Run(options, engines);
    // Nothing is left to tidy but this run's folder, so the process ends here
    // rather than wake the conversion's helper threads to join them.
    platform::files::RemoveRunFolder();
    // std::_Exit does not flush stdio buffers, so it is done by hand. It also skips destructors
    // and exit handlers, so any new cleanup has to come before it.
    std::fflush(nullptr);
    std::_Exit(status);
}
