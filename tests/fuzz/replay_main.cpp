// Replays a fuzz entry over every file of the folders given: the regression corpus under the ordinary build,
// without libFuzzer. One thread; a broken property aborts, which fails the test.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbData, size_t cbData);

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER...\n", argv[0]);
        return 2;
    }
    size_t cInputs = 0;
    for (int i = 1; i < argc; ++i) {
        std::set<std::filesystem::path> files;  // sorted, so a failure names the same file every run
        for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
            if (entry.is_regular_file()) {
                files.insert(entry.path());
            }
        }
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            std::fprintf(stderr, "%s\n", file.c_str());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++cInputs;
        }
    }
    std::printf("%zu inputs replayed\n", cInputs);
    return cInputs > 0 ? 0 : 1;
}
