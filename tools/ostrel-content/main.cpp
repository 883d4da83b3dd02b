// ostrel-content: builds content sets for the content server from a source folder.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::puts("usage: ostrel-content SOURCE OUTPUT\n"
                  "Builds the content server folder from a content source folder.");
        return 0;
    }
    std::fputs("ostrel-content: building content sets is not available in this build yet\n", stderr);
    return 2;
}
