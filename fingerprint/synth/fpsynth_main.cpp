// fpsynth: writes synthetic finger images, <out>/f<finger>_<impression>.pgm
#include "fpsynth.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static void usage()
{
    std::fprintf(stderr,
                 "usage: fpsynth [--fingers N] [--impressions M] [--first ID] [--raw] [--out DIR]\n"
                 "  writes DIR/f<ID>_<impression>.pgm (152 x 200, 8-bit grey, ridges dark);\n"
                 "  --raw writes the bare 30,400 bytes as .raw instead\n");
}

int main(int argc, char **argv)
{
    int fingers = 1, impressions = 4;
    unsigned first = 0;
    bool raw = false;
    std::string out = ".";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Captures i by reference, so taking a value also moves the loop past it and "--out dir"
        // uses up two arguments. An option that comes last without its value prints the usage and
        // exits with 2.
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--fingers")
            fingers = std::atoi(value());
        else if (a == "--impressions")
            impressions = std::atoi(value());
        else if (a == "--first")
            first = static_cast<unsigned>(std::strtoul(value(), nullptr, 10));
        else if (a == "--out")
            out = value();
        else if (a == "--raw")
            raw = true;
        else {
            usage();
            return a == "--help" || a == "-h" ? 0 : 2;
        }
    }
    // atoi gives 0 for text that is not a number, so "--fingers abc" ends here as well as zero or
    // negative counts. The --first value is not checked: unreadable text there simply means 0.
    if (fingers < 1 || impressions < 1) {
        usage();
        return 2;
    }
    for (int f = 0; f < fingers; ++f) {
        const fpsynth::Finger finger(first + static_cast<unsigned>(f));
        for (int k = 0; k < impressions; ++k) {
            char name[64];
            // Ids count up from --first: "--first 40 --fingers 2" with the default 4 impressions
            // writes /f40_0.pgm to /f41_3.pgm.
            std::snprintf(name, sizeof name, "/f%u_%d.%s", first + static_cast<unsigned>(f), k,
                          raw ? "raw" : "pgm");
            const fpsynth::Image img = finger.impression(k);
            const bool ok = raw ? fpsynth::writeRaw(out + name, img) : fpsynth::writePgm(out + name, img);
            // The first failed write ends the run with 1; images written before it stay on disk.
            if (!ok) {
                std::fprintf(stderr, "fpsynth: cannot write %s%s\n", out.c_str(), name);
                return 1;
            }
        }
    }
    return 0;
}
