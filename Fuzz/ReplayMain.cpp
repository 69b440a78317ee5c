// A small driver for the fuzz targets in the ordinary (gcc) build, so every
// test run replays each target's corpus and explores a little around it:
// every corpus file first, then random mutations of them for a few seconds.
// No coverage guidance and no sanitizers: that is what scripts/fuzz.sh's
// libFuzzer build is for. Mutations come from a fixed seed, and the input
// that was running when the process died is written to "<name>.failed-input"
// in the working folder, so a failure reproduces.
//
//   fuzz-replay-NAME [--seconds N] [--seed S] CORPUS_FOLDER…

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <signal.h>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// The symbol is weak, so a target that defines no initializer still links. Its address is then
// null, which is why main tests it before calling.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// Set only while a target runs. A signal that arrives at any other time, such as during
// LLVMFuzzerInitialize, finds null here and saves nothing.
const std::string* current = nullptr;
// A fixed array, filled before the handlers are installed, so the handler has the name at hand
// without allocating.
char failedPath[512] = "failed-input";

// Keeps to plain calls such as open, write and raise, because the signal may land inside malloc or
// a stream, where using either again could hang. Restoring the default action before raising again
// lets the process still die of the original signal, so the caller sees the failure.
void saveCurrent(int signal) {
    if (current) {
        const int fd = ::open(failedPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] auto written = ::write(fd, current->data(), current->size());
            ::close(fd);
        }
        const char message[] = "\nfuzz replay: the input that failed was saved to ";
        [[maybe_unused]] auto a = ::write(2, message, sizeof message - 1);
        [[maybe_unused]] auto b = ::write(2, failedPath, std::strlen(failedPath));
        [[maybe_unused]] auto c = ::write(2, "\n", 1);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Keeps only a pointer, so the string must outlive the call. The target's return value is ignored:
// a failure shows as a signal.
void run(const std::string& input) {
    current = &input;
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    current = nullptr;
}

// Tokens that change what a reader of JSON, property lists and line files does.
const char* const tokens[] = {"\n",        "{",
                              "}",         "[",
                              "]",         "\"",
                              ",",         ":",
                              "0",         "-1",
                              "1e308",     "-0",
                              "null",      "true",
                              "\"usage\"", "\\u0000",
                              "\xff",      "\xc3",
                              "bplist00",  "<dict>",
                              "</dict>",   "9223372036854775808"};

// Works on its own copy, so the corpus entry stays as it was. Edits pile up on one another, and
// some do nothing when the input is empty. The corpus must not be empty, since the splice indexes
// it.
std::string mutate(std::string input, const std::vector<std::string>& corpus, std::mt19937_64& random) {
    // Gives an index from 0 to n - 1. Zero is handled apart because n - 1 would wrap round to the
    // largest size_t.
    auto pick = [&](std::size_t n) {
        return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    const int steps = 1 + static_cast<int>(pick(4));
    for (int step = 0; step < steps; ++step) {
        switch (pick(7)) {
        case 0:
            if (!input.empty())
                input[pick(input.size())] ^= static_cast<char>(1u << pick(8));
            break;
        case 1:
            if (!input.empty())
                input[pick(input.size())] = static_cast<char>(pick(256));
            break;
        case 2: input.insert(pick(input.size() + 1), 1, static_cast<char>(pick(256))); break;
        case 3:
            if (!input.empty()) {
                const auto at = pick(input.size());
                // The length is capped by what is left: with 10 bytes and at = 7, between 1 and 3
                // bytes go.
                input.erase(at, 1 + pick(std::min<std::size_t>(16, input.size() - at)));
            }
            break;
        case 4: input.insert(pick(input.size() + 1), tokens[pick(std::size(tokens))]); break;
        case 5:
            // The size limit stops repeated copying from growing an input that is already large.
            if (!input.empty() && input.size() < 65536) {
                const auto at = pick(input.size());
                const auto length = 1 + pick(std::min<std::size_t>(64, input.size() - at));
                input.insert(pick(input.size() + 1), input.substr(at, length));
            }
            break;
        case 6: {
            // Splices a start of this input, possibly empty or whole, to a tail of another entry
            // that has at least one byte.
            const auto& other = corpus[pick(corpus.size())];
            if (!other.empty())
                input = input.substr(0, pick(input.size() + 1)) + other.substr(pick(other.size()));
            break;
        }
        }
    }
    return input;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 3;
    std::uint64_t seed = 20261217;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An option given last, with no value after it, falls through and is taken for a folder.
        if (argument == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (argument == "--seed" && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else
            folders.push_back(argument);
    }
    std::snprintf(failedPath, sizeof failedPath, "%s.failed-input", std::filesystem::path(argv[0]).filename().c_str());
    for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        ::signal(signal, saveCurrent);

    // The initializer sees the program name alone, not the options and folders meant for this
    // driver.
    int fakeArgc = 1;
    char** fakeArgv = argv;
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&fakeArgc, &fakeArgv);

    std::vector<std::string> corpus;
    for (const auto& folder : folders) {
        // With an error code, a folder that cannot be opened yields no files instead of throwing.
        std::error_code error;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        // Directory order is not fixed. Sorting keeps each index on the same file, so a seed picks
        // the same inputs again.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    // One empty input stands in for a missing corpus; without it the modulo below would divide by
    // zero.
    if (corpus.empty())
        corpus.emplace_back();
    for (const auto& input : corpus)
        run(input);

    std::mt19937_64 random(seed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::size_t runs = corpus.size();
    // The time is checked between runs, so a slow input is not cut short, and the number of runs
    // varies with the machine even for one seed.
    while (std::chrono::steady_clock::now() < end) {
        // Each mutation starts from a corpus entry, not from the last mutation. The temporary
        // string lives until run returns, which keeps the saved pointer valid.
        run(mutate(corpus[random() % corpus.size()], corpus, random));
        ++runs;
    }
    std::printf("fuzz replay: %zu corpus files, %zu runs, seed %llu\n", corpus.size(), runs,
                static_cast<unsigned long long>(seed));
    return 0;
}
