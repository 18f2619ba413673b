// Writes starting corpora for the fuzz targets from the committed test images:
// the raw images for GetTz and real feature/template pairs for VerifyFingerPrint.
#include "TessFpDll.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Each image is read, saved as a raw pixel seed and passed to GetTz, and the features that come
// back are collected. Pair seeds are built only after the last image, because a pair also draws on
// features of later images. An unreadable image ends the run with code 1 and leaves the seeds
// written so far. Both output directories must exist beforehand.
static bool readPgmPixels(const std::string &path, std::vector<unsigned char> &px)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    if (!(in >> magic >> w >> h >> maxval) || magic != "P5" || w != 152 || h != 200 || maxval != 255)
        return false;
    // Takes the single whitespace byte after 255, which the extraction leaves in the stream;
    // otherwise every pixel would shift by one.
    in.get();
    px.assign(TESSFP_IMAGE_SIZE, 0);
    in.read(reinterpret_cast<char *>(px.data()), TESSFP_IMAGE_SIZE);
    return in.gcount() == TESSFP_IMAGE_SIZE;
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_seeds GETTZ_DIR VERIFY_DIR IMAGE.pgm...\n");
        return 2;
    }
    std::vector<std::vector<unsigned char>> features;
    for (int i = 3; i < argc; ++i) {
        std::vector<unsigned char> px;
        if (!readPgmPixels(argv[i], px)) {
            std::fprintf(stderr, "make_seeds: cannot read %s\n", argv[i]);
            return 1;
        }
        std::ofstream(std::string(argv[1]) + "/img" + std::to_string(i), std::ios::binary)
            .write(reinterpret_cast<const char *>(px.data()), static_cast<std::streamsize>(px.size()));
        unsigned char out[256];
        if (GetTz(px.data(), out) == 1)
            features.emplace_back(out, out + 128);
    }
    int n = 0;
    // Feature a meets template halves b = 0 to a + 1 while they exist, so three features give 2 +
    // 3 + 3 = 8 seeds.
    for (size_t a = 0; a < features.size(); ++a)
        for (size_t b = 0; b < features.size() && b < a + 2; ++b) {
            std::vector<unsigned char> seed;
            seed.push_back(0);  // checksums as they are
            const int level = 3;
            seed.insert(seed.end(), reinterpret_cast<const unsigned char *>(&level),
                        reinterpret_cast<const unsigned char *>(&level) + 4);
            seed.insert(seed.end(), features[a].begin(), features[a].end());
            seed.insert(seed.end(), features[b].begin(), features[b].end());
            // The second half is the next feature, wrapping round, so a lone feature fills both
            // halves. A seed has 1 + 4 + 256 + 128 = 389 bytes.
            seed.insert(seed.end(), features[(b + 1) % features.size()].begin(),
                        features[(b + 1) % features.size()].end());
            std::ofstream(std::string(argv[2]) + "/pair" + std::to_string(n++), std::ios::binary)
                .write(reinterpret_cast<const char *>(seed.data()), static_cast<std::streamsize>(seed.size()));
        }
    return 0;
}
